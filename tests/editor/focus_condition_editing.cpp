// The condition editor as a user meets it: the material pane dragged open and closed
// with the mouse, digital-input trigger masks typed, saved and read back, list cells
// with a text they do not offer, in-place editors that are laid out and shown, columns
// that widen for an edited text, and the time caption that fits its group.
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"
#include "editor/CMatView.h"
#include "res/resource.h"

#include <wx/choice.h>
#include <wx/statbox.h>

using namespace condtest;
using namespace condgrid;

namespace condediting {

class ConditionEditingTest : public ConditionFrameTest {
protected:
    // An entry picked in an open list, as the list reports it, then Enter.
    static void Pick(CGridCellCombo* list, const wxString& entry)
    {
        wxChoice* choice = list->GetList();
        ASSERT_TRUE(choice->SetStringSelection(entry)) << entry;
        wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
        e.SetEventObject(choice);
        e.SetInt(choice->GetSelection());
        e.SetString(entry);
        choice->GetEventHandler()->ProcessEvent(e);
        guitest::ProcessEvents();
        SendKeyDown(choice, WXK_RETURN);
        guitest::ProcessEvents();
    }
    // Saved with File > Save As under a new name, closed and opened again.
    CMZ640SetDoc* SaveAndReopen(CMZ640SetDoc* doc, const fs::path& path)
    {
        guitest::ExpectDialog([path](wxDialog* d) {
            guitest::AnswerPath(d, path.string());
            return wxID_OK;
        });
        Command(doc, qvres::ID_FILE_SAVE_AS);
        EXPECT_FALSE(doc->IsModified());
        Frame(doc)->Close();
        guitest::ProcessEvents();
        EXPECT_TRUE(Documents().empty());
        auto* reopened = dynamic_cast<CMZ640SetDoc*>(m_app->OpenDocumentFile(path.string()));
        guitest::ProcessEvents();
        return reopened;
    }
    bool LaidOut(wxWindow* w) { return PumpUntil([w] { return IsLaidOutByToolkit(w); }, 3000); }
};

} // namespace condediting

using condediting::ConditionEditingTest;

// The pane starts closed; the sash at the left edge is grabbed and dragged open, dragged
// back below the minimum it closes again (the splitter stays split, also after a double
// click on the sash), and it opens again.
TEST_F(ConditionEditingTest, MaterialPaneOpensAndClosesWithTheMouse)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 4}});
    ASSERT_NE(doc, nullptr);
    CPaneSplitter* splitter = Frame(doc)->GetSplitter();
    CMatView* mat = Frame(doc)->GetMatView();
    ASSERT_TRUE(PumpUntil([splitter] { return splitter->IsFirstPaneClosed(); }, 3000));
    EXPECT_EQ(mat->GetSize().x, 0);

    DragSash(splitter, 460);
    EXPECT_EQ(splitter->GetSashPosition(), 460);
    EXPECT_EQ(mat->GetSize().x, 460);
    EXPECT_TRUE(LaidOut(mat));
    EXPECT_TRUE(LaidOut(View(doc)->GetGrid()));
    EXPECT_TRUE(mat->GetMatGrid()->IsShownOnScreen());
    EXPECT_TRUE(Screenshot(Frame(doc), "material_pane_dragged_open.png"));

    DragSash(splitter, -455);   // to 5: below the panes' minimum
    EXPECT_TRUE(splitter->IsFirstPaneClosed());
    EXPECT_TRUE(splitter->IsSplit());
    EXPECT_EQ(mat->GetSize().x, 0);
    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.m_x = 1;
    dclick.m_y = splitter->GetClientSize().y / 2;
    splitter->GetEventHandler()->ProcessEvent(dclick);
    guitest::ProcessEvents();
    EXPECT_TRUE(splitter->IsSplit());

    DragSash(splitter, 300);
    EXPECT_EQ(splitter->GetSashPosition(), 300);
    EXPECT_TRUE(LaidOut(mat));
}

// A digital-input mask typed into TRG_V (recorder trigger) is shown, written to the
// condition file and read back as typed, masks above the range value included.
TEST_F(ConditionEditingTest, DigitalInputMasksSurviveSaveAndReopen)
{
    const struct {
        const char* typed;
        const char* shown;
        const char* stored;   // LVL_ST_TRG_VAL in percent of the 10 V range
    } cases[] = {
        {"5", "0005", "5.000000e+001"},   {"A", "000A", "1.000000e+002"},  {"B", "000B", "1.100000e+002"},
        {"12A", "012A", "2.980000e+003"}, {"FFFF", "FFFF", "6.553500e+005"},
    };
    // One digital-input channel per case, after a voltage channel.
    CMZ640SetDoc* doc = OpenWith({{1, 1, 1}, {2, 6, 5}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].typed);
        ASSERT_EQ(grid->Model().SlotType(i + 1), 6);
        TypeIntoCell(grid, i + 1, ColTrgVal, cases[i].typed);
        EXPECT_EQ(grid->GetCellValue(i + 1, ColTrgVal), cases[i].shown);
    }
    const fs::path saved = m_folder / "masks.c2d";
    CMZ640SetDoc* again = SaveAndReopen(doc, saved);
    ASSERT_NE(again, nullptr);
    const std::vector<std::string> lines = ReadLines(saved);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].typed);
        const std::string key = "CHAN2-" + std::to_string(i + 1) + ",";
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&key](const std::string& l) { return l.find(key) != std::string::npos; });
        ASSERT_NE(line, lines.end());
        EXPECT_NE(line->find(std::string(",LVL_ST_TRG_VAL=") + cases[i].stored + ","), std::string::npos) << *line;
        EXPECT_EQ(Grid(again)->GetCellValue(i + 1, ColTrgVal), cases[i].shown);
        EXPECT_EQ(again->m_Conds[0]->m_Channels[static_cast<std::size_t>(i + 1)]->GetTrgMask(),
                  std::stoul(cases[i].shown, nullptr, 16));
    }
}

// A list cell whose text the list does not offer (an unregistered unit, a range the card
// does not list) shows that text while the list is open and keeps it when the list
// closes by Escape or by a click elsewhere; a picked entry is taken when Enter ends the
// edit.
TEST_F(ConditionEditingTest, ListCellsKeepATextTheyDoNotOffer)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 3}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    CChCnd& ch = *doc->m_Conds[0]->m_Channels[0];
    ch.PHYUNIT = "kHz";
    ch.SetRange("7V");
    doc->SendHint(HINT_COND_CHANGED);
    guitest::ProcessEvents();
    const wxString scaleMax = grid->GetCellValue(0, ColScaleMax);

    for (int col : {int(ColPhyUnit), int(ColRange)}) {
        SCOPED_TRACE(col);
        const wxString before = grid->GetCellValue(0, col);
        // Escape.
        DoubleClickOnCell(grid, 0, col);
        CGridCellCombo* list = OpenList(grid);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetList()->GetStringSelection(), before);
        EXPECT_TRUE(LaidOut(list->GetList()));
        SendKeyDown(list->GetList(), WXK_ESCAPE);
        guitest::ProcessEvents();
        EXPECT_FALSE(grid->IsCellEditControlShown());
        EXPECT_EQ(grid->GetCellValue(0, col), before);
        // A click on another cell.
        DoubleClickOnCell(grid, 0, col);
        ASSERT_NE(OpenList(grid), nullptr);
        ClickOnCell(grid, 2, ColName);
        EXPECT_FALSE(grid->IsCellEditControlShown());
        EXPECT_EQ(grid->GetCellValue(0, col), before);
    }
    EXPECT_EQ(ch.PHYUNIT, "kHz");
    EXPECT_EQ(ch.RANGE, "7V");
    EXPECT_EQ(grid->GetCellValue(0, ColScaleMax), scaleMax);

    // A picked entry is taken with Enter, and the grid has the keyboard again.
    DoubleClickOnCell(grid, 0, ColPhyUnit);
    CGridCellCombo* list = OpenList(grid);
    ASSERT_NE(list, nullptr);
    Pick(list, "Hz");
    EXPECT_FALSE(grid->IsCellEditControlShown());
    EXPECT_EQ(ch.PHYUNIT, "Hz");
    EXPECT_EQ(grid->GetCellValue(0, ColPhyUnit), "Hz");
}

// A double click on a text cell shows its editor where the cell is, laid out by the
// toolkit, with one condition open (no recorder tabs); typed keys go into it.
TEST_F(ConditionEditingTest, EditorsAreLaidOutAndShownWithOneCondition)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 4}, {2, 6, 1}});
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(Frame(doc)->GetUnitTabs()->IsShown());
    CMyGridCtrl* grid = Grid(doc);
    for (int col : {int(ColName), int(ColTrgVal)}) {
        SCOPED_TRACE(col);
        DoubleClickOnCell(grid, 1, col);
        CGridCellEdit* editor = grid->GetOpenTextEditor();
        ASSERT_NE(editor, nullptr);
        wxTextCtrl* text = editor->GetTextCtrl();
        EXPECT_TRUE(text->IsShownOnScreen());
        EXPECT_TRUE(LaidOut(text));
        const wxRect cell = grid->CellToRect(1, col);
        EXPECT_EQ(text->GetPosition(), grid->CalcScrolledPosition(cell.GetTopLeft()));
        SendChar(text, '7');
        EXPECT_EQ(text->GetValue().Last(), '7');
        SendKeyDown(text, WXK_ESCAPE);
        guitest::ProcessEvents();
    }
    // After the material pane was dragged open, too.
    DragSash(Frame(doc)->GetSplitter(), 300);
    DoubleClickOnCell(grid, 2, ColMemo);
    ASSERT_NE(grid->GetOpenTextEditor(), nullptr);
    EXPECT_TRUE(LaidOut(grid->GetOpenTextEditor()->GetTextCtrl()));
    EXPECT_TRUE(Screenshot(Frame(doc), "editor_shown.png"));
    SendKeyDown(grid->GetOpenTextEditor()->GetTextCtrl(), WXK_ESCAPE);
}

// A text longer than its column after an edit widens the column (right-aligned texts
// would lose their beginning).
TEST_F(ConditionEditingTest, EditedTextsWidenTheirColumn)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}});
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    TypeIntoCell(grid, 0, ColPhyVal1, "123456789");
    const wxString text = grid->GetCellValue(0, ColPhyVal1);
    EXPECT_EQ(text, "123456789.000");
    EXPECT_GE(grid->GetColSize(ColPhyVal1), grid->TextWidth(FromWx(text)) + 8);
    TypeIntoCell(grid, 1, ColMemo, "a memo much longer than the title of its column");
    EXPECT_GE(grid->GetColSize(ColMemo), grid->TextWidth("a memo much longer than the title of its column") + 8);
}

// The time group is as wide as its caption, also for "HDD Recording Time ( seconds ):".
TEST_F(ConditionEditingTest, TimeCaptionFitsItsGroup)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 2}});
    ASSERT_NE(doc, nullptr);
    auto* group = Control<wxStaticBox>(doc, setframe::IDC_TIME_GROUP);
    for (bool hdd : {true, false, true}) {
        Click(Control<wxCheckBox>(doc, setframe::IDC_HDD_LVL_TRG), hdd);
        const wxString caption = group->GetLabel();
        EXPECT_EQ(caption, hdd ? "HDD Recording Time ( seconds ):" : "Recording Time ( seconds ):");
        EXPECT_GE(group->GetSize().x, group->GetTextExtent(caption).x + 8) << caption;
        EXPECT_TRUE(LaidOut(group));
    }
    EXPECT_TRUE(Screenshot(Frame(doc), "hdd_time_caption.png"));
}
