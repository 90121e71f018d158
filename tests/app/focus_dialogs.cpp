// Dialogs that take typed text, with real key presses through the X server: the keys go
// where the dialog put the focus.
#include "AppShellFixture.h"

#include "app/CMarkMemoDlg.h"

#include <wx/textctrl.h>
#include <wx/uiaction.h>

// Mark Memo opens with the focus in the memo: typed text lands there and Enter is OK.
TEST_F(AppShellTest, MarkMemoTakesTheTypedMemoAndEnter)
{
    FocusFrame();
    CMarkMemoDlg dlg(m_app->GetMainFrame(), "T_00007.dat", 12);
    bool focused = false;
    guitest::ExpectDialog(
        [&](wxDialog*) {
            wxTheApp->CallAfter([&] {
                wxTextCtrl* memo = dlg.GetMemoCtrl();
                focused = PumpUntil([&] { return wxWindow::FindFocus() == memo; }, 3000);
                wxUIActionSimulator sim;
                sim.Text("valve open");
                PumpUntil([&] { return memo->GetValue() == "valve open"; }, 3000);
                sim.Char(WXK_RETURN);
                // A dialog that did not end on Enter is ended here, so the test goes on.
                if (!PumpUntil([&] { return !dlg.IsModal(); }, 3000) && dlg.IsModal())
                    dlg.EndModal(wxID_ABORT);
            });
            return wxID_NONE;
        },
        "Mark Memo");
    const int rc = dlg.ShowModal();
    EXPECT_TRUE(focused) << "the focus is not in the memo";
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(dlg.m_strMemo, "valve open");
}
