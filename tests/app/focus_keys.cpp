// Real key presses through the X server reach the main window's commands, F10
// included. Keys go to the window that holds the keyboard focus and rise from it to
// the main window's accelerators; with no document open no window inside the main
// window can hold the focus, so a window in a child frame stands in for a view.
#include "AppShellFixture.h"

#include "app/CChildFrame.h"

#include "app/Menus.h"

#include <wx/aui/tabmdi.h>
#include <wx/uiaction.h>

TEST_F(AppShellTest, RealKeyPressesReachTheirCommands)
{
    CMainFrame* frame = m_app->GetMainFrame();
    FocusFrame();
    auto* child = new CChildFrame(nullptr, nullptr, frame, "Keys", 0);
    auto* view = new wxWindow(child, wxID_ANY);
    child->Show();
    view->SetFocus();
    ASSERT_TRUE(PumpUntil([view] { return wxWindow::FindFocus() == view; }, 2000));

    // A key that is no command reaches the window with the focus.
    int downs = 0;
    auto count = [&](wxKeyEvent& e) {
        ++downs;
        e.Skip();
    };
    view->Bind(wxEVT_KEY_DOWN, count);
    wxUIActionSimulator sim;
    sim.Char(WXK_SHIFT);
    ASSERT_TRUE(PumpUntil([&] { return downs > 0; }, 3000)) << "no key press reached the window with the focus";
    view->Unbind(wxEVT_KEY_DOWN, count);

    CCommandRecorder recorder;
    frame->PushEventHandler(&recorder);
    for (const wxAcceleratorEntry& e : MainAcceleratorEntries()) {
        recorder.ids.clear();
        sim.Char(e.GetKeyCode(), e.GetFlags() & wxACCEL_CTRL ? wxMOD_CONTROL : wxMOD_NONE);
        const bool got = PumpUntil([&] { return !recorder.ids.empty(); }, 3000);
        EXPECT_TRUE(got) << "key " << e.GetKeyCode();
        if (got) {
            EXPECT_EQ(recorder.ids, std::vector<int>{e.GetCommand()}) << "key " << e.GetKeyCode();
        }
    }
    frame->PopEventHandler();
    child->Destroy();
    guitest::ProcessEvents();
}
