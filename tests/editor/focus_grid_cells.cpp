// The channel grid's cells with events sent to them as the windows receive them: edit
// modes, the start character, Escape, the clipboard keys, check boxes, the colour cell,
// lists closed on the same choice, the channel dialogs, hints and SWITCH.
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"
#include "editor/CGridCellColor.h"
#include "editor/IChannelDialogs.h"
#include "model/CCalcChCnd.h"
#include "res/resource.h"

#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/stattext.h>

using namespace condtest;
using namespace setframe;
using namespace condgrid;

namespace {

// Drives the channel grid through its own windows: character, key and mouse events and menu
// commands go in, and the cell text, the channel fields, the hints and the modified flags are
// checked. Most tests load cards into the document's first condition with OpenWith, fetch the grid
// and open an editor; an edit must be ended before the next one is opened. The Escape and colour
// tests use a bare wxGrid instead, so that CGridCellEdit and CGridCellColor are seen without a
// document. CFakeDialogs stands behind the cells that open a dialog, recording the input and
// supplying a fixed answer.
class GridCellsTest : public ConditionFrameTest {
protected:
    // An offline document holding a condition of the given cards.
    CMZ640SetDoc* OpenWith(const std::vector<gridtest::SCard>& cards)
    {
        CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
        if (!doc)
            return nullptr;
        *doc->m_Conds[0] = std::move(*gridtest::MakeCond(cards));
        // The new condition was moved into the existing object, which tells nobody. The hint makes
        // the frame read it again, and the events are run so that the grid is up to date when a
        // test fetches it.
        doc->SendHint(HINT_COND_CHANGED);
        guitest::ProcessEvents();
        return doc;
    }
    static CGridCellEdit* OpenEditor(CMyGridCtrl* grid, int row, int col)
    {
        // The start reason matters: an edit begun with kStartMouse keeps the arrow keys for the
        // caret, while one begun by typing ends on them. Events are run before the editor is
        // fetched, and callers check the result for null.
        grid->RequestEdit(row, col, gridcell::kStartMouse);
        guitest::ProcessEvents();
        return grid->GetOpenTextEditor();
    }
    static void TypeText(CGridCellEdit* editor, const char* text, int modifiers = wxMOD_NONE)
    {
        // One character event goes out per byte, so the text must be plain ASCII. The edit mode's
        // filter judges each character by itself, as with real typing.
        for (const char* p = text; *p; ++p)
            SendChar(editor->GetTextCtrl(), *p, modifiers);
    }
};

// Dialogs that record what they were given and answer as told.
class CFakeDialogs : public IChannelDialogs {
public:
    // Registration lasts exactly as long as the object, so the place of the local variable in a
    // test decides which edit requests find dialogs. The destructor sets null rather than an
    // earlier object, so two of them must not overlap.
    CFakeDialogs() { SetChannelDialogs(this); }
    ~CFakeDialogs() override { SetChannelDialogs(nullptr); }
    bool EditCalcChannel(wxWindow*, SCalcDialogData& d) override
    {
        ++calls;
        // The copy is taken before the fields are overwritten, so calc holds what the grid passed
        // in and not the answer.
        calc = d;
        d.name = "Sum";
        d.unit = "kN";
        d.func = 1;
        d.max = 20.0;
        d.min = -20.0;
        d.params = {1, 2, 0, 0};
        // The fields above are filled in even when the answer is false. A caller that used them
        // after a cancel would therefore show up as a changed channel.
        return answer;
    }
    bool EditFvAmp(wxWindow*, SFvDialogData& d) override
    {
        ++calls;
        fv = d;
        // This value comes back as PL in the Filter cell, and with it the channel must become
        // DataType 3 with two words.
        d.fme = 2;
        return answer;
    }
    bool EditBridge(wxWindow*, SBridgeDialogData& d) override
    {
        ++calls;
        bridge = d;
        d.exv = 1;
        return answer;
    }
    // Counts the calls of all three dialogs together, so a test compares it with a running total.
    int calls = 0;
    bool answer = true;
    SCalcDialogData calc;
    SFvDialogData fv;
    SBridgeDialogData bridge;
};

} // namespace

TEST_F(GridCellsTest, EditModesFilterTypedCharacters)
{
    // The last number of a card is its channel count: rows 0 and 1 belong to the first card, and
    // row 2 is the single channel of the second.
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}, {2, 6, 1}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);

    // Mode 5: "1e3" keeps "13".
    ASSERT_EQ(grid->Model().Cell(0, ColTrgVal).editMode, 5);
    CGridCellEdit* editor = OpenEditor(grid, 0, ColTrgVal);
    ASSERT_NE(editor, nullptr);
    editor->GetTextCtrl()->SelectAll();
    // The 1 replaces the selected text, the e is refused without ending the edit, and the 3 is
    // added behind the 1.
    TypeText(editor, "1e3");
    EXPECT_EQ(editor->GetTextCtrl()->GetValue(), "13");
    SendKeyDown(editor->GetTextCtrl(), WXK_ESCAPE);

    // Mode 2: "a" dropped, "A" kept.
    ASSERT_EQ(grid->Model().Cell(2, ColRange).editMode, 2);
    editor = OpenEditor(grid, 2, ColRange);
    ASSERT_NE(editor, nullptr);
    editor->GetTextCtrl()->SelectAll();
    // The refused "a" must leave the selection alone, so that "A" still replaces the whole old
    // text.
    TypeText(editor, "aA");
    EXPECT_EQ(editor->GetTextCtrl()->GetValue(), "A");
    // The clipboard keys are dropped in the filtered modes.
    SendChar(editor->GetTextCtrl(), 22, wxMOD_CONTROL);
    EXPECT_EQ(editor->GetTextCtrl()->GetValue(), "A");
    EXPECT_FALSE(Enabled(qvres::ID_EDIT_PASTE));
    SendKeyDown(editor->GetTextCtrl(), WXK_RETURN);
    // Return stores the text read as hexadecimal: A is 10, which sets bits 1 and 3 of the mask.
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[2]->DIMASK, 0x000A);
    EXPECT_FALSE(grid->IsCellEditControlShown());

    // Mode 0 takes anything.
    editor = OpenEditor(grid, 0, ColName);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(Enabled(qvres::ID_EDIT_PASTE));
    editor->GetTextCtrl()->SelectAll();
    TypeText(editor, "a-1e3 X");
    SendKeyDown(editor->GetTextCtrl(), WXK_TAB);
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[0]->NAME, "a-1e3 X");
    EXPECT_EQ(grid->GetGridCursorCol(), ColName + 1);   // Tab moved on
}

TEST_F(GridCellsTest, TypingOnACellStartsItsEditorWithTheTextSelected)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    grid->SetGridCursor(1, ColTrgVal);
    const wxString before = grid->GetCellValue(1, ColTrgVal);
    // The letter is refused as text but still opens the editor. The old value stays selected, so a
    // valid character typed next would replace it.
    SendChar(grid->GetGridWindow(), 'x');   // a letter on a mode-5 cell
    guitest::ProcessEvents();
    CGridCellEdit* editor = grid->GetOpenTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetTextCtrl()->GetValue(), before);
    EXPECT_EQ(editor->GetTextCtrl()->GetStringSelection(), before);   // whole text selected
    SendKeyDown(editor->GetTextCtrl(), WXK_ESCAPE);

    // A digit replaces the selected text; the arrow keys end such an edit.
    grid->SetGridCursor(0, ColPhyVal1);
    SendChar(grid->GetGridWindow(), '7');
    guitest::ProcessEvents();
    editor = grid->GetOpenTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetTextCtrl()->GetValue(), "7");
    // This edit was begun by a key, so Down stores the 7 and moves the cursor from row 0 to row 1.
    SendKeyDown(editor->GetTextCtrl(), WXK_DOWN);
    EXPECT_FALSE(grid->IsCellEditControlShown());
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[0]->PhyVal1, 7.0);
    EXPECT_EQ(grid->GetGridCursorRow(), 1);
    // Started with the mouse, an arrow moves the caret instead.
    editor = OpenEditor(grid, 1, ColName);
    ASSERT_NE(editor, nullptr);
    SendKeyDown(editor->GetTextCtrl(), WXK_LEFT);
    EXPECT_TRUE(grid->IsCellEditControlShown());
    SendKeyDown(editor->GetTextCtrl(), WXK_RETURN);
}

TEST_F(GridCellsTest, EscapeRestoresTheTextAndStillEndsTheEditOnce)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "cells");
    auto* grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(2, 2);
    grid->SetCellValue(0, 0, "start");
    std::vector<std::pair<wxString, int>> ends;
    // The callback notes the text and the ending key of each finished edit, so the size of the
    // list tells how often the editor reported an end.
    auto* editor = new CGridCellEdit(6, wxALIGN_LEFT, [&](int, int, const wxString& text, int key) {
        ends.emplace_back(text, key);
    });
    grid->SetCellEditor(0, 0, editor);
    frame->Show();
    guitest::ProcessEvents();
    grid->SetGridCursor(0, 0);
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    // Called by hand because EnableCellEditControl begins the edit without a click.
    editor->StartingClick();
    wxTextCtrl* text = editor->GetTextCtrl();
    text->SelectAll();
    TypeText(editor, "1e3");
    EXPECT_EQ(text->GetValue(), "1e3");   // mode 6 keeps the exponent
    SendKeyDown(text, WXK_ESCAPE);
    guitest::ProcessEvents();
    // Escape closes the control, which also takes the focus from it. The two together must give a
    // single report, carrying the old text and the Escape key.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].first, "start");
    EXPECT_EQ(ends[0].second, WXK_ESCAPE);
    // A second loss of the focus sends nothing more.
    grid->DisableCellEditControl();
    EXPECT_EQ(ends.size(), 1u);

    // Text that reached the control without a key is cleaned at the end.
    grid->EnableCellEditControl();
    // ChangeValue bypasses the character filter, so only the check at the end of the edit can
    // remove the x. The e stays, since mode 6 allows an exponent: "1x2e3" becomes "12e3". The key
    // is then 0, as no key ended the edit.
    editor->GetTextCtrl()->ChangeValue("1x2e3");
    grid->DisableCellEditControl();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1].first, "12e3");
    EXPECT_EQ(ends[1].second, 0);
    frame->Destroy();
    // Destroy only schedules the frame's deletion. Running the events here deletes the grid and
    // its editor while the list captured by the callback still exists.
    guitest::ProcessEvents();
}

TEST_F(GridCellsTest, UnchangedEndsStillRunTheHandling)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    CChCnd& ch = *doc->m_Conds[0]->m_Channels[0];
    // A scale that the Range handling would not leave in place. Its maximum going from 3 to 10
    // proves that the handling ran although the choice stayed the same.
    ch.SEPCHART_SCALE = CScale(-3.0, 3.0, 1.0, 1);
    doc->m_Conds[0]->m_Modified = 1;
    // The document's flag is cleared while the condition's stays at 1, so that the two can be told
    // apart afterwards.
    doc->Modify(false);
    // The Range list closed on the same choice.
    grid->RequestEdit(0, ColRange, gridcell::kStartMouse);
    guitest::ProcessEvents();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    grid->DisableCellEditControl();
    guitest::ProcessEvents();
    EXPECT_EQ(ch.SEPCHART_SCALE.m_Max, 10.0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 1);   // never cleared
    // Escape in a text cell: the document's flag is set.
    doc->Modify(false);
    CGridCellEdit* editor = OpenEditor(grid, 1, ColMemo);
    ASSERT_NE(editor, nullptr);
    // The typed text is thrown away by Escape, yet the end of the edit still marks the document as
    // modified.
    TypeText(editor, "zz");
    SendKeyDown(editor->GetTextCtrl(), WXK_ESCAPE);
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[1]->MEMO, "");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(GridCellsTest, ClipboardKeysPasteIntoAModeZeroEditor)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 1}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    CGridCellEdit* editor = OpenEditor(grid, 0, ColName);
    ASSERT_NE(editor, nullptr);
    if (!wxTheClipboard->Open())
        GTEST_SKIP() << "no clipboard on this display";
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject("pasted"));
    wxTheClipboard->Close();
    editor->GetTextCtrl()->SelectAll();
    // Character code 22 is what Ctrl+V produces, V being the 22nd letter. The paste may finish
    // later, through the event loop, hence the wait with a limit instead of an immediate check.
    SendChar(editor->GetTextCtrl(), 22, wxMOD_CONTROL);
    PumpUntil([&] { return editor->GetTextCtrl()->GetValue() == "pasted"; }, 2000);
    EXPECT_EQ(editor->GetTextCtrl()->GetValue(), "pasted");
    // The Paste command goes to the open editor, not to the grid.
    editor->GetTextCtrl()->ChangeValue("x");
    // The caret must stand behind the "x" for the pasted text to follow it.
    editor->GetTextCtrl()->SetInsertionPointEnd();
    Command(doc, qvres::ID_EDIT_PASTE);
    PumpUntil([&] { return editor->GetTextCtrl()->GetValue() == "xpasted"; }, 2000);
    EXPECT_EQ(editor->GetTextCtrl()->GetValue(), "xpasted");
    SendKeyDown(editor->GetTextCtrl(), WXK_RETURN);
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[0]->NAME, "xpasted");
}

TEST_F(GridCellsTest, CheckBoxesToggleOnlyInsideTheBox)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 4}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    auto& chans = doc->m_Conds[0]->m_Channels;
    for (auto& c : chans)
        c->ON = 0;
    // Sent before the spy is added, so that this hint is not among those counted below.
    doc->SendHint(HINT_COND_CHANGED);
    CHintSpy* spy = AddSpy(doc);

    // Outside the box: nothing.
    const wxRect cell = grid->CellToRect(0, ColChannel);
    // Level with the middle of the cell, so only the horizontal distance keeps this press out of
    // the box.
    PressAtLogical(grid, wxPoint(cell.GetRight() - 2, cell.y + cell.height / 2));
    EXPECT_EQ(chans[0]->ON, 0);
    EXPECT_TRUE(spy->hints.empty());

    // Three selected ON cells switch together, with one hint 1.
    grid->SelectBlock(0, ColChannel, 2, ColChannel);
    // The press lands on the middle row of the selection and must act on rows 0 to 2. Switching a
    // channel on also sets its GRP, which the MON column shows; row 3 lies outside the selection
    // and stays off.
    PressAtLogical(grid, BoxCentre(grid, 1, ColChannel));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chans[static_cast<std::size_t>(i)]->ON, 1) << i;
        EXPECT_EQ(chans[static_cast<std::size_t>(i)]->GRP, 1) << i;
        EXPECT_TRUE(grid->GetTable()->GetValueAsBool(i, ColMon)) << i;
    }
    EXPECT_EQ(chans[3]->ON, 0);
    EXPECT_EQ(spy->Count(HINT_COND_CHANGED), 1);
    EXPECT_EQ(spy->hints.size(), 1u);
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 1);
    EXPECT_TRUE(doc->IsModified());

    // A MON box: hint 3, the condition's flag untouched.
    doc->m_Conds[0]->m_Modified = 0;
    spy->hints.clear();
    // With the block still selected, the next press might concern more than row 3.
    grid->ClearSelection();
    PressAtLogical(grid, BoxCentre(grid, 3, ColMon));
    EXPECT_EQ(chans[3]->GRP, 1);
    EXPECT_EQ(spy->hints, std::vector<int>{HINT_CHANNEL_DISPLAY});
    EXPECT_EQ(doc->m_Conds[0]->m_Modified, 0);
    RemoveSpy();
}

TEST_F(GridCellsTest, ColourCell)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "colours");
    auto* grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(2, 2);
    grid->SetColSize(0, 80);
    auto* colour = new CGridCellColor;
    // The grid takes over one reference with SetCellRenderer. This extra one keeps the pointer
    // usable for the test until the DecRef at the end.
    colour->IncRef();
    grid->SetCellRenderer(0, 0, colour);
    // Never drawn: clicks are ignored and a new colour invalidates nothing.
    EXPECT_FALSE(colour->WasDrawn());
    EXPECT_FALSE(CGridCellColor::ClickCell(*grid, 0, 0, wxPoint(10, 10)));
    colour->SetColor(*wxGREEN);
    EXPECT_EQ(colour->GetColor(), *wxGREEN);

    frame->Show();
    grid->Refresh();
    grid->Update();
    // The swatch's place is known only after a paint, and that comes when the display shows the
    // window, so the test waits for it before it clicks.
    PumpUntil([&] { return colour->WasDrawn(); }, 3000);
    ASSERT_TRUE(colour->WasDrawn());
    const wxRect cell = grid->CellToRect(0, 0);
    // In the margin: outside the swatch.
    EXPECT_FALSE(CGridCellColor::ClickCell(*grid, 0, 0, wxPoint(cell.x + 1, cell.y + 1)));
    // Inside: the colour dialog; the same colour is no change.
    const wxPoint centre(cell.x + cell.width / 2, cell.y + cell.height / 2);
    guitest::ExpectDialog([](wxDialog* d) { return dynamic_cast<wxColourDialog*>(d) ? wxID_OK : wxID_CANCEL; });
    EXPECT_FALSE(CGridCellColor::ClickCell(*grid, 0, 0, centre));
    // No dialog left pending means that the colour dialog really came up; otherwise the false
    // result above could just as well be an ignored click.
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_EQ(colour->GetColor(), *wxGREEN);
    // Another colour chosen is stored.
    CGridCellColor::SetColourChooser([](wxWindow*, wxColour& c) {
        c = *wxRED;
        return true;
    });
    EXPECT_TRUE(CGridCellColor::ClickCell(*grid, 0, 0, centre));
    // The chooser is static and would outlive this test, so it is emptied again.
    CGridCellColor::SetColourChooser({});
    EXPECT_EQ(colour->GetColor(), *wxRED);
    // Another cell has no colour.
    EXPECT_FALSE(CGridCellColor::ClickCell(*grid, 1, 1, wxPoint(5, 5)));
    colour->DecRef();
    frame->Destroy();
    guitest::ProcessEvents();
}

TEST_F(GridCellsTest, DialogCellsOpenTheirDialogs)
{
    CMZ640SetDoc* doc = OpenWith({{1, 5, 4}, {2, 7, 6}, {3, 1, 1}});
    ASSERT_NE(doc, nullptr);
    CRecCnd& cond = *doc->m_Conds[0];
    // Turns on the calculated channels, whose rows follow those of the measured channels in the
    // grid.
    cond.CALC = 1;
    doc->SendHint(HINT_COND_CHANGED);
    CMyGridCtrl* grid = Grid(doc);

    // Without dialogs those cells open nothing.
    grid->RequestEdit(2, ColFilter, gridcell::kStartMouse);
    guitest::ProcessEvents();
    EXPECT_FALSE(grid->IsCellEditControlShown());

    CFakeDialogs dialogs;
    // F/V: fme to PL makes the channel 32-bit.
    cond.m_Modified = 0;
    grid->RequestEdit(2, ColFilter, gridcell::kStartMouse);
    // The second request arrives before the events are run, so the first is still waiting.
    grid->RequestEdit(2, ColFilter, gridcell::kStartMouse);   // one dialog only
    guitest::ProcessEvents();
    EXPECT_EQ(dialogs.calls, 1);
    EXPECT_EQ(dialogs.fv.channel, 2);
    EXPECT_EQ(cond.m_Channels[2]->DataType, 3);
    EXPECT_EQ(cond.m_Channels[2]->m_Words, 2);
    EXPECT_EQ(grid->GetCellValue(2, ColFilter), "MG,1,1,PL");
    EXPECT_EQ(cond.m_Modified, 1);
    EXPECT_TRUE(doc->IsModified());

    // Bridge: the excitation goes to the channel's group of three.
    grid->RequestEdit(8, ColBalance, gridcell::kStartMouse);   // bridge channel index 4
    guitest::ProcessEvents();
    EXPECT_EQ(dialogs.calls, 2);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(cond.m_Channels[static_cast<std::size_t>(i)]->m_ExvIndex, (i >= 7 && i <= 9) ? 1 : 0) << i;
    EXPECT_EQ(grid->GetCellValue(7, ColBalance), "BOF: 350 BIS:EXT EXV:10V");

    // A calculated row opens its dialog from any column.
    const int calcRow = static_cast<int>(cond.m_Channels.size());
    grid->RequestEdit(calcRow, ColMemo, gridcell::kStartMouse);
    guitest::ProcessEvents();
    EXPECT_EQ(dialogs.calls, 3);
    EXPECT_EQ(dialogs.calc.number, 14);
    EXPECT_EQ(cond.m_CalcCh[0].NAME, "Sum");
    // The range text is put together from the dialog's maximum of 20.0 and its unit kN.
    EXPECT_EQ(cond.m_CalcCh[0].RANGE, "20kN");
    EXPECT_EQ(grid->GetCellValue(calcRow, ColFilter), "ABS_V,1,2");
    EXPECT_FALSE(grid->IsCellEditControlShown());

    // Cancel changes nothing.
    dialogs.answer = false;
    cond.m_CalcCh[1].NAME = "keep";
    // The fake still writes "Sum" into the data it was given, so "keep" survives only if the
    // answer is respected.
    grid->RequestEdit(calcRow + 1, ColName, gridcell::kStartMouse);
    guitest::ProcessEvents();
    EXPECT_EQ(cond.m_CalcCh[1].NAME, "keep");
    // Material cells take no edit.
    grid->RequestEdit(0, ColMaterial, gridcell::kStartMouse);
    EXPECT_FALSE(grid->IsCellEditControlShown());
}

TEST_F(GridCellsTest, HintsRefreshTheirColumns)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}, {2, 7, 1}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    auto& chans = doc->m_Conds[0]->m_Channels;
    // Both rows show the residual divided by 250: 25000 gives 100.00 and -2500 gives -10.00. Only
    // the first is marked with a star.
    chans[0]->m_BalResidual = 25000;
    chans[2]->m_BalResidual = -2500;
    // Set before the balance hint on purpose: that hint must leave the MON column as it was, and
    // only the display hint may bring the new value in.
    chans[1]->GRP = 1;
    doc->SendHint(HINT_BALANCE_READ);
    EXPECT_EQ(grid->GetCellValue(0, ColBalance), "100.00 *");
    EXPECT_EQ(grid->GetCellValue(2, ColBalance), "-10.00");
    EXPECT_FALSE(grid->GetTable()->GetValueAsBool(1, ColMon));
    doc->SendHint(HINT_CHANNEL_DISPLAY);
    EXPECT_TRUE(grid->GetTable()->GetValueAsBool(1, ColMon));
    doc->m_NextBaseName = "Next_00042";
    doc->SendHint(HINT_NEXT_FILE_NAME);
    EXPECT_EQ(Control<wxStaticText>(doc, IDC_NEXT_FILE)->GetLabel(), "HDD Rec File : Next_00042");
    doc->m_Conds[0]->MEMO = "from the monitor";
    doc->SendHint(HINT_TEST_INFO);
    EXPECT_EQ(Control<wxTextCtrl>(doc, IDC_MEMO1)->GetValue(), "from the monitor");
    // Hints only refresh the display; neither they nor the memo text they put into the control may
    // mark the document as modified.
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(GridCellsTest, ClickOnTheCurrentCellStartsEditingAndSwitchAsksForTheMonitor)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    const wxRect cell = grid->CellToRect(1, ColName);
    const wxPoint inside(cell.x + cell.width / 2, cell.y + cell.height / 2);
    // The first press only makes the cell current; the second, on the cell that is now current,
    // opens the editor.
    PressAtLogical(grid, inside);
    EXPECT_FALSE(grid->IsCellEditControlShown());
    EXPECT_EQ(grid->GetGridCursorRow(), 1);
    EXPECT_EQ(grid->GetGridCursorCol(), ColName);
    PressAtLogical(grid, inside);
    EXPECT_TRUE(grid->IsCellEditControlShown());
    grid->DisableCellEditControl();

    int monitor = 0;
    // The handler does not call Skip, so the monitor command ends here and is merely counted.
    doc->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++monitor; }, qvres::ID_WINDOW_MONITOR_CHART);
    Command(doc, qvres::ID_WINDOW_SWITCH);
    EXPECT_EQ(monitor, 1);
}
