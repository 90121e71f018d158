// A refused field of a setting dialog gets the keyboard focus back, with its text selected.
#include "SettingDialogsFixture.h"

#include "editor/CChannelDialogs.h"
#include "editor/CFVAmpSetDlg.h"
#include "editor/CAdvTrgSetDlg.h"
#include "GridTestConds.h"
#include "res/resource.h"

#include <wx/grid.h>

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

// The Logic cell of the advanced trigger lists is a drop-down list; after an entry is
// picked Enter ends the edit and gives the keyboard back to the grid, so that the next
// Enter moves in the grid instead of pressing OK.
TEST_F(SettingDialogsTest, AdvancedTriggerLogicIsAListThatGivesTheKeysBack)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    *doc->m_Conds[0] = std::move(*gridtest::MakeCond({{1, 1, 4}}));
    CRecCnd& cond = *doc->m_Conds[0];
    cond.HDD_LVL_TRG = 1;
    cond.m_AdvStartList.push_back(std::make_unique<CMonitorCh>(1, "Load", -1, 0, 1.5, 0.0, 0, 0));
    cond.m_AdvStartList.push_back(std::make_unique<CMonitorCh>(2, "Speed", -1, 0, 2.5, 0.0, 0, 0));
    doc->SendHint(HINT_COND_CHANGED);
    guitest::ProcessEvents();
    bool stillOpen = false;
    wxWindow* focus = nullptr;
    wxWindow* gridWindow = nullptr;
    bool isList = false;
    bool gridFocused = false;
    Drive<CAdvTrgSetDlg>("Advanced Trigger Setting", [&](CAdvTrgSetDlg& d) {
        Present(&d);
        PumpUntil([&] { return d.IsActive(); }, 2000);
        wxGrid* start = d.GetGrid(CAdvTrgSetDlg::StartList);
        gridWindow = start->GetGridWindow();
        // A double click on the Logic cell of row 0 (mouse events on the grid window).
        const wxRect r = start->CellToRect(0, advtrg::ColLogic);
        const wxPoint at = start->CalcScrolledPosition(r.GetTopLeft() + wxPoint(r.width / 2, r.height / 2));
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP}) {
            wxMouseEvent e(type);
            e.m_x = at.x;
            e.m_y = at.y;
            e.SetEventObject(gridWindow);
            gridWindow->GetEventHandler()->ProcessEvent(e);
        }
        guitest::ProcessEvents();
        if (!start->IsCellEditControlShown())
            start->EnableCellEditControl();   // a display that starts no edit on the double click
        wxGridCellEditor* editor = start->GetCellEditor(0, advtrg::ColLogic);
        auto* list = dynamic_cast<wxChoice*>(editor->GetWindow());
        editor->DecRef();
        isList = list != nullptr;
        if (list) {
            list->SetStringSelection("Data < X ");
            wxCommandEvent picked(wxEVT_CHOICE, list->GetId());
            picked.SetEventObject(list);
            picked.SetInt(list->GetSelection());
            list->GetEventHandler()->ProcessEvent(picked);
            guitest::ProcessEvents();
            // Enter ends the edit; the list had the keyboard, the dialog stays.
            wxKeyEvent enter(wxEVT_KEY_DOWN);
            enter.m_keyCode = WXK_RETURN;
            enter.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(enter);
        }
        PumpUntil([&] { return !start->IsCellEditControlEnabled(); }, 2000);
        // The grid has the keyboard (the toolkit reports the grid or its cell window).
        auto inGrid = [&] { return wxWindow::FindFocus() == gridWindow || wxWindow::FindFocus() == start; };
        PumpUntil(inGrid, 2000);
        focus = wxWindow::FindFocus();
        gridFocused = inGrid();
        EXPECT_EQ(start->GetCellValue(0, advtrg::ColLogic), "Data < X ");
        // Enter goes to the grid: the dialog stays.
        if (focus) {
            wxKeyEvent enter(wxEVT_KEY_DOWN);
            enter.m_keyCode = WXK_RETURN;
            enter.SetEventObject(focus);
            focus->GetEventHandler()->ProcessEvent(enter);
            guitest::ProcessEvents();
        }
        stillOpen = d.IsShown() && d.IsModal();
        dlgsupport::Press(&d, wxID_OK);
    });
    Command(doc, qvres::ID_OPTION_ADV_TRIGGER);
    EXPECT_TRUE(isList);
    EXPECT_TRUE(gridFocused);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(cond.m_AdvStartList.size(), 2u);
    EXPECT_EQ(cond.m_AdvStartList[0]->m_Kind, 2);
    EXPECT_EQ(cond.m_AdvStartList[1]->m_Kind, 0);
}
