// A screenshot of the condition frame with its material pane opened on the sample
// table, materials dropped on the channels and the header of the grid's printout, for
// the reviewer (shown on the screen, so it runs with the other window tests one at a time).
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"
#include "editor/CMatView.h"
#include "editor/CMaterialDropTarget.h"
#include "tests/support/TestPaths.h"

#include <wx/config.h>
#include <wx/grid.h>
#include <wx/splitter.h>

using namespace condtest;
using namespace condgrid;

TEST_F(ConditionFrameTest, MaterialPaneScreenshot)
{
    m_config->Write("/QV580DOC_Section/Mat_FilePath", PathToWx(std::string(QV_SAMPLES_DIR) + "/materials_sample.csv"));
    wxConfigBase::Set(m_config.get());
    CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
    wxConfigBase::Set(nullptr);
    ASSERT_NE(doc, nullptr);
    *doc->m_Conds[0] = std::move(*gridtest::MakeCond({{1, 1, 8}, {2, 3, 4}}));
    doc->SendHint(HINT_COND_CHANGED);
    guitest::ProcessEvents();
    FocusFrame();
    DragSash(Frame(doc)->GetSplitter(), 460);
    ASSERT_EQ(Frame(doc)->GetSplitter()->GetSashPosition(), 460);
    CMatView* mat = Frame(doc)->GetMatView();
    ASSERT_EQ(mat->GetMatGrid()->GetNumberRows(), 10);
    mat->GetMatGrid()->SelectRow(3);
    mat->GetMatGrid()->SelectRow(4, true);
    mat->GetMatGrid()->SelectRow(5, true);
    CMyGridCtrl* grid = Grid(doc);
    grid->MakeCellVisible(2, ColMaterial);
    const wxRect r = grid->CellToRect(2, ColMaterial);
    CMaterialDropTarget::SetRunningDragSource(mat);
    EXPECT_TRUE(grid->DropMaterials(grid->CalcScrolledPosition(r.GetTopLeft() + wxPoint(2, 2)), mat));
    CMaterialDropTarget::SetRunningDragSource(nullptr);
    EXPECT_EQ(grid->GetCellValue(3, ColMaterial), "SUS316L stainless steel_SUS-316L");
    // A size change of the main window makes the toolkit place the panes anew (without
    // a window manager it may not do so for the sash alone).
    wxFrame* top = m_app->GetMainFrame();
    top->SetSize(top->GetSize() + wxSize(0, 1));
    PumpUntil([] { return false; }, 300);
    top->SetSize(top->GetSize() - wxSize(0, 1));
    Frame(doc)->Refresh();
    PumpUntil([] { return false; }, 1000);
    EXPECT_TRUE(Screenshot(Frame(doc), "material_pane.png"));
}
