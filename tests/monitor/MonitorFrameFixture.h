// A running program with one simulated recorder connected and its monitor frame open.
#pragma once

#include "tests/app/AppShellFixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>

#include <wx/splitter.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/minifram.h>
#include <wx/toolbar.h>

#include "app/CLogView.h"
#include "app/Hints.h"
#include "monitor/CMoniChartFrame.h"
#include "monitor/CMoniChartView.h"
#include "monitor/CMoniDigitGrid.h"
#include "monitor/CMoniDigitListView.h"
#include "monitor/CMyStatusBar.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"
#include "monitor/logic/DigitListLogic.h"
#include "tests/support/gui/GridClicks.h"
#include "tests/support/TestPaths.h"

class MonitorFrameTest : public AppShellTest {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("monui_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/");
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder / "rec");
        m_savedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder(m_folder.string());
        AppShellTest::SetUp();
    }
    void TearDown() override
    {
        if (m_doc)
            for (auto& c : m_doc->m_Conds) c->m_Modified = 0;
        if (m_doc)
            m_doc->Modify(false);
        AppShellTest::TearDown();
        CRecCnd::SetProgramFolder(m_savedFolder);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    // Connects the recorders as the scan does; every ON channel monitored.
    CMZ640SetDoc* Connect(const std::vector<std::string>& addresses)
    {
        StartRecorders(addresses);
        return ConnectRunning(addresses);
    }
    // The same with recorders that run already (a program started again).
    CMZ640SetDoc* ConnectRunning(const std::vector<std::string>& addresses)
    {
        m_doc = nullptr;
        m_app->Multi_MZ640 = addresses.size() > 1 ? 1 : 0;
        ScriptFinder({Reply(addresses)});
        if (addresses.size() > 1)
            guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Select Connection");
        else
            guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to " + addresses[0]);
        m_app->ScanDevices();
        if (Documents().size() != 1)
            return nullptr;
        m_doc = Documents()[0];
        for (auto& c : m_doc->m_Conds) {
            c->HDD_Rec_Folder = (m_folder / "rec").string();
            for (auto& ch : c->m_Channels) ch->GRP = ch->ON;
        }
        m_doc->m_nStopSettleMs = 50;
        return m_doc;
    }

    // A click on the check box of a Name cell, through the grid's own mouse handling;
    // the grid scrolls the row into view first.
    static void ClickNameBox(CMoniDigitGrid* grid, int row)
    {
        grid->MakeCellVisible(row, 0);
        const wxRect box = CMoniDigitGrid::CheckBoxRect(grid->CellToRect(row, 0));
        guitest::ClickGridAt(grid, box.GetPosition() + wxPoint(box.width / 2, box.height / 2));
    }

    // Opens (or activates) the monitor frame of the chart type.
    CMoniChartFrame* OpenMonitor(int chartType = 0)
    {
        m_app->ChartType = chartType;
        MenuCommand(qvres::ID_WINDOW_MONITOR_CHART);
        CMoniChartFrame* frame = m_doc ? m_doc->FindMonitorFrame() : nullptr;
        if (frame) {
            frame->SetSize(1000, 700);
            guitest::ProcessEvents();
            PumpUntil([] { return false; }, 100);
        }
        return frame;
    }

    // A monitor ring with rows of a sine per value (value k: amplitude 2 + k), rows 10 ms
    // apart, and the current-value table; hint 1 then the rows as new data.
    void FeedSyntheticRing(int rows, double rowInterval = 0.01)
    {
        const int n = m_doc->GetTotalChCount(true);
        ASSERT_TRUE(m_doc->AllocMonitorBuffer(4000, n, 0.0, rowInterval));
        m_doc->SendHint(HINT_COND_CHANGED);
        AddRows(rows);
    }
    void AddRows(int rows)
    {
        CMonitorPeakRingBuf& ring = *m_doc->m_pMonitorBuf;
        const int n = ring.GetChannels();
        const std::int64_t before = ring.GetNewestIndex();
        std::vector<SMinMax> row(static_cast<std::size_t>(n));
        for (int r = 0; r < rows; ++r) {
            const double t = (m_rowsFed++) * ring.GetRowInterval();
            for (int k = 0; k < n; ++k) {
                const double v = (2.0 + k % 5) * std::sin(2 * M_PI * 0.5 * t + k);
                row[static_cast<std::size_t>(k)] = SMinMax{v - 0.2, v + 0.2};
                SCurValue& cv = m_doc->m_CurValues[static_cast<std::size_t>(k)];
                cv.cur = v;
                cv.min = std::min(cv.min, v - 0.2);
                cv.max = std::max(cv.max, v + 0.2);
            }
            ring.Add(row.data(), n);
        }
        CUpdateDataInfo info;
        info.startRow = std::max<std::int64_t>(before, 0);
        m_doc->NotifyMonitorData(info);
        m_doc->SendHint(HINT_CURRENT_VALUES);
        guitest::ProcessEvents();
    }

    // The Control Panel inside the chart, clear of the digit list and the log beside it.
    void ExpectControlPanelOverNoList(CMoniChartFrame* frame)
    {
        wxMiniFrame* panel = frame->GetControlPanel();
        wxWindow* chart = frame->GetOuterSplitter()->GetWindow1();
        wxWindow* lists = frame->GetOuterSplitter()->GetWindow2();
        PumpUntil([&] { return chart->GetScreenRect().Contains(panel->GetScreenRect()); }, 3000);
        const wxRect p = panel->GetScreenRect(), c = chart->GetScreenRect(), l = lists->GetScreenRect();
        EXPECT_TRUE(c.Contains(p)) << "panel " << p.x << "," << p.y << " " << p.width << "x" << p.height << ", chart "
                                   << c.x << "," << c.y << " " << c.width << "x" << c.height;
        EXPECT_FALSE(p.Intersects(l)) << "lists " << l.x << "," << l.y << " " << l.width << "x" << l.height;
    }
    // The Control Panel clear of the main window's menu bar.
    void ExpectControlPanelClearOfMenus(CMoniChartFrame* frame)
    {
        const wxRect p = frame->GetControlPanel()->GetScreenRect();
        const wxRect m = m_app->GetMainFrame()->GetMenuBar()->GetScreenRect();
        EXPECT_FALSE(p.Intersects(m)) << "panel " << p.x << "," << p.y << " " << p.width << "x" << p.height
                                      << ", menu bar " << m.x << "," << m.y << " " << m.width << "x" << m.height;
    }
    // The Control Panel's toolbar: six buttons in one column, none cut off, inside the
    // panel's client area, and the panel wholly on the display.
    static wxToolBar* ExpectControlPanelLaidOut(wxMiniFrame* panel)
    {
        wxToolBar* bar = nullptr;
        for (wxWindow* w : panel->GetChildren())
            if (auto* b = dynamic_cast<wxToolBar*>(w))
                bar = b;
        EXPECT_TRUE(bar);
        if (!bar)
            return nullptr;
        EXPECT_EQ(bar->GetToolsCount(), 6u);
        const wxSize best = bar->GetBestSize(), shown = bar->GetSize();
        EXPECT_GT(best.y, 3 * best.x) << "one column";
        EXPECT_GE(shown.x, best.x);
        EXPECT_GE(shown.y, best.y) << "every button shown";
        EXPECT_TRUE(wxRect(panel->GetClientSize()).Contains(bar->GetRect()));
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(panel->GetScreenRect()))
            << panel->GetScreenRect().x << "," << panel->GetScreenRect().y << " " << panel->GetScreenRect().width << "x"
            << panel->GetScreenRect().height;
        return bar;
    }

    static wxColour Pixel(const wxImage& img, int x, int y)
    {
        return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
    }

    std::vector<std::string> LogLines(CMoniChartFrame* frame) const
    {
        std::vector<std::string> out;
        if (wxListBox* list = frame->GetLogView()->GetListBox())
            for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(FromWx(list->GetString(i)));
        return out;
    }

    // Where a picture of the run goes: the test program's artifacts folder in the build tree.
    static std::string ArtifactPath(const std::string& name)
    {
        std::error_code ec;
        std::filesystem::create_directories(QV_ARTIFACT_DIR, ec);
        return (std::filesystem::path(QV_ARTIFACT_DIR) / name).string();
    }

    void SaveArtifact(const wxBitmap& bmp, const std::string& name)
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        const std::string path = ArtifactPath(name);
        EXPECT_TRUE(bmp.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
    }

    CMZ640SetDoc* m_doc = nullptr;
    std::filesystem::path m_folder;
    std::string m_savedFolder;
    long m_rowsFed = 0;
};
