// The live calibration dialog's windows: panels painted into bitmaps with bars XORed on
// what lies under them (pixel probes, overlaps included), its buttons, ALL and the
// double-click rescale, a screenshot of a dialog of seven channels, and the signals of
// run.sh's recorders in the panels.
#include "app/CExecCalDlg.h"
#include "app/logic/CDocCore.h"
#include "app/logic/CalChannelStat.h"
#include "model/CChCnd.h"
#include "model/CDevice.h"
#include "model/CRecCnd.h"
#include "model/KbtApi.h"
#include "tests/app/CalTestCond.h"
#include "tests/support/sim/RunRecorders.h"
#include "sim/SimRecorder.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

struct SCond : SCalTestCond {
    explicit SCond(int n) : SCalTestCond(n, 2, "10V") {}
};

void SetRecord(std::size_t i, double mean, double mn, double mx, double bmin, double bmax)
{
    std::lock_guard<std::mutex> lock(CalStatLock());
    CalChannelStat& s = CalStatTable().at(i);
    s.count = 100;
    s.mean = mean;
    s.min = mn;
    s.max = mx;
    s.blockMin = bmin;
    s.blockMax = bmax;
}

CalChannelStat Record(std::size_t i)
{
    std::lock_guard<std::mutex> lock(CalStatLock());
    return CalStatTable().at(i);
}

// The geometry the dialog paints with.
SCalPanelGeometry Geometry(CExecCalDlg& dlg)
{
    wxBitmap b(8, 8);
    wxMemoryDC dc(b);
    dc.SetFont(dlg.GetPanelFont());
    const wxSize zero = dc.GetTextExtent("0");
    return CalcCalPanel({kCalPanelWidth, kCalPanelHeight}, dlg.GetMode(), 10.0, zero.x, zero.y);
}

// A pixel as "r,g,b" (readable in failures).
std::string Pixel(const wxImage& img, int x, int y)
{
    return std::to_string(img.GetRed(x, y)) + "," + std::to_string(img.GetGreen(x, y)) + "," +
           std::to_string(img.GetBlue(x, y));
}
std::string Rgb(int r, int g, int b) { return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b); }

int Y(const SCalPanelGeometry& g, double v) { return static_cast<int>(std::floor(g.scale.MapY(v))); }

// A library that arms and streams nothing (the dialog shows the records the test sets).
struct SQuietLib {
    SKbtApi api = RealKbtApi();
    const SKbtApi* previous = nullptr;
    SQuietLib()
    {
        api.GotoArmed = [](QvHandle, std::uint32_t) { return 1; };
        api.StopArmed = [](QvHandle) { return 1; };
        api.GetRealDataCount = [](QvHandle) { return 0; };
        previous = SetKbtApi(&api);
    }
    ~SQuietLib() { SetKbtApi(previous); }
};

void Click(wxWindow* w)
{
    wxCommandEvent e(wxEVT_BUTTON, w->GetId());
    e.SetEventObject(w);
    w->GetParent()->ProcessWindowEvent(e);
    guitest::ProcessEvents();
}

} // namespace

TEST(ExecCalDlgUi, BarsXorWhatLiesUnderThem)
{
    SCond c(2);
    CDevice device;
    CExecCalDlg dlg(device, c.cnd, c.channels, 0, nullptr);
    EXPECT_EQ(dlg.GetTitle(), "Calibration --- PCal ");
    SetRecord(0, 5.0, -2.0, 6.0, 2.0, 5.0);
    const SCalPanelGeometry g = Geometry(dlg);
    const wxImage img = dlg.RenderPanel(0).ConvertToImage();
    ASSERT_EQ(img.GetWidth(), kCalPanelWidth);
    const int lx = g.area.left + 5, rx = g.area.right - 5;
    // Left half, 0 to the mean: yellow on white shows blue; on the grey centre line it mixes.
    EXPECT_EQ(Pixel(img, lx, Y(g, 2.5)), Rgb(0, 0, 255));
    EXPECT_EQ(Pixel(img, g.mid, Y(g, 2.5)), Rgb(128 ^ 255, 128 ^ 255, 128));
    EXPECT_EQ(Pixel(img, lx, Y(g, -0.5)), Rgb(255, 255, 255));   // below 0: no bar
    // Right half: the overall bar alone, and the green block over it.
    EXPECT_EQ(Pixel(img, rx, Y(g, 0.5)), Rgb(225, 225, 225));
    EXPECT_EQ(Pixel(img, rx, Y(g, 3.5)), Rgb(255 ^ 30 ^ 80, 255 ^ 30 ^ 255, 255 ^ 30 ^ 80));
    EXPECT_EQ(Pixel(img, rx, Y(g, 7.5)), Rgb(255, 255, 255));
    // A grid line under the overall bar: grey XOR dark grey.
    int gridY = -1;
    for (int y = Y(g, 1.5); y <= Y(g, 0.5) && gridY < 0; ++y)
        if (Pixel(img, rx, y) == Rgb(128 ^ 30, 128 ^ 30, 128 ^ 30)) gridY = y;
    EXPECT_GE(gridY, 0) << "no grid line under the bar between 0.5 and 1.5";
    // The frame is not touched.
    EXPECT_EQ(Pixel(img, rx, g.area.top), Rgb(0, 0, 0));
    // A channel without values has no bars.
    const wxImage empty = dlg.RenderPanel(1).ConvertToImage();
    EXPECT_EQ(Pixel(empty, lx, Y(g, 2.5)), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(empty, rx, Y(g, 3.5)), Rgb(255, 255, 255));
}

TEST(ExecCalDlgUi, ModeTwoHasOverallAndBlockOnBothHalves)
{
    SCond c(1);
    CDevice device;
    CExecCalDlg dlg(device, c.cnd, c.channels, 2, nullptr);
    EXPECT_EQ(dlg.GetTitle(), "Calibration --- Cal2");
    EXPECT_EQ(dlg.FindWindow(CExecCalDlg::kIdAll), nullptr);   // one channel: no ALL
    SetRecord(0, 3.0, -2.0, 6.0, 2.0, 5.0);
    const SCalPanelGeometry g = Geometry(dlg);
    EXPECT_GE(g.area.right - g.area.left, 30);   // a panel font small enough for the bars
    const wxImage img = dlg.RenderPanel(0).ConvertToImage();
    const int lx = g.area.left + 5, rx = g.area.right - 5;
    EXPECT_EQ(Pixel(img, lx, Y(g, 3.5)), Rgb(255 ^ 30 ^ 255, 255 ^ 30 ^ 255, 255 ^ 30));   // grey + yellow
    EXPECT_EQ(Pixel(img, lx, Y(g, 0.5)), Rgb(225, 225, 225));
    EXPECT_EQ(Pixel(img, rx, Y(g, 3.5)), Rgb(255 ^ 30 ^ 80, 255 ^ 30 ^ 255, 255 ^ 30 ^ 80));
}

TEST(ExecCalDlgUi, ButtonsAllAndDoubleClicks)
{
    SCond c(3);
    CDevice device;
    CExecCalDlg dlg(device, c.cnd, c.channels, 1, nullptr);
    auto* all = dynamic_cast<wxCheckBox*>(dlg.FindWindow(CExecCalDlg::kIdAll));
    ASSERT_NE(all, nullptr);
    auto* stop1 = dynamic_cast<wxButton*>(dlg.FindWindow(CExecCalDlg::kIdStartStop + 1));
    ASSERT_NE(stop1, nullptr);
    EXPECT_EQ(stop1->GetLabel(), "Stop");
    Click(stop1);
    EXPECT_EQ(stop1->GetLabel(), "Start");
    EXPECT_EQ(Record(1).held, 1);
    SetRecord(0, 1.0, 1.0, 1.0, 1.0, 1.0);
    SetRecord(2, 1.0, 1.0, 1.0, 1.0, 1.0);
    // ALL + Start on the held row: every row restarts from reset values.
    all->SetValue(true);
    Click(stop1);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Record(i).held, 0);
        EXPECT_EQ(Record(i).count, 0);
        EXPECT_EQ(dynamic_cast<wxButton*>(dlg.FindWindow(CExecCalDlg::kIdStartStop + static_cast<int>(i)))->GetLabel(),
                  "Stop");
    }
    all->SetValue(false);
    SetRecord(0, 1.0, 1.0, 1.0, 1.0, 1.0);
    SetRecord(2, 1.0, 1.0, 1.0, 1.0, 1.0);
    Click(dlg.FindWindow(CExecCalDlg::kIdReset + 2));
    EXPECT_EQ(Record(0).count, 100);
    EXPECT_EQ(Record(2).count, 0);
    // Left double-click in panel 1: smaller; right double-click in the margin: all larger.
    wxMouseEvent left(wxEVT_LEFT_DCLICK);
    left.SetPosition(wxPoint(200, 100));
    dlg.ProcessWindowEvent(left);
    EXPECT_DOUBLE_EQ(Record(1).range, 5.0);
    EXPECT_DOUBLE_EQ(Record(0).range, 10.0);
    wxMouseEvent right(wxEVT_RIGHT_DCLICK);
    right.SetPosition(wxPoint(2, 2));
    dlg.ProcessWindowEvent(right);
    EXPECT_DOUBLE_EQ(Record(0).range, 20.0);
    EXPECT_DOUBLE_EQ(Record(1).range, 10.0);
    // OK without a worker writes the means of mode 1 (AmpVal2) and ends the dialog.
    c.channels[0]->AmpVal2 = 7.0;
    Click(dlg.FindWindow(wxID_OK));
    EXPECT_EQ(c.channels[0]->AmpVal2, 1.0);
    EXPECT_EQ(c.channels[2]->AmpVal2, 0.0);
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
}

TEST(ExecCalDlgUi, ScreenshotOfSevenChannels)
{
    SCond c(7);
    c.channels[3]->RANGE = "2V";
    SQuietLib lib;
    CDevice device;
    CExecCalDlg dlg(device, c.cnd, c.channels, 0, nullptr);
    const SCalLayout& l = dlg.GetLayout();
    EXPECT_EQ(dlg.GetClientSize(), wxSize(l.client.cx, l.client.cy));
    dlg.Show();   // arms (a worker that sees no data)
    for (int i = 0; i < 20 && !dlg.IsShownOnScreen(); ++i) {
        guitest::ProcessEvents();
        wxMilliSleep(20);
    }
    EXPECT_TRUE(dlg.HasWorker());
    for (std::size_t i = 0; i < 7; ++i)
        SetRecord(i, 0.5 + static_cast<double>(i), -1.0 + static_cast<double>(i) / 2, 2.0 + static_cast<double>(i),
                  static_cast<double>(i) / 2, 1.0 + static_cast<double>(i));
    dlg.Refresh(false);
    dlg.Update();
    guitest::ProcessEvents();
    wxMilliSleep(200);
    guitest::ProcessEvents();
    const wxRect r = dlg.GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    // The panels as painted, beside the screen's picture.
    wxBitmap panels(l.client.cx, l.client.cy);
    {
        wxMemoryDC mem(panels);
        mem.SetBackground(*wxLIGHT_GREY_BRUSH);
        mem.Clear();
        for (int i = 0; i < 7; ++i)
            mem.DrawBitmap(dlg.RenderPanel(i), l.panels[static_cast<std::size_t>(i)].left,
                           l.panels[static_cast<std::size_t>(i)].top);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    std::error_code ec;
    fs::create_directories(QV_ARTIFACT_DIR, ec);
    EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8((fs::path(QV_ARTIFACT_DIR) / "calibration-dialog.png").string()),
                              wxBITMAP_TYPE_PNG));
    EXPECT_TRUE(panels.SaveFile(wxString::FromUTF8((fs::path(QV_ARTIFACT_DIR) / "calibration-panels.png").string()),
                                wxBITMAP_TYPE_PNG));
    dlg.StopThread();
    dlg.Hide();
    EXPECT_FALSE(dlg.HasWorker());
    EXPECT_GE(r.width, l.client.cx);
}

// The recorders of run.sh stream signals: the dialog on the first recorder's first three
// channels collects values and paints their bars.
TEST(ExecCalDlgUi, RunRecordersFeedThePanels)
{
    std::string err;
    const auto recorder = qvtest::MakeRunRecorder(QV_RUN_CONFIG, 0, "127.0.0.76", err);
    ASSERT_TRUE(recorder) << err;
    qvsim::SimRecorder& sim = *recorder;
    sim.start();
    const std::uint32_t savedTimeout = CDevice::GetOpenTimeout();
    CDevice::SetOpenTimeout(5);
    {
        CDocCore doc;
        doc.m_DataFolder = "/nonexistent/qv580-cal-test";
        ASSERT_TRUE(doc.OpenRecorders({"127.0.0.76"}));
        CRecCnd& cnd = *doc.m_Conds[0];
        std::vector<CChCnd*> channels;
        for (auto& ch : cnd.m_Channels)
            if (ch->ON && channels.size() < 3) channels.push_back(ch.get());
        ASSERT_EQ(channels.size(), 3u);
        CExecCalDlg dlg(*doc.GetCurDevice(), cnd, channels, 0, nullptr);
        dlg.Show();
        ASSERT_TRUE(dlg.HasWorker());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto counted = [] {
            std::lock_guard<std::mutex> lock(CalStatLock());
            for (const CalChannelStat& s : CalStatTable())
                if (s.count < 200) return false;
            return true;
        };
        while (!counted() && std::chrono::steady_clock::now() < end) {
            guitest::ProcessEvents();
            wxMilliSleep(10);
        }
        ASSERT_TRUE(counted());
        dlg.StopThread();
        EXPECT_EQ(sim.statusWord() & 1u, 0u);
        for (int i = 0; i < 3; ++i) {
            const CalChannelStat s = Record(static_cast<std::size_t>(i));
            EXPECT_TRUE(std::isfinite(s.min) && std::isfinite(s.max) && s.min <= s.mean && s.mean <= s.max) << i;
            // Some bar is painted: a pixel of the area that is not white, grey or black.
            const wxImage img = dlg.RenderPanel(i).ConvertToImage();
            const SCalPanelGeometry g = Geometry(dlg);
            int barPixels = 0;
            for (int y = g.area.top + 1; y < g.area.bottom - 1; ++y)
                for (int x = g.area.left + 1; x < g.area.right - 1; ++x) {
                    const std::string p = Pixel(img, x, y);
                    if (p != Rgb(255, 255, 255) && p != Rgb(128, 128, 128) && p != Rgb(0, 0, 0)) ++barPixels;
                }
            EXPECT_GT(barPixels, 0) << i;
        }
        dlg.Hide();
    }
    CDevice::SetOpenTimeout(savedTimeout);
}
