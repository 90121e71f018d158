// The monitor frame's Control Panel on a desktop with a window manager, for the common
// waveform view and the per-channel charts: without a place of the user's it opens over
// no list; a place the user drags it to with the pointer is where it opens next time.
#include "MonitorFrameFixture.h"

#include "tests/support/gui/OwnDesktop.h"
#include "tests/support/gui/RealPointer.h"

#include <wx/config.h>
#include <wx/minifram.h>

class PointerControlPanelTest : public MonitorFrameTest, public ::testing::WithParamInterface<int> {};

TEST_P(PointerControlPanelTest, OpensOverNoListAndWhereTheUserPutIt)
{
    wxConfigBase* const saved = wxConfigBase::Set(m_config.get());
    struct SRestore {
        wxConfigBase* config;
        ~SRestore() { wxConfigBase::Set(config); }
    } restore{saved};
    ASSERT_TRUE(Connect({"127.0.0.152"}));
    CMoniChartFrame* frame = OpenMonitor(GetParam());
    ASSERT_TRUE(frame);
    wxMiniFrame* panel = frame->GetControlPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(guitest::PumpUntil([&] { return panel->IsShownOnScreen(); }));
    ExpectControlPanelOverNoList(frame);
    // A place of the program's choosing is not kept: opened again, it chooses again.
    auto reopen = [&] {
        frame->Close();
        guitest::ProcessEvents();
        wxTheApp->ProcessIdle();
        guitest::ProcessEvents();
        ASSERT_EQ(m_doc->FindMonitorFrame(), nullptr);
        frame = OpenMonitor(GetParam());
        ASSERT_TRUE(frame);
        panel = frame->GetControlPanel();
        ASSERT_TRUE(guitest::PumpUntil([&] { return panel->IsShownOnScreen(); }));
        guitest::PumpFor(300);
    };
    reopen();
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(m_config->HasEntry("/CMoniChartFrame/PopUpBar_X"));
    ExpectControlPanelOverNoList(frame);

    // The user drags it by its caption to the chart's left part.
    guitest::CRealPointer pointer;
    const wxRect r = panel->GetScreenRect();
    const wxPoint grip(r.x + r.width / 2, r.y + 6);
    const wxPoint to = frame->GetOuterSplitter()->GetWindow1()->GetScreenRect().GetPosition() + wxPoint(200, 150);
    pointer.Drag(grip, to + wxPoint(r.width / 2, 6), 10);
    ASSERT_TRUE(guitest::PumpUntil([&] { return panel->GetScreenPosition() != r.GetPosition(); }))
        << "the panel did not move with the pointer";
    guitest::PumpFor(300);
    const wxPoint placed = panel->GetScreenPosition();
    reopen();
    if (HasFatalFailure())
        return;
    EXPECT_LE(std::abs(panel->GetScreenPosition().x - placed.x), 2) << panel->GetScreenPosition().x << " " << placed.x;
    EXPECT_LE(std::abs(panel->GetScreenPosition().y - placed.y), 2) << panel->GetScreenPosition().y << " " << placed.y;
}

INSTANTIATE_TEST_SUITE_P(Charts, PointerControlPanelTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? std::string("CommonView") : std::string("ChannelCharts");
                         });
