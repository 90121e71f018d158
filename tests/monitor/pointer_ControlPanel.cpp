// The monitor frame's Control Panel on a desktop with a window manager, for the common
// waveform view and the per-channel charts: without a place of the user's it opens over
// no list and clear of the main window's menu bar, also after the window manager moved it
// and after the program started again; a place the user drags it to with the pointer is
// where it opens next time and after a restart; a stored place over the menu bar is not
// taken.
#include "MonitorFrameFixture.h"

#include "tests/support/gui/OwnDesktop.h"
#include "tests/support/gui/RealPointer.h"

#include <wx/config.h>
#include <wx/menu.h>
#include <wx/minifram.h>

class PointerControlPanelTest : public MonitorFrameTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        MonitorFrameTest::SetUp();
        // The program's profile is the process-wide one.
        m_savedConfig = wxConfigBase::Set(m_config.get());
    }
    void TearDown() override
    {
        MonitorFrameTest::TearDown();
        wxConfigBase::Set(m_savedConfig);
    }

    // The monitor frame opened (again), its Control Panel on the screen.
    CMoniChartFrame* Open()
    {
        CMoniChartFrame* frame = OpenMonitor(GetParam());
        if (!frame || !guitest::PumpUntil([&] { return frame->GetControlPanel()->IsShownOnScreen(); }))
            return nullptr;
        guitest::PumpFor(300);
        return frame;
    }
    void Close(CMoniChartFrame* frame)
    {
        frame->Close();
        guitest::ProcessEvents();
        wxTheApp->ProcessIdle();
        guitest::ProcessEvents();
        EXPECT_EQ(m_doc->FindMonitorFrame(), nullptr);
    }
    // The program ended with its profile written and started again, connected again.
    bool Restart()
    {
        m_doc = nullptr;   // closed with the program
        RestartProgram();
        return ConnectRunning({kAddress}) != nullptr;
    }
    wxPoint Stored() const
    {
        long x = -1, y = -1;
        if (!m_config->Read("/CMoniChartFrame/PopUpBar_X", &x) || !m_config->Read("/CMoniChartFrame/PopUpBar_Y", &y))
            return wxDefaultPosition;
        return wxPoint(static_cast<int>(x), static_cast<int>(y));
    }
    static void ExpectNear(const wxPoint& at, const wxPoint& expected)
    {
        EXPECT_LE(std::abs(at.x - expected.x), 2) << at.x << " " << expected.x;
        EXPECT_LE(std::abs(at.y - expected.y), 2) << at.y << " " << expected.y;
    }

    static constexpr const char* kAddress = "127.0.0.152";
    wxConfigBase* m_savedConfig = nullptr;
};

TEST_P(PointerControlPanelTest, OpensOverNoListAndWhereTheUserPutIt)
{
    ASSERT_TRUE(Connect({kAddress}));
    CMoniChartFrame* frame = Open();
    ASSERT_TRUE(frame);
    wxMiniFrame* panel = frame->GetControlPanel();
    ExpectControlPanelOverNoList(frame);
    ExpectControlPanelClearOfMenus(frame);

    // The window manager moves it over the menu bar, as its placement of a window it maps
    // may: not the user's place, the panel goes back over no list.
    int moves = 0;
    panel->Bind(wxEVT_MOVE, [&](wxMoveEvent& e) {
        ++moves;
        e.Skip();
    });
    const int movesBefore = moves;
    ASSERT_TRUE(guitest::MoveByWindowManager(panel, 0, 0));
    ASSERT_TRUE(guitest::PumpUntil([&] { return moves != movesBefore; })) << "the window manager did not move it";
    guitest::PumpFor(300);
    ExpectControlPanelOverNoList(frame);
    ExpectControlPanelClearOfMenus(frame);

    // A place of the program's or the window manager's choosing is not kept: opened
    // again, in this run and after a restart, it chooses again.
    Close(frame);
    EXPECT_EQ(Stored(), wxDefaultPosition);
    const auto opensWhereItChooses = [&] {
        frame = Open();
        ASSERT_TRUE(frame);
        ExpectControlPanelOverNoList(frame);
        ExpectControlPanelClearOfMenus(frame);
        Close(frame);
        EXPECT_EQ(Stored(), wxDefaultPosition);
    };
    opensWhereItChooses();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Restart());
    EXPECT_EQ(Stored(), wxDefaultPosition);
    opensWhereItChooses();
    ASSERT_FALSE(HasFatalFailure());

    // The user drags it by its caption to the chart's left part: that place is kept, also
    // after a restart.
    frame = Open();
    ASSERT_TRUE(frame);
    panel = frame->GetControlPanel();
    guitest::CRealPointer pointer;
    const wxRect r = panel->GetScreenRect();
    const wxPoint grip(r.x + r.width / 2, r.y + 6);
    const wxPoint to = frame->GetOuterSplitter()->GetWindow1()->GetScreenRect().GetPosition() + wxPoint(200, 150);
    pointer.Drag(grip, to + wxPoint(r.width / 2, 6), 10);
    ASSERT_TRUE(guitest::PumpUntil([&] { return panel->GetScreenPosition() != r.GetPosition(); }))
        << "the panel did not move with the pointer";
    guitest::PumpFor(300);
    const wxPoint placed = panel->GetPosition();
    Close(frame);
    ExpectNear(Stored(), placed);
    frame = Open();
    ASSERT_TRUE(frame);
    ExpectNear(frame->GetControlPanel()->GetPosition(), placed);
    Close(frame);
    ASSERT_TRUE(Restart());
    frame = Open();
    ASSERT_TRUE(frame);
    ExpectNear(frame->GetControlPanel()->GetPosition(), placed);
    Close(frame);
    ExpectNear(Stored(), placed);

    // A stored place over the menu bar (what earlier versions stored) is not taken, and
    // nothing else is stored for it.
    const wxRect menus = m_app->GetMainFrame()->GetMenuBar()->GetScreenRect();
    for (const wxPoint& over : {wxPoint(0, 0), wxPoint(menus.x + 100, menus.y + menus.height / 2)}) {
        m_config->Write("/CMoniChartFrame/PopUpBar_X", static_cast<long>(over.x));
        m_config->Write("/CMoniChartFrame/PopUpBar_Y", static_cast<long>(over.y));
        frame = Open();
        ASSERT_TRUE(frame);
        ExpectControlPanelOverNoList(frame);
        ExpectControlPanelClearOfMenus(frame);
        Close(frame);
        EXPECT_EQ(Stored(), over);
    }
}

INSTANTIATE_TEST_SUITE_P(Charts, PointerControlPanelTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? std::string("CommonView") : std::string("ChannelCharts");
                         });
