// The material view in the condition frame: the document's table at opening, loading a
// short form in capitals and a full form through "...", a file that does not read, and
// materials dropped on the channel grid through its drop target (driven by calls with
// points of the grid window).
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"
#include "editor/CMatView.h"
#include "editor/CMaterialDropTarget.h"
#include "tests/support/TestPaths.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

using namespace condtest;
using namespace condgrid;

namespace {

// Follows materials from a file into the pane's table and on to the channels of the grid. A table
// arrives either at opening, from the path kept in the profile, or later through the file prompt;
// the document holds the path and items, and the pane displays them. The drop tests then select
// table rows, name the pane as the running drag source and call the drop target and the grid in
// the order of a real drag. The profile must be set before a document opens and stay in place
// until it has closed, because closing writes the path back.
const char* const kShortForm = "Steels of the rig\r\nNo,MATERIAL,ID,UNIT,MAX,MIN\r\n"
                               "1,SS400,ST-1,MPa,245,-245\r\n2,S45C,ST-2,MPa,345,-345\r\n"
                               "3,,,MPa,0,0\r\n4,SUS304,SUS-4,MPa,205,-205\r\n";

// Heading and item line come from CMaterialItem itself, so this text follows the class when its
// format changes. Fields not set here keep the item's defaults.
std::string FullForm()
{
    CMaterialItem a;
    a.m_Material = "A5052";
    a.m_Id = "AL-1";
    a.m_Unit = "MPa";
    a.m_Max = "215";
    a.m_Min = "-215";
    return std::string("Material Parameter File\r\nAlloys\r\n") + CMaterialItem::kHeading + "\r\n" + a.Format() + "\r\n";
}

class MaterialViewTest : public ConditionFrameTest {
protected:
    void Write(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps the \r\n line ends as given on every platform. The temporary stream
        // closes at the end of the statement, so the file is complete on return. A folder within
        // name has to exist already, as the stream does not create it.
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }
    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }
    // The material file the next document reads at opening (the document reads and
    // writes the program's profile).
    void SetProfilePath(const std::string& path)
    {
        m_config->Write("/QV580DOC_Section/Mat_FilePath", PathToWx(path));
        // Makes the fixture's config the global one that wxConfigBase::Get returns. The fixture
        // goes on owning it, so TearDown has to take it out again. Call this before OpenFixture,
        // since the path is read while the document opens.
        wxConfigBase::Set(m_config.get());
    }
    std::string ProfilePath() const
    {
        return PathFromWx(m_config->Read("/QV580DOC_Section/Mat_FilePath", wxString()));
    }
    void CloseDocuments()
    {
        // With the modified flag cleared, closing has no changes to ask about, so no unexpected
        // prompt stops the test.
        for (CMZ640SetDoc* d : Documents())
            d->Modify(false);
        m_app->GetDocManager()->CloseDocuments(true);
        guitest::ProcessEvents();
    }
    void TearDown() override
    {
        // The order matters: the documents write their path to the profile as they close, so they
        // go first. The global config is then unset before the base class cleans up, so that it
        // does not point to a config that is gone.
        CloseDocuments();
        wxConfigBase::Set(nullptr);
        ConditionFrameTest::TearDown();
    }
    static CMatView* Mat(CMZ640SetDoc* doc) { return Frame(doc)->GetMatView(); }
    // "..." pressed, the prompt answered with path (or cancelled when empty); a message
    // naming error is expected after it when given.
    std::string PressLoad(CMZ640SetDoc* doc, const std::string& path, const char* error = nullptr)
    {
        // Filled in by the dialog callback while the prompt is open and returned at the end. It
        // stays empty if the dialog is not a wxFileDialog.
        std::string startFolder;
        // The answers are lined up before the button event is sent, because the modal dialogs open
        // and end inside ProcessEvent and there would be no later chance to reply.
        guitest::ExpectDialog(
            [&](wxDialog* d) {
                // The folder is read before AnswerPath gives the dialog a new path, so it is the
                // one the program chose to start in.
                if (auto* f = dynamic_cast<wxFileDialog*>(d))
                    startFolder = PathFromWx(f->GetDirectory());
                if (path.empty())
                    return int{wxID_CANCEL};
                guitest::AnswerPath(d, path);
                return int{wxID_OK};
            },
            "Select a Material Template File(*.zai) or CSV File(*.csv)");
        if (error)
            guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, error);
        wxButton* button = Mat(doc)->GetLoadButton();
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
        guitest::ProcessEvents();
        // An answer still waiting here would mean that an expected prompt or error message never
        // opened.
        EXPECT_EQ(guitest::PendingDialogs(), 0u);
        return startFolder;
    }
    static std::vector<std::string> Column(wxGrid* g, int col)
    {
        std::vector<std::string> out;
        for (int r = 0; r < g->GetNumberRows(); ++r)
            out.push_back(FromWx(g->GetCellValue(r, col)));
        return out;
    }
};

} // namespace

TEST_F(MaterialViewTest, ShowsTheDocumentsTableFromItsProfilePath)
{
    SetProfilePath(std::string(QV_SAMPLES_DIR) + "/materials_sample.csv");
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    CMatView* mat = Mat(doc);
    ASSERT_NE(mat, nullptr);
    // The frame and the view must hand out the same pane, not two of them.
    EXPECT_EQ(mat, View(doc)->GetMatPane());
    wxGrid* g = mat->GetMatGrid();
    EXPECT_EQ(g->GetId(), CMatView::IDC_MAT_GRID);
    ASSERT_EQ(g->GetNumberCols(), 6);
    const char* titles[] = {"No.", "Materials", "ID", "Unit", "MaxSpec.Value", "MinSpec.Value"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(g->GetColLabelValue(c), titles[c]);
    ASSERT_EQ(g->GetNumberRows(), 10);
    EXPECT_EQ(g->GetCellValue(0, 0), "1");
    EXPECT_EQ(g->GetCellValue(9, 0), "10");
    EXPECT_EQ(g->GetCellValue(0, 1), "SS400 structural steel");
    EXPECT_EQ(g->GetCellValue(3, 2), "SUS-304");
    EXPECT_EQ(g->GetCellValue(7, 4), "505");
    EXPECT_EQ(g->GetCellValue(7, 5), "-505");
    EXPECT_FALSE(g->IsEditable());
    EXPECT_EQ(g->GetSelectionMode(), wxGrid::wxGridSelectRows);
    EXPECT_EQ(mat->GetPathText()->GetLabel(), PathToWx(doc->m_MatFilePath));
    // Filling the table at opening must not count as a change to the document.
    EXPECT_FALSE(doc->IsModified());

    // The pane opened (the pointer tests drag it open) shows the path, the button and
    // the grid.
    Frame(doc)->GetSplitter()->SetSashPosition(420);
    guitest::ProcessEvents();
    // The layout checks below need an open pane, so the test stops here if the splitter did not
    // accept the position.
    ASSERT_EQ(Frame(doc)->GetSplitter()->GetSashPosition(), 420);
    const wxRect button = mat->GetLoadButton()->GetRect();
    const wxRect path = mat->GetPathText()->GetRect();
    // GetRight is the last pixel inside the rectangle, hence the + 1: a button at x 300 with width
    // 80 gives 379 + 1 = 380, flush with a client area 380 wide. The same sum below shows that the
    // path text ends exactly where the button begins.
    EXPECT_EQ(button.GetRight() + 1, mat->GetClientSize().x);
    EXPECT_EQ(path.x, 0);
    EXPECT_EQ(path.GetRight() + 1, button.x);
    EXPECT_GT(g->GetPosition().y, path.GetBottom());
    EXPECT_EQ(g->GetSize().x, mat->GetClientSize().x);
}

TEST_F(MaterialViewTest, NoFileGivesTheTitleRowOnly)
{
    SetProfilePath("");
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Mat(doc)->GetMatGrid()->GetNumberRows(), 0);
    EXPECT_EQ(Mat(doc)->GetPathText()->GetLabel(), "");
    // Cancel changes nothing.
    PressLoad(doc, "");
    EXPECT_EQ(Mat(doc)->GetMatGrid()->GetNumberRows(), 0);
}

TEST_F(MaterialViewTest, LoadsAShortFormInCapitalsAndAFullForm)
{
    // The folder has a dot in its name and the file's extension is in capitals, and the load has
    // to cope with both.
    fs::create_directories(m_folder / "set.v2");
    Write("set.v2/X.CSV", kShortForm);
    Write("alloys.zai", FullForm());
    SetProfilePath("");
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    // The pointer is kept across both loads, which relies on the pane refilling this grid and not
    // replacing it.
    wxGrid* g = Mat(doc)->GetMatGrid();

    PressLoad(doc, PathOf("set.v2/X.CSV"));
    EXPECT_EQ(doc->m_MatFilePath, PathOf("set.v2/X.CSV"));
    EXPECT_EQ(doc->m_MatData.m_Title, "Steels of the rig");
    // The third line of the file has no name or ID but still takes a row, so table rows keep
    // matching the lines of the file.
    EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"SS400", "S45C", "", "SUS304"}));
    EXPECT_EQ(Column(g, 2), (std::vector<std::string>{"ST-1", "ST-2", "", "SUS-4"}));
    EXPECT_EQ(Column(g, 3), (std::vector<std::string>{"MPa", "MPa", "MPa", "MPa"}));
    EXPECT_EQ(Mat(doc)->GetPathText()->GetLabel(), PathToWx(PathOf("set.v2/X.CSV")));
    EXPECT_FALSE(doc->IsModified());

    // The prompt starts in the present file's folder.
    EXPECT_EQ(PressLoad(doc, PathOf("alloys.zai")), PathOf("set.v2"));
    EXPECT_EQ(doc->m_MatFilePath, PathOf("alloys.zai"));
    // The new file replaces the table: four rows become one, with nothing appended.
    ASSERT_EQ(g->GetNumberRows(), 1);
    EXPECT_EQ(g->GetCellValue(0, 1), "A5052");
    EXPECT_EQ(g->GetCellValue(0, 4), "215");
    // FullForm does not set this field, so the value comes from CMaterialItem and not from text in
    // this test.
    EXPECT_EQ(doc->m_MatData.m_Items[0]->m_CalUnit, "h");

    // The path goes back to the profile when the document closes.
    CloseDocuments();
    // The document and its grid are gone by now, so only the profile may be read after the close.
    EXPECT_EQ(ProfilePath(), PathOf("alloys.zai"));
}

TEST_F(MaterialViewTest, AFileThatDoesNotReadKeepsTheTable)
{
    Write("X.CSV", kShortForm);
    // The file starts much like a full form but has no item line after its heading.
    Write("broken.zai", "Material Parameter File \r\nAlloys\r\nMATERIAL\r\n");
    // The good table is loaded at opening, so there are four rows to lose when the later load
    // fails.
    SetProfilePath(PathOf("X.CSV"));
    CMZ640SetDoc* doc = OpenFixture("cond_full.c2d");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(Mat(doc)->GetMatGrid()->GetNumberRows(), 4);

    // The last argument makes PressLoad expect a second dialog, one whose message names the file.
    PressLoad(doc, PathOf("broken.zai"), "broken.zai");
    EXPECT_EQ(doc->m_MatFilePath, PathOf("X.CSV"));
    EXPECT_EQ(doc->m_MatData.m_Items.size(), 4u);
    EXPECT_EQ(Mat(doc)->GetMatGrid()->GetNumberRows(), 4);
    EXPECT_EQ(Mat(doc)->GetMatGrid()->GetCellValue(3, 1), "SUS304");
    EXPECT_EQ(Mat(doc)->GetPathText()->GetLabel(), PathToWx(PathOf("X.CSV")));
    EXPECT_FALSE(doc->IsModified());
}

namespace {

class MaterialDropUiTest : public MaterialViewTest {
protected:
    // An offline document of voltage channels (and the calculated ones when calc) with
    // the short-form table.
    CMZ640SetDoc* OpenWithMaterials(int channels, bool calc)
    {
        Write("X.CSV", kShortForm);
        SetProfilePath(PathOf("X.CSV"));
        CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
        if (!doc)
            return nullptr;
        *doc->m_Conds[0] = std::move(*gridtest::MakeCond({{1, 1, channels}}));
        // CALC is set after the assignment above, which replaces the whole condition and would
        // overwrite it. The hint then brings the views up to date, and clearing the modified flag
        // last means a later IsModified can be put down to the drop alone.
        doc->m_Conds[0]->CALC = calc ? 1 : 0;
        doc->SendHint(HINT_COND_CHANGED);
        doc->Modify(false);
        guitest::ProcessEvents();
        return doc;
    }
    static void SelectMaterials(CMZ640SetDoc* doc, std::initializer_list<int> rows)
    {
        wxGrid* g = Mat(doc)->GetMatGrid();
        g->ClearSelection();
        // The true adds the row to the selection; without it each call would drop the rows
        // selected before.
        for (int r : rows)
            g->SelectRow(r, true);
    }
    // A point inside a cell, in the grid window's coordinates.
    static wxPoint CellPoint(CMyGridCtrl* grid, int row, int col)
    {
        // CellToRect gives a position in the whole scrollable grid, while a drop target receives
        // points of the visible window. CalcScrolledPosition takes the scroll offset away; for an
        // unscrolled grid the point stays the same.
        const wxRect r = grid->CellToRect(row, col);
        return grid->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    }
    static CMaterialDropTarget* Target(CMyGridCtrl* grid)
    {
        // The target sits on the inner window that draws the cells, not on the grid control. The
        // result is null if that window has no drop target or one of another class.
        return dynamic_cast<CMaterialDropTarget*>(grid->GetGridWindow()->GetDropTarget());
    }
};

} // namespace

TEST_F(MaterialDropUiTest, ThreeMaterialsOnRowFour)
{
    CMZ640SetDoc* doc = OpenWithMaterials(8, false);
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    CMaterialDropTarget* target = Target(grid);
    ASSERT_NE(target, nullptr);
    CMatView* mat = Mat(doc);
    // Materials 1, 2 and 4 (3 is empty in the file and would take no row anyway).
    SelectMaterials(doc, {0, 1, 3});
    EXPECT_EQ(mat->SelectedRows(), (std::vector<int>{0, 1, 3}));

    // The running source is static and shared by all drop targets. It is set by hand because no
    // real drag runs here, and it has to be cleared afterwards so that no pointer to a closed view
    // is left for a later test.
    CMaterialDropTarget::SetRunningDragSource(mat);
    // Only Material_ID offers the drop while dragging.
    EXPECT_EQ(target->OnDragOver(CellPoint(grid, 3, ColScaleMin).x, CellPoint(grid, 3, ColScaleMin).y, wxDragCopy),
              wxDragNone);
    EXPECT_EQ(target->OnDragOver(CellPoint(grid, 3, ColMemo).x, CellPoint(grid, 3, ColMemo).y, wxDragCopy), wxDragNone);
    const wxPoint drop = CellPoint(grid, 3, ColMaterial);
    EXPECT_EQ(target->OnEnter(drop.x, drop.y, wxDragCopy), wxDragCopy);
    // OnDrop only says whether the drop is accepted; the channels are filled by DropMaterials on
    // the next line.
    EXPECT_TRUE(target->OnDrop(drop.x, drop.y));
    EXPECT_TRUE(grid->DropMaterials(drop, mat));   // what OnData does with the drag's data
    CMaterialDropTarget::SetRunningDragSource(nullptr);
    guitest::ProcessEvents();

    CRecCnd& c = *doc->m_Conds[0];
    // The channel holds name, ID, maximum and minimum in this order, while the cell shows name and
    // ID joined by an underscore. Table rows 0, 1 and 3 go to grid rows 3, 4 and 5 without a gap.
    // Rows 2 and 6 around them still show "_", which is what two empty texts give.
    EXPECT_EQ(c.m_Channels[3]->MAT, (std::array<std::string, 4>{"SS400", "ST-1", "245", "-245"}));
    EXPECT_EQ(grid->GetCellValue(4, ColMaterial), "S45C_ST-2");
    EXPECT_EQ(grid->GetCellValue(5, ColMaterial), "SUS304_SUS-4");
    EXPECT_EQ(grid->GetCellValue(6, ColMaterial), "_");
    EXPECT_EQ(grid->GetCellValue(2, ColMaterial), "_");
    EXPECT_TRUE(doc->IsModified());
    // A drop marks the document as changed but leaves the condition's own m_Modified at 0.
    EXPECT_EQ(c.m_Modified, 0);

    // Rows 2 and 3 of the table onto the first channel fill two channels.
    SelectMaterials(doc, {1, 2});
    CMaterialDropTarget::SetRunningDragSource(mat);
    EXPECT_TRUE(grid->DropMaterials(CellPoint(grid, 0, ColMaterial), mat));
    CMaterialDropTarget::SetRunningDragSource(nullptr);
    EXPECT_EQ(grid->GetCellValue(0, ColMaterial), "S45C_ST-2");
    EXPECT_EQ(grid->GetCellValue(1, ColMaterial), "_");   // the empty material took no row
}

TEST_F(MaterialDropUiTest, RefusedOnACalculatedRowAndFromAnotherView)
{
    CMZ640SetDoc* doc = OpenWithMaterials(2, true);
    ASSERT_NE(doc, nullptr);
    CMyGridCtrl* grid = Grid(doc);
    // Two channels plus four calculated rows, so row 2 is the first calculated one.
    ASSERT_EQ(grid->GetNumberRows(), 6);
    CMaterialDropTarget* target = Target(grid);
    CMatView* mat = Mat(doc);
    SelectMaterials(doc, {0});
    CMaterialDropTarget::SetRunningDragSource(mat);
    const wxPoint calc = CellPoint(grid, 2, ColMaterial);
    EXPECT_EQ(target->OnDragOver(calc.x, calc.y, wxDragCopy), wxDragNone);
    EXPECT_FALSE(target->OnDrop(calc.x, calc.y));
    // DropMaterials has to refuse by itself as well, not just rely on the target having turned the
    // drop down.
    EXPECT_FALSE(grid->DropMaterials(calc, mat));
    EXPECT_EQ(grid->GetCellValue(2, ColMaterial), "-");
    // A drag from some other material view is refused everywhere.
    int other = 0;
    // A row that can take materials, so the refusals below are due to the source or the empty
    // selection, not to the cell.
    const wxPoint channel = CellPoint(grid, 1, ColMaterial);
    CMaterialDropTarget::SetRunningDragSource(&other);
    EXPECT_EQ(target->OnDragOver(channel.x, channel.y, wxDragCopy), wxDragNone);
    EXPECT_FALSE(grid->DropMaterials(channel, &other));
    // No material selected: nothing is offered.
    CMaterialDropTarget::SetRunningDragSource(mat);
    Mat(doc)->GetMatGrid()->ClearSelection();
    EXPECT_EQ(target->OnDragOver(channel.x, channel.y, wxDragCopy), wxDragNone);
    CMaterialDropTarget::SetRunningDragSource(nullptr);
    // None of the refused drops may leave a trace, neither in the modified flag nor in the
    // channel.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[1]->MAT[0], "");
}

TEST(MaterialDataObject, NamesItsSourceOnlyInThisProcess)
{
    int view = 0;
    CMaterialDataObject data(&view);
    // In the process that made the data, the source comes back as the very same pointer.
    EXPECT_EQ(data.Source(), &view);
    // The same bytes arriving from another program name nothing here.
    const std::string foreign = std::to_string(::getpid() + 1) + ":1234";
    CMaterialDataObject other;
    other.SetData(foreign.size(), foreign.data());
    // The value after the colon must not be turned into a pointer, since an address from another
    // process means nothing here.
    EXPECT_EQ(other.Source(), nullptr);
    EXPECT_EQ(CMaterialDataObject().Source(), nullptr);
}
