// The per-channel chart's live step (the plots shifted, each strip, label, digit box and
// out-of-scale frame drawn at the new axis; rows that still fit drawn on in place) rendered into a 1920 x 1080 bitmap for 16, 64
// and 144 channels, several steps after a whole drawing, and compared pixel for pixel with
// the pictures kept in tests/monitor/data (live_step_<n>.png). The scene mixes short and
// long titles (labels inside and across the strip), digit boxes and channels beyond their
// configured scale (red frames).
//
// QV_LIVE_STEP_WRITE=<folder> writes the pictures there instead of comparing (to renew the
// references after an intended change of the drawing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "monitor/CGrpChInfo.h"
#include "monitor/ChartPanels.h"
#include "monitor/logic/MoniChartLogic.h"
#include "tests/monitor/MonitorTestConds.h"
#include "tests/support/TestPaths.h"

namespace live_step_test {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kChartSeconds = 10.0;
constexpr int kRowsPerChart = 1920;

// A document's worth of drawing state, filled with a deterministic signal.
class CLiveStepScene {
public:
    explicit CLiveStepScene(int channels) : m_Bitmap(kWidth, kHeight, 24), m_Dc(m_Bitmap), m_Channels(channels)
    {
        if (wxGraphicsContext* gc = m_Dc.GetGraphicsContext())
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
        auto cnd = std::make_unique<CRecCnd>();
        cnd->m_Channels.clear();
        for (int k = 0; k < channels; ++k) {
            // Every third name long enough for its title to cross the strip at 144 panels.
            const std::string name = k % 3 == 0 ? "Channel_" + std::to_string(k) : "c" + std::to_string(k);
            auto ch = montest::Channel(1 + k / 8, k % 8, true, name);
            ch->PHYUNIT = "V";
            ch->DIGIT = k % 5 == 0 ? 1 : 0;
            cnd->m_Channels.push_back(std::move(ch));
        }
        m_Conds.push_back(std::move(cnd));
        EXPECT_TRUE(m_Ring.Create(2 * kRowsPerChart, channels, 0.0, kChartSeconds / kRowsPerChart));
        m_Values.assign(static_cast<std::size_t>(channels), SCurValue{});
        m_Data.conds = &m_Conds;
        m_Data.ring = &m_Ring;
        m_Data.values = &m_Values;
        m_Data.screen = GrpSize{kWidth, kHeight};
        for (const SPanelSpec& s : BuildPanelList(m_Conds, {}))
            m_Panels.push_back(std::make_unique<CGrpChInfo>(s.ref, s.dataIndex, s.name, s.layout));
        for (auto& p : m_Panels) m_Shown.push_back(p.get());
        AddRows(kRowsPerChart - 1);
        DrawPanelsWhole(m_Dc, wxSize(kWidth, kHeight), m_Shown, 0, m_Axis, m_Data);
    }

    // rows new rows, then the step the view takes for them.
    void Step(int rows)
    {
        const std::int64_t lastDrawn = m_Ring.GetNewestIndex();
        AddRows(rows);
        SScrollInput in;
        in.newestTime = m_Ring.GetNewestTime();
        in.firstRowTime = m_Ring.GetRowTime(lastDrawn);
        in.xStart = m_Axis.m_Min;
        in.xEnd = m_Axis.m_Max;
        const CGrp& map = m_Shown.front()->GetMapping();
        in.pixPerSec = map.m_XScale;
        in.plotWidth = map.m_Width;
        const SScrollPlan plan = PlanScroll(in);
        ASSERT_TRUE(plan.kind == ScrollKind::Scroll || plan.kind == ScrollKind::DrawInPlace);
        m_Axis.m_Min = plan.xStart;
        m_Axis.m_Max = plan.xEnd;
        if (plan.kind == ScrollKind::DrawInPlace) {
            // The rows fit before the window's end: drawn on where they are.
            for (CGrpChInfo* p : m_Shown) p->DrawNewRows(m_Dc, m_Data, lastDrawn);
            return;
        }
        ++m_Scrolls;
        ScrollPanels(m_Dc, wxSize(kWidth, kHeight), m_Shown, plan, m_Axis, m_Data);
    }

    int Scrolls() const { return m_Scrolls; }

    wxImage Image()
    {
        m_Dc.SelectObject(wxNullBitmap);
        wxImage img = m_Bitmap.ConvertToImage();
        m_Dc.SelectObject(m_Bitmap);
        return img;
    }

private:
    // A sine per channel with a small deterministic ripple; every seventh channel swings
    // past its configured scale of -10 .. 10.
    void AddRows(int rows)
    {
        std::vector<SMinMax> row(static_cast<std::size_t>(m_Channels));
        for (int r = 0; r < rows; ++r, ++m_Row) {
            for (int k = 0; k < m_Channels; ++k) {
                m_Seed = m_Seed * 1103515245u + 12345u;
                const double ripple = static_cast<double>((m_Seed >> 16) % 1000) / 1000.0 - 0.5;
                const double amplitude = k % 7 == 3 ? 11.0 : 6.0;
                const double v = amplitude * std::sin(0.013 * static_cast<double>(m_Row) + k) + ripple;
                row[static_cast<std::size_t>(k)] = SMinMax{v - 0.4, v + 0.4};
                m_Values[static_cast<std::size_t>(k)] = SCurValue{-7, 7, v};
            }
            m_Ring.Add(row.data(), m_Channels);
        }
    }

    wxBitmap m_Bitmap;
    wxMemoryDC m_Dc;
    int m_Channels;
    CondList m_Conds;
    CMonitorPeakRingBuf m_Ring;
    std::vector<SCurValue> m_Values;
    SPanelData m_Data;
    std::vector<std::unique_ptr<CGrpChInfo>> m_Panels;
    std::vector<CGrpChInfo*> m_Shown;
    CScale m_Axis{0.0, kChartSeconds, 2.0, 1};
    std::int64_t m_Row = 0;
    std::uint32_t m_Seed = 5;
    int m_Scrolls = 0;
};

wxString ReferencePath(int channels)
{
    return wxString::Format("%s/live_step_%d.png", QV_MONITOR_TEST_DATA, channels);
}

void EnsurePngHandler()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
}

class ChartLiveStep : public ::testing::TestWithParam<int> {};

TEST_P(ChartLiveStep, StepsDrawTheReferencePixels)
{
    EnsurePngHandler();
    const int channels = GetParam();
    CLiveStepScene scene(channels);
    // Steps of about 100 ms, one longer one, and a single row.
    for (int rows : {20, 20, 57, 20, 1, 20, 1, 20}) scene.Step(rows);
    EXPECT_GE(scene.Scrolls(), 6);
    const wxImage actual = scene.Image();

    if (const char* dir = std::getenv("QV_LIVE_STEP_WRITE"); dir && *dir) {
        ASSERT_TRUE(actual.SaveFile(wxString::Format("%s/live_step_%d.png", dir, channels), wxBITMAP_TYPE_PNG));
        GTEST_SKIP() << "reference written to " << dir;
    }
    wxImage expected;
    ASSERT_TRUE(expected.LoadFile(ReferencePath(channels), wxBITMAP_TYPE_PNG)) << ReferencePath(channels);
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
        const wxString saved = wxFileName::GetTempDir() + wxString::Format("/live_step_%d_actual.png", channels);
        actual.SaveFile(saved, wxBITMAP_TYPE_PNG);
        ADD_FAILURE() << differing << " pixels differ from the reference, the first at (" << firstX << ", " << firstY
                      << "); the picture drawn: " << saved.utf8_str().data();
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, ChartLiveStep, ::testing::Values(16, 64, 144));

} // namespace live_step_test
