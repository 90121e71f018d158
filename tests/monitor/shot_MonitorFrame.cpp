// Screenshots of the monitor frame with two simulated recorders (the card sets of run.sh)
// streaming sines, MASTER and SLAVE: the per-channel charts with digit boxes, an
// out-of-scale channel and limits in the digit list, then the common chart's frame after
// AutoScale. The pictures stay in the test program's artifacts folder (MonitorFrame-*.png).
#include "tests/monitor/MonitorFrameFixture.h"

#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/dcscreen.h>
#include <wx/minifram.h>
#include <wx/toolbar.h>
#include <wx/splitter.h>
#include <wx/utils.h>
#include <wx/filefn.h>

#include "monitor/CMoniCommonView.h"
#include "tests/support/sim/RunRecorders.h"
#include "tests/support/TestPaths.h"

using namespace qvres;

namespace {

class MonitorShots : public MonitorFrameTest {
protected:
    CMZ640SetDoc* ConnectRunRecorders()
    {
        const std::vector<std::string> addresses = {"127.0.0.161", "127.0.0.162"};
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            std::string err;
            auto recorder = qvtest::MakeRunRecorder(QV_RUN_CONFIG, static_cast<int>(i), addresses[i], err);
            EXPECT_TRUE(recorder) << err;
            if (!recorder)
                return nullptr;
            m_sims.push_back(std::move(recorder));
            m_sims.back()->start();
        }
        m_app->Multi_MZ640 = 1;
        ScriptFinder({Reply(addresses)});
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Select Connection");
        m_app->ScanDevices();
        if (Documents().size() != 1)
            return nullptr;
        m_doc = Documents()[0];
        m_doc->m_Conds[0]->SYNC = CRecCnd::SyncMaster;
        m_doc->m_Conds[1]->SYNC = CRecCnd::SyncSlave;
        for (auto& c : m_doc->m_Conds) {
            c->HDD_Rec_Folder = (m_folder / "rec").string();
            c->m_Modified = 0;
            for (auto& ch : c->m_Channels) ch->GRP = ch->ON;
        }
        m_doc->Modify(false);
        m_doc->m_nStopSettleMs = 50;
        return m_doc;
    }

    // The main window and the Control Panel as they are on the screen, saved as the
    // artifact `name`; the screen rectangle the picture shows.
    wxRect Shoot(const std::string& name)
    {
        CMainFrame* main = m_app->GetMainFrame();
        main->Raise();
        wxRect r = main->GetScreenRect();
        // Without a window manager nothing keeps the floating panel above the main window.
        if (CMoniChartFrame* frame = m_doc->FindMonitorFrame())
            if (wxMiniFrame* panel = frame->GetControlPanel(); panel && panel->IsShown()) {
                panel->Raise();
                r.Union(panel->GetScreenRect());
            }
        PumpUntil([] { return false; }, 400);
        r.Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
        // The X server's own picture when ImageMagick's import is there; the toolkit's
        // screen DC otherwise.
        if (wxFileExists("/usr/bin/import")) {
            const wxString path = wxString::FromUTF8(ArtifactPath(name));
            if (wxFileExists(path))
                wxRemoveFile(path);
            const wxString cmd = wxString::Format("/usr/bin/import -window root -crop %dx%d+%d+%d +repage \"%s\"", r.width,
                                                  r.height, r.x, r.y, path);
            wxArrayString out, err;
            if (wxExecute(cmd, out, err, wxEXEC_SYNC) == 0 && wxFileExists(path))
                return r;
        }
        wxBitmap shot(r.width, r.height, 24);
        {
            wxScreenDC screen;
            wxMemoryDC mem(shot);
            mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        }
        SaveArtifact(shot, name);
        return r;
    }

    // The rows of the toolbar's picture that hold ink (anything but the colour of its
    // top-left pixel), as runs: one per button of a column.
    static std::vector<std::pair<int, int>> InkRuns(const wxImage& img, const wxRect& bar)
    {
        std::vector<std::pair<int, int>> runs;
        if (!wxRect(img.GetSize()).Contains(bar))
            return runs;
        const wxColour ground = Pixel(img, bar.x, bar.y);
        bool inRun = false;
        for (int y = bar.y; y < bar.GetBottom(); ++y) {
            bool ink = false;
            for (int x = bar.x; x < bar.GetRight() && !ink; ++x) ink = Pixel(img, x, y) != ground;
            if (ink && !inRun)
                runs.emplace_back(y, y);
            if (ink)
                runs.back().second = y;
            inRun = ink;
        }
        return runs;
    }
};

} // namespace

TEST_F(MonitorShots, PerChannelAndCommonFramesWithTwoRecorders)
{
    ASSERT_TRUE(ConnectRunRecorders());
    CMainFrame* main = m_app->GetMainFrame();
    main->SetSize(0, 0, 1280, 960);
    guitest::ProcessEvents();
    // Two channels with digit boxes, one whose running range leaves its configured scale,
    // limits on the first channels of the list.
    CRecCnd& master = *m_doc->m_Conds[0];
    int on = 0;
    for (auto& ch : master.m_Channels) {
        if (!ch->ON)
            continue;
        if (on < 2)
            ch->DIGIT = 1;
        if (on == 2)
            ch->SEPCHART_SCALE = CScale(-0.001, 0.001, 0.0005, 1);   // any signal leaves it
        if (on == 3)
            ch->MAT[2] = "1000000";   // an upper limit far away: green
        if (on == 4)
            ch->MAT[3] = "1000000";   // a lower limit above every value: red
        ++on;
    }
    m_app->ChartType = 0;
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(m_doc->IsAcquiring());
    CMoniChartFrame* frame = m_doc->FindMonitorFrame();
    ASSERT_TRUE(frame);
    CMoniChartView* chart = frame->GetChartView();
    ASSERT_TRUE(chart);
    // Past one chart width (10 s): the charts have scrolled.
    ASSERT_TRUE(PumpUntil([&] { return chart->GetTimeAxis().m_Min > 1.0; }, 30000));
    EXPECT_EQ(frame->GetMonitorStatusBar()->GetStatusText(CMyStatusBar::FieldChart),
              " Chart Width:10 sec, Grid:2.0 sec");
    wxRect field;
    ASSERT_TRUE(frame->GetMonitorStatusBar()->GetFieldRect(CMyStatusBar::FieldProgress, field));
    EXPECT_EQ(frame->GetMonitorStatusBar()->GetGauge()->GetRect(), field);
    const auto shown = chart->ShownPanels();
    ASSERT_GT(shown.size(), 4u);
    EXPECT_EQ(shown[0]->GetName().rfind("(M)", 0), 0u);
    EXPECT_EQ(shown.back()->GetName().rfind("(S)", 0), 0u);
    CMoniListViewBase* list = frame->GetListView();
    const int max = list->ColumnOf("MAX"), min = list->ColumnOf("MIN");
    EXPECT_EQ(list->GetGrid()->GetCellTextColour(3, max), wxColour(0, 255, 0));
    EXPECT_EQ(list->GetGrid()->GetCellTextColour(4, min), wxColour(255, 0, 0));
    const wxImage chartImage = chart->GetCanvas()->CopyBuffer().ConvertToImage();
    const GrpRect red = shown[2]->GetPanelRect();
    EXPECT_EQ(Pixel(chartImage, red.left, (red.top + red.bottom) / 2), CGrpChInfo::kOutOfScale);
    const GrpRect fine = shown[5]->GetPanelRect();
    EXPECT_NE(Pixel(chartImage, fine.left, (fine.top + fine.bottom) / 2), CGrpChInfo::kOutOfScale);
    SaveArtifact(chart->GetCanvas()->CopyBuffer(), "MonitorFrame-PerChannel-chart.png");
    const wxRect shot = Shoot("MonitorFrame-PerChannel.png");
    // The Control Panel on the picture: six painted buttons in one column, in its client area.
    wxMiniFrame* panel = frame->GetControlPanel();
    ASSERT_TRUE(panel && panel->IsShown());
    wxToolBar* bar = ExpectControlPanelLaidOut(panel);
    ASSERT_TRUE(bar);
    wxImage picture;
    ASSERT_TRUE(picture.LoadFile(wxString::FromUTF8(ArtifactPath("MonitorFrame-PerChannel.png")), wxBITMAP_TYPE_PNG));
    wxRect barOnShot = bar->GetScreenRect();
    barOnShot.Offset(-shot.GetPosition());
    const auto runs = InkRuns(picture, barOnShot);
    ASSERT_EQ(runs.size(), 6u) << "button images in the toolbar's picture";
    for (const auto& run : runs) {
        EXPECT_LE(run.second - run.first + 1, 16);
        EXPECT_GE(run.second - run.first + 1, 8);
    }

    // The common chart's frame replaces it; AutoScale spreads the traces into bands.
    m_app->ChartType = 1;
    MenuCommand(ID_WINDOW_MONITOR_CHART);
    guitest::ProcessEvents();
    wxTheApp->ProcessIdle();
    frame = m_doc->FindMonitorFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetKind(), 1);
    auto* common = dynamic_cast<CMoniCommonView*>(frame->GetChart());
    ASSERT_TRUE(common);
    // One trace per column of the ring, in its order.
    ASSERT_EQ(static_cast<int>(common->GetTraces().size()), m_doc->m_pMonitorBuf->GetChannels());
    for (std::size_t i = 0; i < common->GetTraces().size(); ++i)
        EXPECT_EQ(common->GetTraces()[i]->GetNumber(), static_cast<int>(i));
    // Eight traces in colours of their own, the rest hidden.
    const std::uint32_t palette[] = {0x0000FF, 0x00A000, 0xFF0000, 0xFF00FF, 0x008080, 0x0080FF, 0x800080, 0x404040};
    for (std::size_t i = 0; i < common->GetTraces().size(); ++i) {
        CMyCommonWaveChInfo& t = *common->GetTraces()[i];
        t.SetVisible(i < 8 ? 1 : 0);
        t.SetColor(palette[i % 8]);
    }
    frame->GetListView()->Fill();
    ASSERT_TRUE(PumpUntil([&] { return common->IsAutoScaleEnabled(); }, 5000));
    PumpUntil([] { return false; }, 1000);
    EXPECT_TRUE(frame->FrameCommandUi(ID_AUTOSCALE).enabled);
    MenuCommand(ID_AUTOSCALE);
    EXPECT_EQ(common->m_LabelSpan, 2);   // 25 / 8 = 3: bands of 2
    for (std::size_t i = 0; i < 8; ++i) {
        const CMyCommonWaveChInfo& t = *common->GetTraces()[i];
        EXPECT_EQ(t.GetGridNo(), 1 + 2 * static_cast<int>(i)) << i;
        EXPECT_TRUE(std::isfinite(t.GetDivision()) && t.GetDivision() > 0.0) << i;
    }
    const double start = common->m_XWindow.m_Min;
    ASSERT_TRUE(PumpUntil([&] { return common->m_XWindow.m_Min > start + 1.0; }, 10000));   // scrolling
    PumpUntil([] { return false; }, 500);
    SaveArtifact(common->GetCanvas()->CopyBuffer(), "MonitorFrame-Common-chart.png");
    Shoot("MonitorFrame-Common.png");
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_FALSE(m_doc->IsAcquiring());
}
