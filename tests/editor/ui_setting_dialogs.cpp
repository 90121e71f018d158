// The advanced trigger, auto-save, physical-unit and balance-channel dialogs shown for
// real: what they show, their enable states and refusals, and the model after OK and
// after Cancel.
#include "SettingDialogsFixture.h"

#include "GridTestConds.h"
#include "editor/CAdvTrgSetDlg.h"
#include "editor/CAutoSaveSetDlg.h"
#include "editor/CCheckListCtrl.h"
#include "editor/CPhyUnitDlg.h"
#include "editor/CSelChBalDlg.h"

#include <wx/config.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

using namespace setdlgtest;

namespace {

// Makes the selection exactly the given rows. Every row is first deselected, because selected
// states in a list control add up and rows left over from an earlier call would be added to the
// lists as well.
void SelectChannels(wxListCtrl* list, const std::vector<long>& rows)
{
    // State 0 under the selected mask clears only the selected flag and leaves the other item
    // states alone.
    for (long r = 0; r < list->GetItemCount(); ++r)
        list->SetItemState(r, 0, wxLIST_STATE_SELECTED);
    for (long r : rows)
        list->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Leaves just the given rows selected, as whole rows. The dialog's edits and DEL act on such rows,
// so each step of a test sets its own selection here first.
void SelectGridRows(wxGrid* grid, const std::vector<int>& rows)
{
    // Needed because SelectRow below is told to add to the selection, which would otherwise keep
    // the rows of the previous step.
    grid->ClearSelection();
    for (int r : rows)
        grid->SelectRow(r, true);
}

// The end of a cell edit as the grid reports it.
void EndEdit(wxGrid* grid, int row, int col, const wxString& text)
{
    // Setting a cell from code raises no changed event, so the event is built by hand below. The
    // text goes in first, so that a handler reading the cell finds the new value.
    grid->SetCellValue(row, col, text);
    wxGridEvent e(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, row, col);
    grid->GetEventHandler()->ProcessEvent(e);
}

// Hands the click event straight to the grid's handlers. No mouse input takes place, so a row
// selection made just before is still there when the dialog reacts.
void ClickCell(wxGrid* grid, int row, int col)
{
    wxGridEvent e(grid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, grid, row, col);
    grid->GetEventHandler()->ProcessEvent(e);
}

// Runs a test with the fixture's m_config installed as the program-wide wxConfig object, so that a
// dialog reading its profile gets what the test wrote, and the test can read back what the dialog
// saved.
class SettingDialogsWithProfile : public SettingDialogsTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because m_config is used right after it. TearDown goes the
        // other way round: the global pointer is put back before the base class cleans up.
        SettingDialogsTest::SetUp();
        // Set returns the object installed until now without deleting it. It has to be kept, or
        // TearDown could not restore it.
        m_previousConfig = wxConfigBase::Set(m_config.get());
    }
    void TearDown() override
    {
        wxConfigBase::Set(m_previousConfig);
        SettingDialogsTest::TearDown();
    }
    wxConfigBase* m_previousConfig = nullptr;
};

} // namespace

// Takes one condition through the dialog twice, first closed with OK and then with Cancel. Each
// lambda is registered before the command, since Command returns only when the modal dialog has
// been closed from inside the lambda.
TEST_F(SettingDialogsTest, AdvancedTriggersEditedThroughTheCommand)
{
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    *doc->m_Conds[0] = std::move(*gridtest::MakeCond({{1, 1, 4}, {2, 3, 4}}));
    // The record was replaced in place, so this reference names the object the document holds. The
    // checks after the command read the model through it.
    CRecCnd& cond = *doc->m_Conds[0];
    cond.m_Channels[1]->NAME = "Load";
    // Seeds one entry whose values come back in row0 below: channel 5 as "Ch5", kind 3 as "Data >=
    // X ", X 1.5 as "1.500", Y 0 as "0.000" and the AND flag as "1".
    cond.m_AdvStartList.push_back(std::make_unique<CMonitorCh>(5, "Speed", -1, 3, 1.5, 0.0, 1, 0));
    doc->SendHint(HINT_COND_CHANGED);
    guitest::ProcessEvents();
    // Clears the flag raised by the preparation, so that IsModified at the end can only come from
    // the dialog's OK.
    doc->Modify(false);
    EXPECT_FALSE(Enabled(qvres::ID_OPTION_ADV_TRIGGER));   // only with HDD level triggering
    cond.HDD_LVL_TRG = 1;
    EXPECT_TRUE(Enabled(qvres::ID_OPTION_ADV_TRIGGER));

    Drive<CAdvTrgSetDlg>("Advanced Trigger Setting", [&](CAdvTrgSetDlg& d) {
        wxGrid* start = d.GetGrid(CAdvTrgSetDlg::StartList);
        wxGrid* stop = d.GetGrid(CAdvTrgSetDlg::StopList);
        wxListCtrl* channels = d.GetChannelList();
        // Two cards of four channels give 4 + 4 = 8 rows. A failing ASSERT leaves only the lambda,
        // not the test.
        ASSERT_EQ(channels->GetItemCount(), 8);
        EXPECT_EQ(channels->GetItemText(1, 0), wxString::Format("%d", cond.m_Channels[1]->GetDispChNo()));
        EXPECT_EQ(channels->GetItemText(1, 1), "Load");
        ASSERT_EQ(start->GetNumberRows(), 1);
        EXPECT_EQ(stop->GetNumberRows(), 0);
        // The blank after "Data >= X" belongs to the text; the cells are compared exactly.
        const char* row0[] = {"1", "Ch5", "Speed", "1.500", "Data >= X ", "0.000", "1"};
        for (int c = 0; c < advtrg::ColCount; ++c)
            EXPECT_EQ(start->GetCellValue(0, c), row0[c]) << c;
        EXPECT_EQ(start->GetColLabelValue(advtrg::ColLogic), "Logic");
        // "<<" needs a chosen channel; DEL a selected row.
        EXPECT_FALSE(IsEnabled(&d, CAdvTrgSetDlg::IDC_START_ADD));
        EXPECT_FALSE(IsEnabled(&d, CAdvTrgSetDlg::IDC_STOP_DEL));
        // Three channels are added behind the existing entry: list rows 0, 1 and 5 become grid
        // rows 1, 2 and 3. Grid row 2 is therefore "Load", and row 3 carries number 4 because the
        // number column counts from 1.
        SelectChannels(channels, {0, 1, 5});
        EXPECT_TRUE(IsEnabled(&d, CAdvTrgSetDlg::IDC_START_ADD));
        dlgsupport::Press(&d, CAdvTrgSetDlg::IDC_START_ADD);
        ASSERT_EQ(start->GetNumberRows(), 4);
        EXPECT_EQ(start->GetCellValue(2, advtrg::ColName), "Load");
        EXPECT_EQ(start->GetCellValue(3, advtrg::ColNo), "4");
        EXPECT_EQ(start->GetCellValue(3, advtrg::ColLogic), "Data = 0");
        // The selection is replaced, so only the last of the eight channels goes to the stop list.
        SelectChannels(channels, {7});
        dlgsupport::Press(&d, CAdvTrgSetDlg::IDC_STOP_ADD);
        EXPECT_EQ(stop->GetNumberRows(), 1);

        // An edit of X with three whole rows selected reaches all three.
        SelectGridRows(start, {1, 2, 3});
        // The edit is made in row 2 but spreads over the selected rows 1 to 3, and 2.5 is shown
        // with three decimals. Row 0 is not selected and keeps 1.500.
        EndEdit(start, 2, advtrg::ColX, "2.5");
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(start->GetCellValue(r, advtrg::ColX), "2.500") << r;
        EXPECT_EQ(start->GetCellValue(0, advtrg::ColX), "1.500");
        // The selection from the X edit still stands, so a logic chosen in row 1 reaches row 3
        // too, while row 0 keeps its own.
        EndEdit(start, 1, advtrg::ColLogic, "X <= Data < Y");
        EXPECT_EQ(start->GetCellValue(3, advtrg::ColLogic), "X <= Data < Y");
        EXPECT_EQ(start->GetCellValue(0, advtrg::ColLogic), "Data >= X ");
        // A text without a number is 0.
        SelectGridRows(start, {3});
        EndEdit(start, 3, advtrg::ColY, "high");
        EXPECT_EQ(start->GetCellValue(3, advtrg::ColY), "0.000");
        // AND changes the clicked row only.
        SelectGridRows(start, {1, 2, 3});
        // Unlike the edits of X and logic, the click ignores the selection: row 2 goes from blank
        // to "1" and row 3 stays blank.
        ClickCell(start, 2, advtrg::ColAnd);
        EXPECT_EQ(start->GetCellValue(2, advtrg::ColAnd), "1");
        EXPECT_EQ(start->GetCellValue(3, advtrg::ColAnd), "");
        Shot(&d, "advanced_trigger_setting.png");
        // DEL deletes the rows selected as whole rows.
        SelectGridRows(start, {0, 3});
        EXPECT_TRUE(IsEnabled(&d, CAdvTrgSetDlg::IDC_START_DEL));
        dlgsupport::Press(&d, CAdvTrgSetDlg::IDC_START_DEL);
        EXPECT_EQ(start->GetNumberRows(), 2);
        EXPECT_EQ(start->GetCellValue(0, advtrg::ColNo), "1");
        dlgsupport::Press(&d, wxID_OK);
    });
    Command(doc, qvres::ID_OPTION_ADV_TRIGGER);
    ASSERT_EQ(cond.m_AdvStartList.size(), 2u);
    const CMonitorCh& a = *cond.m_AdvStartList[0];
    const CMonitorCh& b = *cond.m_AdvStartList[1];
    EXPECT_EQ(a.m_ChNo, cond.m_Channels[0]->GetDispChNo());
    EXPECT_EQ(a.m_X, 2.5);
    // Kind 4 is the stored form of "X <= Data < Y", which was picked for row 1 and spread to the
    // others.
    EXPECT_EQ(a.m_Kind, 4);
    EXPECT_EQ(a.m_And, 0);
    EXPECT_EQ(b.m_Name, "Load");
    // The AND flag was clicked in the "Load" row only, so it is set here and 0 in the entry
    // before.
    EXPECT_EQ(b.m_And, 1);
    ASSERT_EQ(cond.m_AdvStopList.size(), 1u);
    EXPECT_EQ(cond.m_AdvStopList[0]->m_ChNo, cond.m_Channels[7]->GetDispChNo());
    EXPECT_TRUE(doc->IsModified());

    // Cancel leaves the lists and the modified flag.
    doc->Modify(false);
    // Works on the two start entries and the one stop entry left by the OK above. Deleting both
    // and setting X to 9 must stay inside the dialog: the model still has two entries and an X of
    // 0 afterwards.
    Drive<CAdvTrgSetDlg>("Advanced Trigger Setting", [](CAdvTrgSetDlg& d) {
        SelectGridRows(d.GetGrid(CAdvTrgSetDlg::StartList), {0, 1});
        dlgsupport::Press(&d, CAdvTrgSetDlg::IDC_START_DEL);
        EndEdit(d.GetGrid(CAdvTrgSetDlg::StopList), 0, advtrg::ColX, "9");
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    Command(doc, qvres::ID_OPTION_ADV_TRIGGER);
    EXPECT_EQ(cond.m_AdvStartList.size(), 2u);
    EXPECT_EQ(cond.m_AdvStopList[0]->m_X, 0.0);
    EXPECT_FALSE(doc->IsModified());
}

// Builds the dialog directly on a channel list, without a document, so that its start list can be
// filled close to the limit before it opens.
TEST_F(SettingDialogsTest, AdvancedTriggerListsHoldAtMost128)
{
    // The list is moved out of a temporary condition and outlives it. It is declared before the
    // dialog and so also outlives the dialog.
    CRecCnd::ChannelList channels = std::move(gridtest::MakeCond({{1, 1, 8}, {2, 1, 8}})->m_Channels);
    // Set inside the lambda and checked after ShowModal, so the test also fails if the lambda
    // never got that far.
    bool addedTo128 = false;
    CAdvTrgSetDlg dlg(channels, m_app->GetMainFrame());
    for (int i = 0; i < 120; ++i)
        dlg.m_StartList.push_back(std::make_unique<CMonitorCh>(1, "x", -1, 0, 0.0, 0.0, 0, 0));
    Drive<CAdvTrgSetDlg>("Advanced Trigger Setting", [&](CAdvTrgSetDlg& d) {
        EXPECT_EQ(d.GetGrid(CAdvTrgSetDlg::StartList)->GetNumberRows(), 120);
        // Nine channels would make 120 + 9 = 129 entries, one too many, so adding to the start
        // list is disabled. The stop list is still empty and has room, which shows that the limit
        // counts for each list on its own.
        SelectChannels(d.GetChannelList(), {0, 1, 2, 3, 4, 5, 6, 7, 8});
        EXPECT_FALSE(IsEnabled(&d, CAdvTrgSetDlg::IDC_START_ADD));
        EXPECT_TRUE(IsEnabled(&d, CAdvTrgSetDlg::IDC_STOP_ADD));
        dlgsupport::Press(&d, CAdvTrgSetDlg::IDC_START_ADD);   // refused when it arrives anyway
        EXPECT_EQ(d.GetGrid(CAdvTrgSetDlg::StartList)->GetNumberRows(), 120);
        // Eight channels make exactly 128, which is still allowed. With the same eight still
        // selected the button is disabled again afterwards, as the list is full.
        SelectChannels(d.GetChannelList(), {0, 1, 2, 3, 4, 5, 6, 7});
        EXPECT_TRUE(IsEnabled(&d, CAdvTrgSetDlg::IDC_START_ADD));
        dlgsupport::Press(&d, CAdvTrgSetDlg::IDC_START_ADD);
        addedTo128 = d.GetGrid(CAdvTrgSetDlg::StartList)->GetNumberRows() == 128;
        EXPECT_FALSE(IsEnabled(&d, CAdvTrgSetDlg::IDC_START_ADD));
        dlgsupport::Press(&d, wxID_OK);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_TRUE(addedTo128);
    EXPECT_EQ(dlg.m_StartList.size(), 128u);
}

// Starts ticked and without a path, the state in which OK must be refused. The first run then
// chooses a file and accepts; the second changes the tick and cancels.
TEST_F(SettingDialogsTest, AutoSaveNeedsAFileWhenTicked)
{
    m_app->AutoSave = 1;
    m_app->AS_Mode = 0;
    m_app->AS_FilePath.clear();
    // Given without an extension; the dialog has to add ".csv" itself.
    const std::string chosen = (m_folder / "maxmin").string();
    Drive<CAutoSaveSetDlg>("Auto Save Setting", [&](CAutoSaveSetDlg& d) {
        EXPECT_TRUE(Ctrl<wxCheckBox>(&d, CAutoSaveSetDlg::IDC_AUTO_SAVE)->GetValue());
        EXPECT_TRUE(Ctrl<wxRadioButton>(&d, CAutoSaveSetDlg::IDC_APPEND)->GetValue());
        EXPECT_FALSE(IsEnabled(&d, wxID_OK));
        // Presses OK although it is disabled: the dialog must refuse by itself and stay open.
        EXPECT_TRUE(PressAndStays(d, wxID_OK));
        // Without the tick no file is needed, so OK becomes available. Ticking again below brings
        // the demand for a file back.
        dlgsupport::ClickCheck(Ctrl<wxCheckBox>(&d, CAutoSaveSetDlg::IDC_AUTO_SAVE), false);
        EXPECT_TRUE(IsEnabled(&d, wxID_OK));
        dlgsupport::ClickCheck(Ctrl<wxCheckBox>(&d, CAutoSaveSetDlg::IDC_AUTO_SAVE), true);
        // Registered before the button is pressed, because the file dialog is modal and has to be
        // answered while the press is still being handled.
        guitest::ExpectDialog(
            [&](wxDialog* f) {
                guitest::AnswerPath(f, chosen);
                return int(wxID_OK);
            },
            "Select or Input a file name to save MAX/MIN result");
        dlgsupport::Press(&d, CAutoSaveSetDlg::IDC_FILE_BUTTON);
        // The label shows the path behind one blank. The blank is for display only: the stored
        // AS_FilePath is checked below without it.
        EXPECT_EQ(d.GetFileText()->GetLabel(), " " + wxString::FromUTF8(chosen + ".csv"));
        EXPECT_TRUE(IsEnabled(&d, wxID_OK));
        dlgsupport::ClickRadio(Ctrl<wxRadioButton>(&d, CAutoSaveSetDlg::IDC_OVERWRITE));
        Shot(&d, "auto_save_setting.png");
        dlgsupport::Press(&d, wxID_OK);
    });
    m_app->MaxMinValueSequence();
    EXPECT_EQ(m_app->AutoSave, 1);
    // Mode 0 was shown as Append at the start, and choosing OverWrite stores 1.
    EXPECT_EQ(m_app->AS_Mode, 1);
    EXPECT_EQ(m_app->AS_FilePath, chosen + ".csv");

    // Cancel keeps the settings; any non-zero mode shows OverWrite.
    m_app->AS_Mode = 5;
    Drive<CAutoSaveSetDlg>("Auto Save Setting", [](CAutoSaveSetDlg& d) {
        EXPECT_TRUE(Ctrl<wxRadioButton>(&d, CAutoSaveSetDlg::IDC_OVERWRITE)->GetValue());
        dlgsupport::ClickCheck(Ctrl<wxCheckBox>(&d, CAutoSaveSetDlg::IDC_AUTO_SAVE), false);
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    m_app->MaxMinValueSequence();
    EXPECT_EQ(m_app->AutoSave, 1);
    // The 5 must not turn into 1 just because the dialog showed it as OverWrite; only OK stores a
    // mode.
    EXPECT_EQ(m_app->AS_Mode, 5);
}

// Goes through insertion, the three refusals and deletion down to an empty list, then checks that
// OK stores the list and sends one hint, while Cancel does neither. The beep count is cumulative
// over the whole dialog run.
TEST_F(SettingDialogsTest, PhysicalUnitsAreEditedAndSentToTheDocuments)
{
    condtest::CBeepCounter beeps;
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    ASSERT_NE(doc, nullptr);
    condtest::CHintSpy* spy = AddSpy(doc);
    m_app->RegPhyUnits = {"V", "mV", "uST"};
    Drive<CPhyUnitDlg>("Register Physical Unit", [&](CPhyUnitDlg& d) {
        wxListBox* list = d.GetList();
        EXPECT_EQ(list->GetCount(), 3u);
        EXPECT_EQ(list->GetSelection(), 0);
        d.GetEdit()->SetValue("mV");
        // The message box is announced before the press that raises it. The refusal gives both the
        // box and a beep.
        ExpectBox("\"mV\"  already exist in list!");
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_INSERT_AFTER);
        EXPECT_EQ(beeps.beeps, 1);
        d.GetEdit()->SetValue("MV");   // the comparison is case-sensitive
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_INSERT_AFTER);
        // The new unit goes in behind the selected entry 0, at index 1. The selection stays on 0
        // and the edit field keeps its text.
        EXPECT_EQ(d.Entries(), (std::vector<std::string>{"V", "MV", "mV", "uST"}));
        EXPECT_EQ(list->GetString(1), "MV");
        EXPECT_EQ(list->GetSelection(), 0);
        EXPECT_EQ(d.GetEdit()->GetValue(), "MV");
        d.GetEdit()->SetValue("m,s");
        ExpectBox("\"m,s\"  can not contain ','!");
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_INSERT_BEFORE);
        EXPECT_EQ(beeps.beeps, 2);
        d.GetEdit()->SetValue("");
        // An empty text is refused with a beep alone; no box is announced for it.
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_INSERT_BEFORE);
        EXPECT_EQ(beeps.beeps, 3);
        Shot(&d, "register_physical_unit.png");
        // Deleting the last selects the new last.
        list->SetSelection(3);
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_DELETE);
        EXPECT_EQ(list->GetCount(), 3u);
        EXPECT_EQ(list->GetSelection(), 2);
        // Three presses empty the list without selecting anything in between, so each deletion has
        // to leave a valid selection for the next one.
        for (int i = 0; i < 3; ++i)
            dlgsupport::Press(&d, CPhyUnitDlg::IDC_DELETE);
        EXPECT_EQ(list->GetCount(), 0u);
        EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_DELETE);   // nothing to delete
        // The four beeps are the duplicate, the comma, the empty text and this deletion on an
        // empty list.
        EXPECT_EQ(beeps.beeps, 4);
        // An empty list takes a unit at the end.
        d.GetEdit()->SetValue("G");
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_INSERT_BEFORE);
        EXPECT_EQ(list->GetCount(), 1u);
        EXPECT_EQ(list->GetSelection(), 0);
        d.GetEdit()->SetValue("Hz");
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_INSERT_AFTER);
        dlgsupport::Press(&d, wxID_OK);
    });
    // Drops hints recorded so far, so that the count of 1 below belongs to this run alone.
    spy->hints.clear();
    m_app->RegisterPhyUnitSequence();
    EXPECT_EQ(m_app->RegPhyUnits, (std::vector<std::string>{"G", "Hz"}));
    EXPECT_EQ(spy->Count(HINT_COND_CHANGED), 1);

    // Cancel: no change, no hint.
    spy->hints.clear();
    Drive<CPhyUnitDlg>("Register Physical Unit", [](CPhyUnitDlg& d) {
        dlgsupport::Press(&d, CPhyUnitDlg::IDC_DELETE);
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    m_app->RegisterPhyUnitSequence();
    EXPECT_EQ(m_app->RegPhyUnits, (std::vector<std::string>{"G", "Hz"}));
    EXPECT_EQ(spy->Count(HINT_COND_CHANGED), 0);
}

// Checks how the saved selection, the channels' ON state and the check list work together. The
// flags have one entry for each channel of the condition, while the list shows only the channels
// that can be chosen.
TEST_F(SettingDialogsWithProfile, BalanceChannelsFromAndToTheProfile)
{
    // Eight channels of which two are on and balanceable: 1-2 (strain) and 2-3 (bridge card).
    auto cnd = gridtest::MakeCond({{1, 3, 4}, {2, 7, 4}});
    for (auto& ch : cnd->m_Channels)
        ch->ON = 0;
    // Index 1 is the second channel of the first card. Index 6 is 4 + 2, the third channel of the
    // second card, and so is listed as "2-3".
    cnd->m_Channels[1]->ON = 1;
    cnd->m_Channels[6]->ON = 1;
    m_config->Write("/CSelChBalDlg_Section/SELCH", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");   // 16 channels
    std::vector<int> flags;
    Drive<CSelChBalDlg>("Select channels to do balance", [&](CSelChBalDlg& d) {
        CCheckListCtrl* list = d.GetList();
        ASSERT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetItemText(0, 0), "1-2");
        EXPECT_EQ(list->GetItemText(1, 0), "2-3");
        EXPECT_FALSE(list->IsChecked(0));
        EXPECT_FALSE(IsEnabled(&d, wxID_OK));   // the 16-entry selection was ignored
        dlgsupport::Press(&d, CSelChBalDlg::IDC_ALL_ON);
        EXPECT_TRUE(list->IsChecked(0));
        EXPECT_TRUE(list->IsChecked(1));
        EXPECT_TRUE(IsEnabled(&d, wxID_OK));
        Shot(&d, "select_balance_channels.png");
        // Clears "1-2" again, so only "2-3" is left. In the flags that is index 6, not list row 1.
        list->ToggleCheck(0);
        dlgsupport::Press(&d, wxID_OK);
    });
    {
        CSelChBalDlg dlg(cnd->m_Channels, m_app->GetMainFrame());
        EXPECT_EQ(dlg.ShowModal(), wxID_OK);
        flags = dlg.m_Flags;
    }
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(m_config->Read("/CSelChBalDlg_Section/SELCH", ""), "0,0,0,0,0,0,1,0");

    // Read back next time; an off channel keeps 0 whatever the profile says. Cancel
    // writes the flags too.
    m_config->Write("/CSelChBalDlg_Section/SELCH", "1,1,1,1,1,1,1,1");
    Drive<CSelChBalDlg>("Select channels to do balance", [](CSelChBalDlg& d) {
        // The saved text has eight ones, but only the two channels that are on take them over, at
        // indexes 1 and 6.
        EXPECT_EQ(d.m_Flags, (std::vector<int>{0, 1, 0, 0, 0, 0, 1, 0}));
        EXPECT_TRUE(d.GetList()->IsChecked(0));
        dlgsupport::Press(&d, CSelChBalDlg::IDC_ALL_OFF);
        EXPECT_FALSE(d.GetList()->IsChecked(1));
        EXPECT_FALSE(IsEnabled(&d, wxID_OK));
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    {
        CSelChBalDlg dlg(cnd->m_Channels, m_app->GetMainFrame());
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    }
    // All Off cleared both flags before Cancel, so the eight ones written above have been replaced
    // by zeros.
    EXPECT_EQ(m_config->Read("/CSelChBalDlg_Section/SELCH", ""), "0,0,0,0,0,0,0,0");
}
