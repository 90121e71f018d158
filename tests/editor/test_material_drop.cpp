// Materials dropped on the channel grid: consecutive rows from the drop row, the stop
// before the calculated rows, empty materials, and which cells offer the drop.
#include "datafiles/CMaterialItem.h"
#include "editor/logic/MaterialDrop.h"
#include "GridTestConds.h"

#include <gtest/gtest.h>

using namespace condgrid;
using gridtest::MakeCond;

namespace {

// The arguments run name, id, max, min, the same order in which MAT holds them after a drop.
CMaterialItem Material(const std::string& name, const std::string& id, const std::string& max = "500",
                       const std::string& min = "-500")
{
    CMaterialItem m;
    m.m_Material = name;
    m.m_Id = id;
    m.m_Unit = "MPa";
    m.m_Max = max;
    m.m_Min = min;
    return m;
}

// The model gets a raw pointer to m_Cond, and a drop reaches the channels through it, so the
// condition has to outlive its use by the model. Declaring m_Cond before m_Model destroys the
// model first.
class MaterialDropTest : public ::testing::Test {
protected:
    void Build(std::vector<gridtest::SCard> cards, bool calc = false)
    {
        m_Cond = MakeCond(cards);
        // CALC is set before the model is built because the calculated rows are laid out during
        // Build.
        m_Cond->CALC = calc ? 1 : 0;
        SGridInput in;
        in.conds = {m_Cond.get()};
        m_Model.Build(in);
    }
    CChCnd& Ch(int i) { return *m_Cond->m_Channels[static_cast<std::size_t>(i)]; }

    std::unique_ptr<CRecCnd> m_Cond;
    CConditionGridModel m_Model;
};

} // namespace

TEST_F(MaterialDropTest, ThreeMaterialsFillThreeRowsFromTheDropRow)
{
    Build({{1, 1, 8}});
    const CMaterialItem a = Material("Steel", "S1"), b = Material("SUS304", "M-2", "205", "-205"),
                        c = Material("A5052", "AL");
    const SDropResult r = ApplyMaterialDrop(m_Model, 3, ColMaterial, {&a, &b, &c});
    EXPECT_TRUE(r.accepted);
    // Material k lands on drop row + k, so three materials from row 3 take rows 3, 4 and 5.
    EXPECT_EQ(r.rows, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(Ch(3).MAT, (std::array<std::string, 4>{"Steel", "S1", "500", "-500"}));
    EXPECT_EQ(Ch(4).MAT, (std::array<std::string, 4>{"SUS304", "M-2", "205", "-205"}));
    EXPECT_EQ(m_Model.Cell(5, ColMaterial).text, "A5052_AL");
    // The rows on either side of the filled range stay untouched: an empty name and an empty id
    // joined by "_" show as "_".
    EXPECT_EQ(m_Model.Cell(2, ColMaterial).text, "_");
    EXPECT_EQ(m_Model.Cell(6, ColMaterial).text, "_");
    EXPECT_EQ(m_Cond->m_Modified, 0);   // materials set only the document's flag
}

TEST_F(MaterialDropTest, StopsBeforeTheCalculatedRowsAndSkipsEmptyMaterials)
{
    Build({{1, 1, 4}}, true);
    // Four channel rows plus four calculated rows, so row 3 is the last one that can take a
    // material.
    ASSERT_EQ(m_Model.RowCount(), 8);
    const CMaterialItem a = Material("Steel", "S1"), empty = Material("", ""), idOnly = Material("", "X9"),
                        b = Material("Brass", "B");
    // On the last channel row: one material fits.
    SDropResult r = ApplyMaterialDrop(m_Model, 3, ColMaterial, {&a, &b});
    // Brass would fall on row 4, the first calculated row, and is dropped without failing the
    // rest.
    EXPECT_EQ(r.rows, (std::vector<int>{3}));
    EXPECT_EQ(m_Cond->m_CalcCh[0].MAT[0], "");

    // An empty material takes no row; one with an id alone does.
    r = ApplyMaterialDrop(m_Model, 0, ColMaterial, {&empty, &idOnly, &empty, &b});
    // The empty entries are passed over without using up a row: the id-only material takes row 0
    // and Brass row 1, not row 3. Row 2 therefore stays blank.
    EXPECT_EQ(r.rows, (std::vector<int>{0, 1}));
    EXPECT_EQ(m_Model.Cell(0, ColMaterial).text, "_X9");
    EXPECT_EQ(Ch(1).MAT[0], "Brass");
    EXPECT_EQ(Ch(2).MAT[0], "");
}

TEST_F(MaterialDropTest, OnlyAnEditableMaterialCellOffersTheDrop)
{
    Build({{1, 1, 2}}, true);
    const CMaterialItem a = Material("Steel", "S1");
    struct Case {
        int row, col;
        bool selected;
        bool offered;
    };
    // With two channels, rows 0 and 1 are editable and row 2 is the first calculated one. The
    // -1,-1 case stands for no cell at all, and row 9 lies past the grid.
    const Case cases[] = {
        {0, ColMaterial, true, true},  {1, ColMaterial, true, true},   {0, ColMaterial, false, false},
        {0, ColScaleMin, true, false}, {0, ColMemo, true, false},      {-1, -1, true, false},
        {2, ColMaterial, true, false}, {9, ColMaterial, true, false},
    };
    for (const Case& c : cases) {
        // Drag and drop are held to the same expected answer, so a cell that offers the drop also
        // accepts it.
        EXPECT_EQ(AcceptMaterialDrag(m_Model, c.row, c.col, c.selected), c.offered) << c.row << "," << c.col;
        std::vector<const CMaterialItem*> materials;
        // Without a selected material the drop gets an empty list and must refuse it even on a
        // good cell.
        if (c.selected)
            materials.push_back(&a);
        const SDropResult r = ApplyMaterialDrop(m_Model, c.row, c.col, materials);
        EXPECT_EQ(r.accepted, c.offered) << c.row << "," << c.col;
        if (!c.offered) {
            EXPECT_TRUE(r.rows.empty());
        }
    }
    // The calculated row's material stays "-".
    EXPECT_EQ(m_Model.Cell(2, ColMaterial).text, "-");
}
