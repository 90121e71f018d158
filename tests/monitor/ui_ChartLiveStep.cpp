// The per-channel chart's live step (the plots shifted, each strip, label, digit box and
// out-of-scale frame drawn at the new axis; rows that still fit drawn on in place) rendered
// into a 1920 x 1080 bitmap for 16, 64 and 144 channels, several steps after a whole
// drawing, and compared pixel for pixel with the pictures kept in tests/monitor/data
// (live_step_<n>.png; live_step_digits_<n>.png with every fifth channel's digit box). The
// scene is the one bench_chartview times (tests/monitor/ChartLiveScene.h): short and long
// titles (labels inside and across the strip), full-scale signals, channels beyond their
// configured scale (red frames). A picture that differs is kept as actual_<name> in the test
// program's artifacts folder.
//
// QV_LIVE_STEP_WRITE=<folder> writes the pictures there instead of comparing (to renew the
// references after an intended change of the drawing or the scene).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include <wx/image.h>

#include "tests/monitor/ChartLiveScene.h"
#include "tests/support/TestPaths.h"

namespace live_step_test {

using chartscene::kHeight;
using chartscene::kWidth;

wxString PictureName(int channels, bool digits)
{
    return wxString::Format("live_step_%s%d.png", digits ? "digits_" : "", channels);
}

void EnsurePngHandler()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
}

class ChartLiveStep : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(ChartLiveStep, StepsDrawTheReferencePixels)
{
    EnsurePngHandler();
    const int channels = std::get<0>(GetParam());
    const bool digits = std::get<1>(GetParam());
    chartscene::CLiveScene scene(channels, digits);
    ASSERT_TRUE(scene.IsReady());
    // Steps of about 100 ms, one longer one, and a single row.
    for (int rows : {20, 20, 57, 20, 1, 20, 1, 20}) {
        const ScrollKind kind = scene.Step(rows);
        ASSERT_TRUE(kind == ScrollKind::Scroll || kind == ScrollKind::DrawInPlace);
    }
    EXPECT_GE(scene.Scrolls(), 6);
    const wxImage actual = scene.Image();
    const wxString name = PictureName(channels, digits);

    if (const char* dir = std::getenv("QV_LIVE_STEP_WRITE"); dir && *dir) {
        ASSERT_TRUE(actual.SaveFile(wxString(dir) + "/" + name, wxBITMAP_TYPE_PNG));
        GTEST_SKIP() << "reference written to " << dir;
    }
    const wxString reference = wxString(QV_MONITOR_TEST_DATA) + "/" + name;
    wxImage expected;
    ASSERT_TRUE(expected.LoadFile(reference, wxBITMAP_TYPE_PNG)) << reference;
    ASSERT_EQ(expected.GetWidth(), actual.GetWidth());
    ASSERT_EQ(expected.GetHeight(), actual.GetHeight());
    int differing = 0, firstX = -1, firstY = -1;
    const unsigned char* a = actual.GetData();
    const unsigned char* e = expected.GetData();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = 3 * (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x));
            if (a[i] != e[i] || a[i + 1] != e[i + 1] || a[i + 2] != e[i + 2]) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    if (differing > 0) {
        std::error_code ec;
        std::filesystem::create_directories(QV_ARTIFACT_DIR, ec);
        const wxString saved = wxString::FromUTF8(QV_ARTIFACT_DIR) + "/actual_" + name;
        actual.SaveFile(saved, wxBITMAP_TYPE_PNG);
        ADD_FAILURE() << differing << " pixels differ from the reference, the first at (" << firstX << ", " << firstY
                      << "); the picture drawn: " << saved.utf8_str().data();
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, ChartLiveStep,
                         ::testing::Combine(::testing::Values(16, 64, 144), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_digits" : "");
                         });

} // namespace live_step_test
