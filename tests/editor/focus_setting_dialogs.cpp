// A refused field of a setting dialog gets the keyboard focus back, with its text selected.
#include "SettingDialogsFixture.h"

#include "editor/CChannelDialogs.h"
#include "editor/CFVAmpSetDlg.h"

#include <wx/dynlib.h>

using namespace setdlgtest;

namespace {

// Without a window manager nobody gives a window the X input focus: GTK is asked to
// present it, which then sets the focus itself.
void Present(wxWindow* w)
{
    wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    if (gtk.IsLoaded())
        if (auto present = reinterpret_cast<void (*)(void*)>(gtk.GetSymbol("gtk_window_present")))
            present(w->GetHandle());
}

} // namespace

TEST_F(SettingDialogsTest, ARefusedFieldGetsTheFocusBack)
{
    CChannelDialogs dialogs;
    condgrid::SFvDialogData data{2, false, 1, 0, 10, 20};
    wxWindow* focused = nullptr;
    wxWindow* fsm = nullptr;
    long from = -1, to = -1;
    Drive<CFVAmpSetDlg>("FV Amp Setting", [&](CFVAmpSetDlg& d) {
        Present(&d);
        PumpUntil([&] { return d.IsActive(); }, 2000);
        d.GetFdvEdit()->SetFocus();
        SetText(&d, CFVAmpSetDlg::IDC_FSM, "101");
        ExpectBox("Please enter an integer between 1 and 100.");
        dlgsupport::Press(&d, wxID_OK);
        PumpUntil([&] { return wxWindow::FindFocus() == d.GetFsmEdit(); }, 2000);
        focused = wxWindow::FindFocus();
        fsm = d.GetFsmEdit();
        d.GetFsmEdit()->GetSelection(&from, &to);
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    EXPECT_FALSE(dialogs.EditFvAmp(m_app->GetMainFrame(), data));
    EXPECT_NE(fsm, nullptr);
    EXPECT_EQ(focused, fsm);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 3);
}
