// The condition frame under the X server's own pointer, on a desktop with a window
// manager: the material pane dragged open from the frame's left edge, closed and opened
// again as often as the user likes.
#include "ConditionFrameFixture.h"

#include "GridTestConds.h"
#include "editor/CMatView.h"
#include "tests/support/gui/RealPointer.h"

using namespace condtest;

namespace {

class PointerConditionFrameTest : public ConditionFrameTest {
protected:
    CMZ640SetDoc* OpenWith(const std::vector<gridtest::SCard>& cards)
    {
        CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
        if (!doc)
            return nullptr;
        *doc->m_Conds[0] = std::move(*gridtest::MakeCond(cards));
        doc->SendHint(HINT_COND_CHANGED);
        doc->Modify(false);
        guitest::ProcessEvents();
        guitest::PumpUntil([&] { return Frame(doc)->IsShownOnScreen(); });
        return doc;
    }
    guitest::CRealPointer m_pointer;
};

} // namespace

// The pane starts closed. Grabbed anywhere on the sash at the left edge and dragged to
// the right, it opens where the pointer is let go; the sash dragged back to the edge
// closes it; and it opens again, three times over.
TEST_F(PointerConditionFrameTest, MaterialPaneOpensClosesAndOpensAgainFromTheLeftEdge)
{
    CMZ640SetDoc* doc = OpenWith({{1, 1, 4}});
    ASSERT_NE(doc, nullptr);
    CPaneSplitter* splitter = Frame(doc)->GetSplitter();
    CMatView* mat = Frame(doc)->GetMatView();
    ASSERT_TRUE(guitest::PumpUntil([&] { return splitter->IsFirstPaneClosed(); }));
    const int y = splitter->GetClientSize().y / 2;
    const int sash = splitter->GetSashSize();
    ASSERT_GT(sash, 0);
    for (int round = 0; round < 3; ++round) {
        for (int grab = 0; grab < sash; ++grab) {
            SCOPED_TRACE("round " + std::to_string(round) + ", grabbed at x = " + std::to_string(grab));
            const int open = 300 + 20 * grab;
            m_pointer.Drag(guitest::ScreenPoint(splitter, {grab, y}), guitest::ScreenPoint(splitter, {open, y}));
            EXPECT_TRUE(guitest::PumpUntil([&] { return splitter->GetSashPosition() == open - grab; }))
                << "sash at " << splitter->GetSashPosition();
            EXPECT_TRUE(guitest::PumpUntil([&] { return mat->IsShownOnScreen() && mat->GetSize().x == open - grab; }));
            // What lies under the pointer now is the sash (the splitter), not a pane.
            EXPECT_EQ(guitest::WindowUnderPointer(), splitter);

            const int from = splitter->GetSashPosition() + sash / 2;
            m_pointer.Drag(guitest::ScreenPoint(splitter, {from, y}), guitest::ScreenPoint(splitter, {3, y}));
            EXPECT_TRUE(guitest::PumpUntil([&] { return splitter->IsFirstPaneClosed(); }))
                << "sash at " << splitter->GetSashPosition();
            EXPECT_TRUE(splitter->IsSplit());
        }
    }
}
