// The monitor frame in the running program with a simulated recorder: layout, panels on a
// synthetic ring, the status bar's progress field, TestInfo edits, typed codes, the log,
// BB CONTROL, the digit lists and the chart's mouse commands.
#include "tests/monitor/MonitorFrameFixture.h"

#include <cstring>
#include <thread>

#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/menu.h>
#include <wx/dataobj.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/minifram.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "monitor/ICommonChart.h"
#include "monitor/logic/CCommonWaveChInfo.h"
#include "monitor/logic/MoniChartLogic.h"
#include "res/resource.h"

using namespace qvres;

namespace {

void Key(wxWindow* target, int code)
{
    wxKeyEvent ev(wxEVT_CHAR_HOOK);
    ev.m_keyCode = code;
    ev.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(ev);
}

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

} // namespace

// The sash between the chart and the digit list as the monitor frame opens: the chart takes
// two thirds of the width (rounded down) when the list's columns fit beside it, half of it
// (rounded down) when they do not fit even beside that, and in between the width less the
// list's and the sash's. The main window at its first size leaves the plain list no room
// for two thirds and the common chart's wider list none for half; one as wide as the screen
// leaves the plain list room for two thirds, unless long channel names widen the list's
// first column: then the sash leaves the list the room its names take.
TEST_F(MonitorFrameTest, ChartTakesTwoThirdsWhenTheListFitsAndHalfWhenItDoesNot)
{
    ASSERT_TRUE(Connect({"127.0.0.155"}));
    enum class EPlace { TwoThirds, ListRoom, Half };
    struct SCase {
        int mainWidth;  // 0: as the program opened it
        int chartType;  // 0: per-channel chart and plain list, 1: common chart and its list
        bool longNames; // every channel named with a long name
        EPlace place;
    };
    const SCase cases[] = {
        {0, 1, false, EPlace::Half},
        {0, 0, false, EPlace::ListRoom},
        {1280, 0, false, EPlace::TwoThirds},
        {1280, 0, true, EPlace::ListRoom},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "main window " << c.mainWidth << ", chart type " << c.chartType
                                          << (c.longNames ? ", long names" : ""));
        if (c.longNames)
            for (auto& cond : m_doc->m_Conds)
                for (auto& ch : cond->m_Channels) ch->NAME = "Strain gauge of the rear left axle";
        if (c.mainWidth > 0) {
            CMainFrame* main = m_app->GetMainFrame();
            main->SetSize(c.mainWidth, main->GetSize().y);
            guitest::ProcessEvents();
        }
        // Opened at the size the main window gives it (OpenMonitor resizes it after).
        m_app->ChartType = c.chartType;
        MenuCommand(ID_WINDOW_MONITOR_CHART);
        CMoniChartFrame* frame = m_doc->FindMonitorFrame();
        ASSERT_TRUE(frame);
        guitest::ProcessEvents();
        wxSplitterWindow* outer = frame->GetOuterSplitter();
        const int width = outer->GetClientSize().x;
        // The list's columns as its rows left them.
        CMoniDigitGrid* grid = frame->GetListView()->GetGrid();
        int list = grid->GetRowLabelSize() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, grid) + 4;
        for (int col = 0; col < grid->GetNumberCols(); ++col) list += grid->GetColSize(col);
        const int room = width - outer->GetSashSize() - list;
        switch (c.place) {
        case EPlace::TwoThirds:
            ASSERT_GE(room, width * 2 / 3) << "the list does not fit beside two thirds of " << width;
            EXPECT_EQ(outer->GetSashPosition(), width * 2 / 3) << width;
            break;
        case EPlace::ListRoom:
            ASSERT_LT(room, width * 2 / 3) << width;
            ASSERT_GT(room, width / 2) << width;
            EXPECT_EQ(outer->GetSashPosition(), room) << width;
            break;
        case EPlace::Half:
            ASSERT_LE(room, width / 2) << "the list fits beside half of " << width;
            EXPECT_EQ(outer->GetSashPosition(), width / 2) << width;
            break;
        }
        frame->Close();
        guitest::ProcessEvents();
        wxTheApp->ProcessIdle();
        guitest::ProcessEvents();
        ASSERT_EQ(m_doc->FindMonitorFrame(), nullptr);
    }
}

TEST_F(MonitorFrameTest, LayoutPanelsAndScrollOnASyntheticRing)
{
    ASSERT_TRUE(Connect({"127.0.0.141"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->GetTitle().EndsWith(" --- Chart")) << frame->GetTitle();
    // Chart 2/3 of the width, or less (down to half) so that the digit list's columns
    // fit beside it; the digit list 4/5 of the right column.
    wxSplitterWindow* outer = frame->GetOuterSplitter();
    wxSplitterWindow* inner = frame->GetInnerSplitter();
    const int width = outer->GetClientSize().x;
    EXPECT_LE(outer->GetSashPosition(), width * 2 / 3 + 3) << outer->GetSashPosition() << " of " << width;
    EXPECT_GE(outer->GetSashPosition(), width / 2 - 3) << outer->GetSashPosition() << " of " << width;
    if (outer->GetSashPosition() > width / 2 + 3) {
        CMoniDigitGrid* grid = frame->GetListView()->GetGrid();
        int columns = grid->GetRowLabelSize();
        for (int c = 0; c < grid->GetNumberCols(); ++c) columns += grid->GetColSize(c);
        EXPECT_GE(grid->GetClientSize().x, columns) << "the digit list's columns do not fit";
    }
    EXPECT_TRUE(Near(inner->GetSashPosition(), inner->GetClientSize().y * 4 / 5, 3))
        << inner->GetSashPosition() << " of " << inner->GetClientSize().y;
    CMyStatusBar* bar = frame->GetMonitorStatusBar();
    EXPECT_EQ(bar->GetStatusText(CMyStatusBar::FieldChart), " Chart Width:10 sec, Grid:2.0 sec");
    EXPECT_EQ(bar->GetShownText(CMyStatusBar::FieldState), "IDLE");
    EXPECT_TRUE(frame->GetStatusLine()->GetLabel().StartsWith("Rate :"));

    FeedSyntheticRing(500);
    CMoniChartView* chart = frame->GetChartView();
    ASSERT_TRUE(chart);
    const int n = m_doc->GetTotalChCount(true);
    ASSERT_GT(n, 0);
    EXPECT_EQ(static_cast<int>(chart->ShownPanels().size()), n);
    CMoniListViewBase* list = frame->GetListView();
    EXPECT_EQ(list->RowCount(), n);
    EXPECT_NE(list->GetGrid()->GetCellValue(0, list->ColumnOf("Value")), "-");

    CChartCanvas* canvas = chart->GetCanvas();
    canvas->RenderNow();
    const wxSize size = canvas->GetClientSize();
    const SPanelGrid grid = PanelGridFor(n, size.x, size.y);
    const wxImage img = canvas->CopyBuffer().ConvertToImage();
    const CMonitorPeakRingBuf& ring = *m_doc->m_pMonitorBuf;
    const auto shown = chart->ShownPanels();
    for (int k = 0; k < n; ++k) {
        CGrpChInfo* p = shown[static_cast<std::size_t>(k)];
        EXPECT_EQ(p->GetPanelRect(), PanelCell(k, grid, size.x, size.y)) << k;
        // Row 300's column is yellow between its minimum and maximum.
        const SMinMax v = ring.GetRow(300)[p->GetDataIndex()];
        const GrpPoint lo = p->GetMapping().ToPoint(ring.GetRowTime(300), v.min);
        const GrpPoint hi = p->GetMapping().ToPoint(ring.GetRowTime(300), v.max);
        const int mid = (lo.y + hi.y) / 2;
        if (mid > p->GetTitleBox().bottom) {
            EXPECT_EQ(Pixel(img, lo.x, mid), CGrpChInfo::kTrace) << "panel " << k;
        }
    }
    SaveArtifact(canvas->CopyBuffer(), "MonitorFrame-synthetic.png");

    // 6 s more: the time axis moves so that the newest row is in view.
    AddRows(600);
    const CScale& axis = chart->GetTimeAxis();
    EXPECT_GT(axis.m_Min, 0.0);
    EXPECT_GE(axis.m_Max, ring.GetNewestTime());
    EXPECT_NEAR(axis.m_Max - axis.m_Min, 10.0, 1e-9);
    const wxImage after = canvas->CopyBuffer().ConvertToImage();
    CGrpChInfo* p = shown.front();
    const std::int64_t newest = ring.GetNewestIndex();
    const SMinMax v = ring.GetRow(newest - 3)[p->GetDataIndex()];
    const GrpPoint lo = p->GetMapping().ToPoint(ring.GetRowTime(newest - 3), v.min);
    EXPECT_EQ(Pixel(after, lo.x, lo.y), CGrpChInfo::kTrace);
    SaveArtifact(canvas->CopyBuffer(), "MonitorFrame-scrolled.png");
}

TEST_F(MonitorFrameTest, ProgressBarStaysOverItsFieldAndFollowsTheDocument)
{
    ASSERT_TRUE(Connect({"127.0.0.142"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    CMyStatusBar* bar = frame->GetMonitorStatusBar();
    EXPECT_EQ(bar->GetGauge()->GetValue(), 0);
    EXPECT_EQ(bar->GetGauge()->GetId(), CMyStatusBar::kGaugeId);
    for (int width : {1000, 640, 1200, 800}) {
        frame->SetSize(width, 600);
        guitest::ProcessEvents();
        PumpUntil([] { return false; }, 50);
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(CMyStatusBar::FieldProgress, field));
        EXPECT_EQ(bar->GetGauge()->GetRect(), field) << "frame width " << width;
    }
    m_doc->SetMonitorProgress(42);
    EXPECT_EQ(bar->GetGauge()->GetValue(), 42);
    m_doc->SetMonitorProgress(250);   // the document keeps the bar's range
    EXPECT_EQ(bar->GetGauge()->GetValue(), 100);
    // An option change of the chart width and grid reaches the last pane.
    m_app->XWidth = 60;
    m_app->XGrid = 10.0;
    m_doc->SendHint(HINT_CHART_WIDTH);
    EXPECT_EQ(bar->GetStatusText(CMyStatusBar::FieldChart), " Chart Width: 1 min, Grid:10.0 sec");
    EXPECT_DOUBLE_EQ(frame->GetChartView()->GetTimeAxis().m_Max - frame->GetChartView()->GetTimeAxis().m_Min, 60.0);
    m_doc->SetMonitorPaneText("ACQ ... (T_00001.hdr)");
    EXPECT_EQ(bar->GetStatusText(CMyStatusBar::FieldText), "ACQ ... (T_00001.hdr)");
}

TEST_F(MonitorFrameTest, TestInfoEditsWriteOnlyWhatTheUserTyped)
{
    ASSERT_TRUE(Connect({"127.0.0.143"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    MenuCommand(ID_WINDOW_TESTINFO);
    EXPECT_TRUE(frame->GetTestInfoBar()->IsShown());
    auto* info1 = dynamic_cast<wxTextCtrl*>(frame->GetTestInfoBar()->FindWindow(IDC_BAR_TESTINFO1));
    auto* memo2 = dynamic_cast<wxTextCtrl*>(frame->GetTestInfoBar()->FindWindow(IDC_BAR_MEMO2));
    ASSERT_TRUE(info1 && memo2);
    int textEvents = 0;
    info1->Bind(wxEVT_TEXT, [&](wxCommandEvent& e) { ++textEvents; e.Skip(); });

    // A reload fills the edits without change events and leaves the document unmodified.
    m_doc->m_Conds[0]->TESTINFO1 = "bench 4";
    m_doc->m_Conds[0]->MEMO2 = "second memo";
    m_doc->Modify(false);
    m_doc->SendHint(HINT_TEST_INFO);
    m_doc->SendHint(HINT_COND_CHANGED);
    EXPECT_EQ(info1->GetValue(), "bench 4");
    EXPECT_EQ(memo2->GetValue(), "second memo");
    EXPECT_EQ(textEvents, 0);
    EXPECT_FALSE(m_doc->IsModified());

    // A user edit goes into every condition, without line breaks, and marks the document.
    info1->SetValue("run\r\nRATE 5");
    EXPECT_EQ(textEvents, 1);
    EXPECT_EQ(m_doc->m_Conds[0]->TESTINFO1, "runRATE 5");
    EXPECT_TRUE(m_doc->IsModified());
    memo2->SetValue("m2");
    EXPECT_EQ(m_doc->m_Conds[0]->MEMO2, "m2");
    MenuCommand(ID_WINDOW_TESTINFO);
    EXPECT_FALSE(frame->GetTestInfoBar()->IsShown());
}

TEST_F(MonitorFrameTest, TypedCodesStartRecordingOnlyWhileArmed)
{
    ASSERT_TRUE(Connect({"127.0.0.144"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    auto logCount = [&](const std::string& text) {
        const auto lines = LogLines(frame);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    auto type = [&](std::initializer_list<int> keys) {
        for (int k : keys) Key(frame, k);
        guitest::ProcessEvents();
    };
    m_app->CTRL_Input = 1;
    m_app->RTM_START_CODE = "70";
    m_app->RTM_STOP_CODE = "71";
    m_app->RTM_PAUSE_CODE = "80";
    // Not armed: the code is taken but Start HDD is disabled.
    type({'7', '0', WXK_RETURN});
    EXPECT_TRUE(CMoniChartFrame::TypedCodes().GetEntry().empty());
    EXPECT_FALSE(m_doc->IsAcquiring());
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(logCount("Start HDD Record"), 0);

    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(m_doc->IsAcquiring());
    // Stop and Pause need a recording: nothing happens yet.
    type({'7', '1', WXK_RETURN, '8', '0', WXK_RETURN});
    EXPECT_FALSE(m_doc->IsDataFileOpen());
    // 7, 0, Enter (keypad keys as well): the recording starts.
    type({WXK_NUMPAD7, '0', WXK_NUMPAD_ENTER});
    EXPECT_TRUE(PumpUntil([&] { return m_doc->IsDataFileOpen() && logCount("Start HDD Record") == 1; }));
    // With RealTimeMark on, a code that names no command is a mark: 1, 2, 3 gives 23.
    m_app->RealTimeMark = 1;
    type({'1', '2', '3', WXK_RETURN});
    EXPECT_TRUE(PumpUntil([&] { return logCount("MARK: 23") == 1; }));
    EXPECT_EQ(m_doc->m_RecMarks.MarkCount(), 1u);
    // Enter after one digit keeps the digit; a swallowed key changes nothing.
    type({'8', ';', WXK_RETURN});
    EXPECT_EQ(CMoniChartFrame::TypedCodes().GetEntry(), "8");
    type({'0', WXK_RETURN});   // 80: pause
    EXPECT_TRUE(PumpUntil([&] { return m_doc->m_pThreadInfo->m_bPaused.load(); }));
    type({'8', '0', WXK_RETURN});   // again: on with the recording
    EXPECT_TRUE(PumpUntil([&] { return !m_doc->m_pThreadInfo->m_bPaused.load(); }));
    type({'7', '1', WXK_RETURN});   // 71: stop
    EXPECT_TRUE(PumpUntil([&] { return !m_doc->IsDataFileOpen(); }));
    EXPECT_TRUE(m_doc->IsAcquiring());
    // Both settings off: the digits go on to the focused control.
    m_app->CTRL_Input = 0;
    m_app->RealTimeMark = 0;
    wxKeyEvent ev(wxEVT_CHAR_HOOK);
    ev.m_keyCode = '7';
    ev.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(ev);
    EXPECT_TRUE(ev.GetSkipped());
    EXPECT_TRUE(CMoniChartFrame::TypedCodes().GetEntry().empty());
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_FALSE(m_doc->IsAcquiring());
}

TEST_F(MonitorFrameTest, ThousandLogLinesFromTheWorkerArriveInOrder)
{
    ASSERT_TRUE(Connect({"127.0.0.145"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(m_doc->IsAcquiring());
    CAcqPoster& poster = m_doc->m_pThreadInfo->m_Poster;
    std::thread worker([&poster] {
        for (int i = 0; i < 1000; ++i) poster.Log(FormatC("line %04d", i));
    });
    worker.join();
    auto ours = [&] {
        std::vector<std::string> out;
        for (const std::string& l : LogLines(frame))
            if (l.find(" line ") != std::string::npos)
                out.push_back(l.substr(l.find(" line ") + 1));
        return out;
    };
    EXPECT_TRUE(PumpUntil([&] { return ours().size() >= 1000; }, 20000));
    const auto lines = ours();
    ASSERT_EQ(lines.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], FormatC("line %04d", i));
    MenuCommand(ID_COMM_STOP_ARMED);
}

TEST_F(MonitorFrameTest, BbControlReadsOnShowSetsWithEveryChoiceAndNeedsASlot)
{
    ASSERT_TRUE(Connect({"127.0.0.146"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    auto calCount = [&] {
        int n = 0;
        for (const std::string& c : m_sims[0]->commands()) n += c.find("CAL") != std::string::npos ? 1 : 0;
        return n;
    };
    auto bbLines = [&] {
        int n = 0;
        for (const std::string& l : LogLines(frame)) n += l.find("BB Info") != std::string::npos ? 1 : 0;
        return n;
    };
    auto* id = dynamic_cast<wxChoice*>(frame->GetBbBar()->FindWindow(IDC_BB_ID));
    ASSERT_TRUE(id);
    EXPECT_GE(id->GetCount(), 1u);
    EXPECT_EQ(id->GetSelection(), 0);
    m_sims[0]->clearLog();
    MenuCommand(ID_WINDOW_BB_CONTROL);   // shown: read at once
    EXPECT_TRUE(frame->GetBbBar()->IsShown());
    EXPECT_EQ(calCount(), 1);
    EXPECT_EQ(bbLines(), 1);
    MenuCommand(ID_WINDOW_BB_CONTROL);   // hidden: nothing sent
    EXPECT_FALSE(frame->GetBbBar()->IsShown());
    EXPECT_EQ(calCount(), 1);

    // The simulated recorder's blocks match no list item: a mode click sends nothing and
    // the log says why.
    auto noSelection = [&] {
        const auto lines = LogLines(frame);
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("BB Info: no selection") != std::string::npos; });
    };
    auto* plus = dynamic_cast<wxRadioButton*>(frame->GetBbBar()->FindWindow(IDC_BB_PLUS));
    ASSERT_TRUE(plus);
    plus->SetValue(true);
    wxCommandEvent clicked(wxEVT_RADIOBUTTON, IDC_BB_PLUS);
    clicked.SetEventObject(plus);
    plus->GetEventHandler()->ProcessEvent(clicked);
    EXPECT_EQ(calCount(), 1);
    EXPECT_EQ(noSelection(), 1);
    // With every list chosen it sets and reads back.
    for (int i = 0; i < 4; ++i)
        dynamic_cast<wxChoice*>(frame->GetBbBar()->FindWindow(IDC_BB_BLK1 + i))->SetSelection(0);
    frame->SetBbInfo();
    const auto lines = LogLines(frame);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Set BB Info : 1 3333 +") != std::string::npos; }));
    EXPECT_EQ(calCount(), 3);   // set, then read back

    // A block list without a choice: nothing is sent.
    auto* blk2 = dynamic_cast<wxChoice*>(frame->GetBbBar()->FindWindow(IDC_BB_BLK1 + 1));
    ASSERT_TRUE(blk2);
    blk2->SetSelection(wxNOT_FOUND);
    frame->SetBbInfo();
    EXPECT_EQ(calCount(), 3);
    EXPECT_EQ(noSelection(), 2);
    // No slot: nothing is sent either way.
    id->Clear();
    frame->ReadBbInfo();
    frame->SetBbInfo();
    EXPECT_EQ(calCount(), 3);
}

TEST_F(MonitorFrameTest, PlainListSortsChecksByChannelAndPropagatesOverSelectedRows)
{
    ASSERT_TRUE(Connect({"127.0.0.147"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    CMoniListViewBase* list = frame->GetListView();
    CMoniDigitGrid* grid = list->GetGrid();
    const int n = list->RowCount();
    ASSERT_GE(n, 6);
    // Rows 1 and 3 unchecked through their channels; the list follows hint 3.
    list->RowChannel(1)->GRP = 0;
    list->RowChannel(3)->GRP = 0;
    m_doc->SendHint(HINT_CHANNEL_DISPLAY);
    EXPECT_FALSE(grid->GetCheck(1));
    EXPECT_TRUE(grid->GetCheck(0));

    // Ctrl+click on Name: checked first, then plain channel order.
    list->OnHeaderCtrlClick(0);
    EXPECT_TRUE(grid->GetCheck(0));
    EXPECT_FALSE(grid->GetCheck(n - 1));
    EXPECT_FALSE(grid->GetCheck(n - 2));
    for (int r = 0; r < n; ++r) EXPECT_EQ(grid->GetCellValue(r, 0), ToWx(list->RowChannel(r)->GetChName())) << r;
    // A toggle after sorting changes the channel of that row, found by the row table.
    CChCnd* last = list->RowChannel(n - 1);
    grid->ClearSelection();
    ClickNameBox(grid, n - 1);
    EXPECT_EQ(last->GRP, 1);
    EXPECT_TRUE(grid->GetCheck(n - 1));
    list->OnHeaderCtrlClick(0);
    for (int r = 1; r < n; ++r)
        EXPECT_LT(list->RowChannel(r - 1)->GetDispChNo(), list->RowChannel(r)->GetDispChNo()) << r;

    // Three selected rows: unchecking one unchecks all three; the chart drops them.
    CMoniChartView* chart = frame->GetChartView();
    const std::size_t shownBefore = chart->ShownPanels().size();
    for (int r = 0; r < n; ++r) {
        list->RowChannel(r)->GRP = 1;
    }
    m_doc->SendHint(HINT_CHANNEL_DISPLAY);
    const std::size_t all = chart->ShownPanels().size();
    EXPECT_GE(all, shownBefore);
    grid->SelectRow(1);
    grid->SelectRow(2, true);
    grid->SelectRow(4, true);
    list->ToggleCheck(2);
    for (int r : {1, 2, 4}) {
        EXPECT_FALSE(grid->GetCheck(r)) << r;
        EXPECT_EQ(list->RowChannel(r)->GRP, 0) << r;
    }
    EXPECT_TRUE(grid->GetCheck(3));
    EXPECT_EQ(chart->ShownPanels().size(), all - 3);
}

// The mouse on a Name cell of either list, through the grid's own handling: on the box it
// toggles the channel's monitor flag (the trace's visible flag in the common list), on the
// name it only selects the row.
TEST_F(MonitorFrameTest, NameBoxClicksOnBothListsToggleTheirChannels)
{
    ASSERT_TRUE(Connect({"127.0.0.152"}));
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        CMoniChartFrame* frame = OpenMonitor(kind);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->GetKind(), kind);
        CMoniListViewBase* list = frame->GetListView();
        CMoniDigitGrid* grid = list->GetGrid();
        ASSERT_GE(list->RowCount(), 2);
        auto* common = dynamic_cast<CMoniCommonDigitListView*>(list);
        auto shown = [&](int row) {
            if (!common)
                return list->RowChannel(row)->GRP != 0;
            return common->GetChart()->GetTraces()[static_cast<std::size_t>(row)]->GetVisible() != 0;
        };
        ASSERT_TRUE(shown(0));
        ClickNameBox(grid, 0);
        EXPECT_FALSE(shown(0));
        EXPECT_FALSE(grid->GetCheck(0));
        EXPECT_TRUE(shown(1));
        ClickNameBox(grid, 0);
        EXPECT_TRUE(shown(0));
        EXPECT_TRUE(grid->GetCheck(0));
        // On the name, right of the box: the row is selected, the check stays.
        const wxRect cell = grid->CellToRect(1, 0);
        guitest::ClickGridAt(grid, wxPoint(cell.GetRight() - 4, cell.y + cell.height / 2));
        EXPECT_TRUE(shown(1));
        EXPECT_TRUE(grid->GetCheck(1));
        EXPECT_EQ(grid->GetGridCursorRow(), 1);
    }
}

// The common list's context menu: Copy while the list has rows, Paste while the clipboard
// holds text; the menu asks the grid, as the popup does.
TEST_F(MonitorFrameTest, CommonListContextMenuCopyAndPasteAreOffered)
{
    ASSERT_TRUE(Connect({"127.0.0.153"}));
    CMoniChartFrame* frame = OpenMonitor(1);
    ASSERT_TRUE(frame);
    CMoniDigitGrid* grid = frame->GetListView()->GetGrid();
    auto offered = [&](int id) {
        wxMenu menu;
        menu.Append(wxID_COPY, "&Copy\tCtrl+C");
        menu.Append(wxID_PASTE, "&Paste\tCtrl+V");
        menu.UpdateUI(grid->GetEventHandler());
        return menu.IsEnabled(id);
    };
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("3"));
    wxTheClipboard->Close();
    EXPECT_TRUE(offered(wxID_COPY));
    EXPECT_TRUE(offered(wxID_PASTE));
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
    EXPECT_TRUE(offered(wxID_COPY));
    EXPECT_FALSE(offered(wxID_PASTE));
}

// The 16 Chart Slot buttons carry their names as tool tip and status text.
TEST_F(MonitorFrameTest, ChartSlotButtonsHaveTipsAndPrompts)
{
    ASSERT_TRUE(Connect({"127.0.0.154"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    wxToolBar* bar = frame->GetMonitorToolBar();
    for (int i = 0; i < 16; ++i) {
        const wxString name = wxString::Format("Chart Slot%d", i + 1);
        ASSERT_TRUE(bar->FindById(ID_CHART_SLOT1 + i)) << name;
        EXPECT_EQ(bar->GetToolShortHelp(ID_CHART_SLOT1 + i), name);
        EXPECT_EQ(bar->GetToolLongHelp(ID_CHART_SLOT1 + i), name);
    }
}

TEST_F(MonitorFrameTest, ListValuesAndLimitColours)
{
    ASSERT_TRUE(Connect({"127.0.0.148"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    CMoniListViewBase* list = frame->GetListView();
    CMoniDigitGrid* grid = list->GetGrid();
    const int min = list->ColumnOf("MIN"), max = list->ColumnOf("MAX"), value = list->ColumnOf("Value");
    const int n = m_doc->GetTotalChCount(true);
    ASSERT_TRUE(m_doc->AllocMonitorBuffer(100, n, 0.0, 0.01));
    m_doc->SendHint(HINT_COND_CHANGED);
    m_doc->SendHint(HINT_CURRENT_VALUES);
    // No value yet: "-" for MIN and MAX, the formatted current value.
    EXPECT_EQ(grid->GetCellValue(0, min), "-");
    EXPECT_EQ(grid->GetCellValue(0, max), "-");
    EXPECT_EQ(grid->GetCellValue(0, value), ToWx(CDataFormat(1, m_app->Decimal_Digit).Format(0.0)));
    list->RowChannel(0)->MAT[2] = "5";      // upper limit only
    list->RowChannel(1)->MAT[2] = "5";
    list->RowChannel(1)->MAT[3] = "0";      // both
    list->RowChannel(2)->MAT[2] = "abc";    // not a limit
    const int i0 = 0, i1 = 1, i2 = 2;
    m_doc->m_CurValues[i0] = SCurValue{1.0, 5.0, 2.0};
    m_doc->m_CurValues[i1] = SCurValue{1.0, 6.0, 2.0};
    m_doc->m_CurValues[i2] = SCurValue{40000.0, 40000.0, 40000.0};
    m_doc->SendHint(HINT_CURRENT_VALUES);
    EXPECT_EQ(grid->GetCellTextColour(0, max), wxColour(255, 0, 0));
    EXPECT_EQ(grid->GetCellTextColour(1, min), wxColour(255, 0, 0));
    EXPECT_EQ(grid->GetCellTextColour(2, max), grid->GetDefaultCellTextColour());
    EXPECT_EQ(grid->GetCellValue(2, min), ToWx(CDataFormat(1, m_app->Decimal_Digit).Format(40000.0)));
    m_doc->m_CurValues[i0] = SCurValue{1.0, 4.9, 2.0};
    m_doc->SendHint(HINT_CURRENT_VALUES);
    EXPECT_EQ(grid->GetCellTextColour(0, max), wxColour(0, 255, 0));
    // A table shorter than the rows (sized at arming): the extra rows show "-".
    m_doc->m_CurValues.resize(1);
    m_doc->SendHint(HINT_CURRENT_VALUES);
    EXPECT_EQ(grid->GetCellValue(2, value), "-");
}

TEST_F(MonitorFrameTest, CommonListEditsPasteAndHeaderActions)
{
    ASSERT_TRUE(Connect({"127.0.0.149"}));
    CMoniChartFrame* frame = OpenMonitor(1);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetKind(), 1);
    auto* list = dynamic_cast<CMoniCommonDigitListView*>(frame->GetListView());
    ASSERT_TRUE(list);
    ICommonChart* chart = list->GetChart();
    ASSERT_TRUE(chart);
    ASSERT_EQ(list->RowCount(), m_doc->GetTotalChCount(true));
    using L = CMoniCommonDigitListView;
    CMoniDigitGrid* grid = list->GetGrid();
    CChCnd* ch0 = list->RowChannel(0);
    ch0->GRID2 = 3;
    ch0->GRID1 = 1.0;
    list->Fill();

    struct Case {
        int col;
        const char* text;
        bool applied;
        const char* shown;
    } cases[] = {
        {L::ColGridNo, "64", false, "3"},  {L::ColGridNo, "abc", false, "3"}, {L::ColGridNo, "65537", false, "3"},
        {L::ColGridNo, "-1", false, "3"},  {L::ColGridNo, "12", true, "12"},  {L::ColDiv, "0", false, "1.000"},
        {L::ColDiv, "-1", false, "1.000"}, {L::ColDiv, "1e400", false, "1.000"}, {L::ColDiv, "0.5", true, "0.500"},
        {L::ColZeroP, "x", false, "0.000"}, {L::ColZeroP, "1.5", true, "1.500"}, {L::ColValue, "7", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list->ApplyCellText(0, c.col, c.text), c.applied) << c.text;
        if (c.shown) {
            EXPECT_EQ(grid->GetCellValue(0, c.col), c.shown) << c.text;
        }
    }
    EXPECT_EQ(ch0->GRID2, 12);
    EXPECT_DOUBLE_EQ(ch0->GRID1, 0.5);
    EXPECT_DOUBLE_EQ(ch0->GRID4, 1.5);
    EXPECT_EQ(ch0->GRP, 1);

    // An edit through the grid's own editor event: refused text comes back as the old value.
    grid->SetCellValue(1, L::ColGridNo, "99");
    wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 1, L::ColGridNo);
    grid->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(grid->GetCellValue(1, L::ColGridNo), ToWx(GridNoText(list->RowChannel(1)->GRID2)));

    // Paste goes through the same checks; read-only columns refuse.
    grid->SetGridCursor(0, L::ColGridNo);
    EXPECT_EQ(list->PasteText("5\t2\t-1\r\n64\tabc\t2.5\r\n"), 4);
    EXPECT_EQ(ch0->GRID2, 5);
    EXPECT_DOUBLE_EQ(ch0->GRID1, 2.0);
    EXPECT_DOUBLE_EQ(ch0->GRID4, -1.0);
    CChCnd* ch1 = list->RowChannel(1);
    EXPECT_DOUBLE_EQ(ch1->GRID4, 2.5);
    EXPECT_EQ(grid->GetCellValue(1, L::ColGridNo), ToWx(GridNoText(ch1->GRID2)));
    grid->SetGridCursor(0, L::ColValue);
    EXPECT_EQ(list->PasteText("9\t9"), 0);
    grid->SetGridCursor(0, L::ColGridNo);
    EXPECT_EQ(list->CopyText(), "5\r\n");

    // Ctrl+GridNo renumbers in row order; hint 9 shows grid numbers set elsewhere.
    list->OnHeaderCtrlClick(L::ColGridNo);
    for (int r = 0; r < list->RowCount(); ++r) EXPECT_EQ(list->RowChannel(r)->GRID2, r);
    list->RowChannel(2)->GRID2 = 20;
    m_doc->SendHint(HINT_WAVE_CHANNEL_CHANGED);
    EXPECT_EQ(grid->GetCellValue(2, L::ColGridNo), "20");

    // Ctrl+MIN resets the ring's running table only.
    ASSERT_TRUE(m_doc->AllocMonitorBuffer(10, list->RowCount(), 0.0, 0.1));
    std::vector<SMinMax> row(static_cast<std::size_t>(list->RowCount()), SMinMax{-1, 1});
    m_doc->m_pMonitorBuf->Add(row.data(), list->RowCount());
    EXPECT_DOUBLE_EQ(m_doc->m_pMonitorBuf->GetRunning()[0].max, 1.0);
    list->OnHeaderCtrlClick(L::ColMin);
    EXPECT_GT(m_doc->m_pMonitorBuf->GetRunning()[0].min, m_doc->m_pMonitorBuf->GetRunning()[0].max);
    EXPECT_EQ(m_doc->m_pMonitorBuf->GetCount(), 1);

    // COLOR: a click opens the colour dialog (Cancel keeps the colour); a chosen colour
    // becomes the channel's colour and the swatch.
    guitest::ExpectDialog([](wxDialog* d) { return dynamic_cast<wxColourDialog*>(d) ? wxID_CANCEL : wxID_NONE; });
    const std::uint32_t before = ch0->GRID3;
    wxGridEvent click(grid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, grid, 0, L::ColColour, 5, 5);
    grid->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_EQ(ch0->GRID3, before);
    EXPECT_TRUE(list->SetRowColour(0, wxColour(10, 20, 30)));
    EXPECT_EQ(ch0->GRID3, RefFromColour(wxColour(10, 20, 30)));
    EXPECT_EQ(grid->GetSwatch(0), ch0->GRID3);
    EXPECT_FALSE(list->SetRowColour(0, wxColour(10, 20, 30)));
}

TEST_F(MonitorFrameTest, ChartMouseZoomDigitBoxesAndScaleCommands)
{
    ASSERT_TRUE(Connect({"127.0.0.150"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    FeedSyntheticRing(300);
    CMoniChartView* chart = frame->GetChartView();
    CChartCanvas* canvas = chart->GetCanvas();
    canvas->RenderNow();
    CGrpChInfo* p = chart->ShownPanels().front();
    CChCnd* ch = p->GetChannel(chart->PanelData());
    ch->SEPCHART = ch->SEPCHART_SCALE = CScale(-10, 10, 2, 1);
    auto mouse = [&](wxEventType type, const GrpRect& r, bool shift = false) {
        wxMouseEvent ev(type);
        ev.m_x = (r.left + r.right) / 2;
        ev.m_y = (r.top + r.bottom) / 2 + 5;
        ev.SetShiftDown(shift);
        ev.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(ev);
    };
    GrpRect plot = p->GetPlotRect();
    plot.bottom = p->GetDigitBox().top - 1;   // away from the digit box
    plot.top = p->GetTitleBox().bottom + 1;
    mouse(wxEVT_LEFT_DCLICK, plot);
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 5.0);
    mouse(wxEVT_LEFT_DCLICK, plot);
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 2.0);
    mouse(wxEVT_RIGHT_DCLICK, plot);
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 5.0);
    mouse(wxEVT_LEFT_DCLICK, plot, true);   // Shift: up by 10 %
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Min, -4.0);
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 6.0);
    EXPECT_EQ(p->GetTitle(), p->GetName() + "," + ch->GetRangeText() + ",(" + CDataFormat(1, 3).Format(-4.0) + "," +
                                 CDataFormat(1, 3).Format(6.0) + ")" + ch->GetPhyUnit());

    // The digit box: a double-click switches it on; a right click cycles every layout.
    ch->DIGIT = 0;
    mouse(wxEVT_LEFT_DCLICK, p->GetDigitBox());
    EXPECT_EQ(ch->DIGIT, 1);
    EXPECT_EQ(p->GetLayout(), 3);
    mouse(wxEVT_RIGHT_DOWN, p->GetDigitBox());
    for (CGrpChInfo* q : chart->ShownPanels()) EXPECT_EQ(q->GetLayout(), 1);
    mouse(wxEVT_RIGHT_DOWN, p->GetDigitBox());
    EXPECT_EQ(p->GetLayout(), 2);

    // Offset twice across a condition change restores every scale; hint 1 resets zooms.
    MenuCommand(ID_OFFSET);
    EXPECT_TRUE(chart->IsOffsetOn());
    m_doc->SendHint(HINT_COND_CHANGED);
    EXPECT_FALSE(chart->IsOffsetOn());
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 10.0);
    MenuCommand(ID_OFFSET);
    MenuCommand(ID_OFFSET);
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Min, -10.0);
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 10.0);
    // AutoScale over the ring, Reset Scale back to the configured scale.
    EXPECT_TRUE(frame->FrameCommandUi(ID_AUTOSCALE).enabled);
    MenuCommand(ID_AUTOSCALE);
    EXPECT_LT(ch->SEPCHART.m_Max, 10.0);
    MenuCommand(ID_RESET_SCALE);
    EXPECT_DOUBLE_EQ(ch->SEPCHART.m_Max, 10.0);
    // Digit Type and Wave Type.
    MenuCommand(ID_DIGIT_TYPE);
    EXPECT_EQ(chart->GetDisplayMode(), 1);
    EXPECT_FALSE(frame->FrameCommandUi(ID_OFFSET).enabled);
    EXPECT_TRUE(frame->FrameCommandUi(ID_DIGIT_TYPE).checked);
    canvas->RenderNow(true);
    SaveArtifact(canvas->CopyBuffer(), "MonitorFrame-digits.png");
    MenuCommand(ID_WAVE_TYPE);
    EXPECT_EQ(chart->GetDisplayMode(), 0);
    // A new time axis (arming) and a chart width change.
    AddRows(900);
    EXPECT_GT(chart->GetTimeAxis().m_Min, 0.0);
    const double start = chart->GetTimeAxis().m_Min;
    m_doc->SendHint(HINT_CHART_WIDTH);
    EXPECT_DOUBLE_EQ(chart->GetTimeAxis().m_Min, start);
    m_doc->SendHint(HINT_RESET_TIME_AXIS);
    EXPECT_DOUBLE_EQ(chart->GetTimeAxis().m_Min, 0.0);
}

TEST_F(MonitorFrameTest, ControlPanelPositionSwitchAndStoredDisplayMode)
{
    // The program's profile is the process-wide one.
    wxConfigBase* const saved = wxConfigBase::Set(m_config.get());
    struct SRestore {
        wxConfigBase* config;
        ~SRestore() { wxConfigBase::Set(config); }
    } restore{saved};
    m_config->Write("/CMoniChartFrame/PopUpBar_X", 99999L);
    m_config->Write("/CMoniChartFrame/PopUpBar_Y", 100L);
    m_config->Write("/MoniChartView_Section/Only_Digit", 7L);
    ASSERT_TRUE(Connect({"127.0.0.151"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetChartView()->GetDisplayMode(), 0);   // 7 is not a mode
    wxMiniFrame* panel = frame->GetControlPanel();
    ASSERT_TRUE(panel);
    const wxSize screen = wxGetDisplaySize();
    // No place of the user's: the panel lies in the chart's corner, over no list.
    ExpectControlPanelOverNoList(frame);
    ExpectControlPanelLaidOut(panel);
    EXPECT_TRUE(frame->FrameCommandUi(ID_WINDOW_REMOTE_PANEL).checked);
    MenuCommand(ID_WINDOW_REMOTE_PANEL);
    EXPECT_FALSE(frame->IsControlPanelWanted());
    EXPECT_FALSE(panel->IsShown());
    MenuCommand(ID_WINDOW_REMOTE_PANEL);
    EXPECT_TRUE(panel->IsShown());
    // SWITCH goes to the condition frame.
    MenuCommand(ID_WINDOW_SWITCH);
    guitest::ProcessEvents();
    auto* parent = m_app->GetMainFrame();
    EXPECT_EQ(parent->GetActiveChild(), m_doc->GetConditionFrame());
    // Closing the frame stores the display mode; the panel's place of the program's
    // choosing is not stored (the user's drag: pointer_ControlPanel.cpp).
    frame->GetChartView()->SetDisplayMode(1);
    frame->Close();
    guitest::ProcessEvents();
    wxTheApp->ProcessIdle();
    guitest::ProcessEvents();
    EXPECT_EQ(m_doc->FindMonitorFrame(), nullptr);
    long x = 0, y = 0, mode = 0;
    EXPECT_TRUE(m_config->Read("/CMoniChartFrame/PopUpBar_X", &x));
    EXPECT_TRUE(m_config->Read("/CMoniChartFrame/PopUpBar_Y", &y));
    EXPECT_EQ(x, 99999);
    EXPECT_EQ(y, 100);
    EXPECT_TRUE(m_config->Read("/MoniChartView_Section/Only_Digit", &mode));
    EXPECT_EQ(mode, 1);
    // Opened again with a place of the user's stored: the panel there, digits only.
    m_config->Write("/CMoniChartFrame/PopUpBar_X", 300L);
    m_config->Write("/CMoniChartFrame/PopUpBar_Y", 200L);
    frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetControlPanel()->GetPosition(), wxPoint(300, 200));
    ExpectControlPanelLaidOut(frame->GetControlPanel());
    // A stored place that leaves part of the panel off the display, or lies over the main
    // window's menu bar, is not taken: the panel opens over no list, and the stored place
    // stays as it was.
    const wxRect menus = m_app->GetMainFrame()->GetMenuBar()->GetScreenRect();
    const wxPoint notTaken[] = {{screen.x - 5, screen.y - 5}, {screen.x - 50, 300}, {0, 0}, {menus.x + 200, menus.y}};
    auto closeFrame = [&] {
        frame->Close();
        guitest::ProcessEvents();
        wxTheApp->ProcessIdle();
        guitest::ProcessEvents();
    };
    auto expectStored = [&](const wxPoint& place) {
        EXPECT_TRUE(m_config->Read("/CMoniChartFrame/PopUpBar_X", &x));
        EXPECT_TRUE(m_config->Read("/CMoniChartFrame/PopUpBar_Y", &y));
        EXPECT_EQ(wxPoint(static_cast<int>(x), static_cast<int>(y)), place);
    };
    closeFrame();
    expectStored(wxPoint(300, 200));   // not moved since it opened there
    for (const wxPoint& place : notTaken) {
        m_config->Write("/CMoniChartFrame/PopUpBar_X", static_cast<long>(place.x));
        m_config->Write("/CMoniChartFrame/PopUpBar_Y", static_cast<long>(place.y));
        frame = OpenMonitor(0);
        ASSERT_TRUE(frame);
        panel = frame->GetControlPanel();
        ASSERT_TRUE(panel);
        ExpectControlPanelLaidOut(panel);
        ExpectControlPanelOverNoList(frame);
        EXPECT_FALSE(panel->GetScreenRect().Intersects(menus)) << place.x << "," << place.y;
        EXPECT_EQ(frame->GetChartView()->GetDisplayMode(), 1);
        closeFrame();
        expectStored(place);
    }
}

// The Name cells' check box comes from one drawing per size, state and background: the
// same pixels as the theme's own drawing, and drawn once.
TEST(DigitGrid, NameCheckBoxIsTheThemesImageDrawnOnce)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid");
    auto* grid = new CMoniDigitGrid(frame, wxID_ANY);
    grid->CreateGrid(2, 1);
    frame->Show();
    guitest::ProcessEvents();
    CCheckNameRenderer renderer;
    const wxSize size(16, 16);
    wxImage images[2];
    for (const wxColour& background : {*wxWHITE, grid->GetSelectionBackground()}) {
        for (bool checked : {false, true}) {
            const wxBitmap& cached = renderer.CheckBoxImage(*grid, size, checked, background);
            EXPECT_EQ(&renderer.CheckBoxImage(*grid, size, checked, background), &cached);
            wxBitmap direct(size.x, size.y, 24);
            {
                wxMemoryDC mem(direct);
                mem.SetBackground(wxBrush(background));
                mem.Clear();
                wxRendererNative::Get().DrawCheckBox(grid, mem, wxRect(size), checked ? static_cast<int>(wxCONTROL_CHECKED) : 0);
            }
            const wxImage a = cached.ConvertToImage(), b = direct.ConvertToImage();
            ASSERT_EQ(a.GetSize(), b.GetSize());
            EXPECT_EQ(0, std::memcmp(a.GetData(), b.GetData(), static_cast<std::size_t>(size.x * size.y * 3)))
                << (checked ? "checked" : "unchecked");
            images[checked ? 1 : 0] = a;
        }
        EXPECT_NE(0, std::memcmp(images[0].GetData(), images[1].GetData(), static_cast<std::size_t>(size.x * size.y * 3)));
    }
    // The name is centred in the cell's height like the other columns' texts.
    grid->SetCellValue(0, 0, "(M)1-1");
    wxGridCellAttr* attr = grid->GetOrCreateCellAttr(0, 0);
    attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
    attr->SetTextColour(*wxBLACK);
    attr->SetBackgroundColour(*wxWHITE);
    const wxRect cell(0, 0, 160, 40);
    wxBitmap picture(cell.width, cell.height, 24);
    {
        wxMemoryDC mem(picture);
        renderer.Draw(*grid, *attr, mem, cell, 0, 0, false);
    }
    attr->DecRef();
    const wxImage image = picture.ConvertToImage();
    const int textLeft = CMoniDigitGrid::CheckBoxRect(cell).GetRight() + 4;
    int top = cell.height, bottom = -1;
    for (int y = 0; y < cell.height; ++y)
        for (int x = textLeft; x < cell.width; ++x)
            if (image.GetRed(x, y) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, top) << "no text drawn";
    EXPECT_NEAR((top + bottom) / 2.0, cell.height / 2.0, 2.5);
    frame->Destroy();
    guitest::ProcessEvents();
}
