// The advanced trigger lists as the dialog edits them: adding within the limit, deleting
// the rows selected as whole rows, and edits given to the other selected rows.
#include "editor/logic/AdvTrgLogic.h"

#include <gtest/gtest.h>

// The tests sit in the namespace they test, so its names need no using-directive.
namespace advtrg {

namespace {

// Builds a measuring channel from plain ints, narrowed to the 16-bit fields. A number of 0 stands
// for a channel without a number of its own.
std::unique_ptr<CChCnd> Channel(int number, int slot, int ch, const std::string& name)
{
    auto c = std::make_unique<CChCnd>();
    c->m_ChNo = static_cast<std::int16_t>(number);
    c->m_Slot = static_cast<std::int16_t>(slot);
    c->m_Ch = static_cast<std::int16_t>(ch);
    c->NAME = name;
    return c;
}

// Channel numbers start at 1 and names at "n0", so after a deletion the names still tell which
// original rows are left.
TrgList Entries(int n)
{
    TrgList list;
    for (int i = 0; i < n; ++i)
        list.push_back(std::make_unique<CMonitorCh>(static_cast<std::uint16_t>(i + 1), "n" + std::to_string(i), -1,
                                                    0, 0.0, 0.0, 0, 0));
    return list;
}

} // namespace

// Checks the limit first as plain arithmetic and then on a real list.
TEST(AdvTrgLogic, AddLimitOf128)
{
    struct Case {
        int chosen, entries;
        bool can;
    };
    // The sum may reach 128 but not pass it: 8 + 120 is allowed, 9 + 120 = 129 is not. Choosing
    // nothing is refused even on an empty list.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {9, 120, false}, {8, 120, true},
                          {1, 127, true}, {1, 128, false}, {128, 0, true}, {129, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CanAdd(c.chosen, c.entries), c.can) << c.chosen << "+" << c.entries;

    // The second vector holds raw pointers, so this one has to keep the channels alive while they
    // are added.
    std::vector<std::unique_ptr<CChCnd>> owned;
    std::vector<const CChCnd*> nine;
    for (int i = 0; i < 9; ++i) {
        owned.push_back(Channel(i + 1, 1, i, "s" + std::to_string(i)));
        nine.push_back(owned.back().get());
    }
    TrgList list = Entries(120);
    // Adding is all or nothing: the nine do not fit behind 120 entries, and the list stays at 120
    // instead of taking the first eight.
    EXPECT_FALSE(AddChannels(list, nine));
    EXPECT_EQ(list.size(), 120u);
    // Drops "s8". The remaining eight fill rows 120 to 127, so the last row is "s7".
    nine.pop_back();
    EXPECT_TRUE(AddChannels(list, nine));
    ASSERT_EQ(list.size(), 128u);
    const CMonitorCh& added = *list[120];
    EXPECT_EQ(added.m_ChNo, 1);
    EXPECT_EQ(added.m_Name, "s0");
    EXPECT_EQ(added.m_Kind, 0);
    EXPECT_EQ(added.m_X, 0.0);
    EXPECT_EQ(added.m_Y, 0.0);
    EXPECT_EQ(added.m_And, 0);
    EXPECT_EQ(added.m_DataIndex, -1);
    EXPECT_EQ(list[127]->m_Name, "s7");
}

// The number is made by putting the digits of slot and channel side by side: 2 and 5 give 25, 3
// and 12 give 312. Channel C sits in the same place as B but keeps its own number 7.
TEST(AdvTrgLogic, DisplayNumberOfAChannelWithoutItsOwn)
{
    auto a = Channel(0, 2, 5, "A");
    auto b = Channel(0, 3, 12, "B");
    auto c = Channel(7, 3, 12, "C");
    TrgList list;
    ASSERT_TRUE(AddChannels(list, {a.get(), b.get(), c.get()}));
    EXPECT_EQ(list[0]->m_ChNo, 25);
    EXPECT_EQ(list[1]->m_ChNo, 312);
    EXPECT_EQ(list[2]->m_ChNo, 7);
    EXPECT_EQ(CellText(*list[1], ColCh), "Ch312");
}

TEST(AdvTrgLogic, DeleteOnlyTheGivenRows)
{
    TrgList list = Entries(5);
    // The row numbers mean the list before the deletion. The repeated 1 counts once, and 9 and -1
    // are outside the list, so rows 1 and 3 go and the result is 2.
    EXPECT_EQ(DeleteEntries(list, {3, 1, 1, 9, -1}), 2);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->m_Name, "n0");
    EXPECT_EQ(list[1]->m_Name, "n2");
    EXPECT_EQ(list[2]->m_Name, "n4");
    EXPECT_EQ(DeleteEntries(list, {}), 0);
    EXPECT_EQ(list.size(), 3u);
}

// Each case edits one cell of a fresh four-row list and names the other selected rows. The changed
// rows come back with the edited row first, then the others in the order given.
TEST(AdvTrgLogic, EditsReachTheSelectedRows)
{
    struct Case {
        const char* name;
        int index, column;
        const char* text;
        std::vector<int> others;
        std::vector<double> x, y;
        std::vector<int> kinds;
        std::vector<int> changed;
    };
    // Text is read as far as it is a number: "-1.25V" gives -1.25, and "abc" gives 0 but still
    // reports its row. Text equal to what the cell shows changes nothing, not even in the other
    // rows. Row 9 is skipped, and an edited row 4 of 4 ends the edit with no change.
    const Case cases[] = {
        {"X to three rows", 1, ColX, "2.5", {0, 3}, {2.5, 2.5, 0, 2.5}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 3}},
        {"X without a number", 2, ColX, "abc", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2}},
        {"Y with trailing text", 0, ColY, "-1.25V", {}, {0, 0, 0, 0}, {-1.25, 0, 0, 0}, {0, 0, 0, 0}, {0}},
        {"X as it shows", 0, ColX, "0.000", {1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
        {"kind to two rows", 3, ColLogic, "X <= Data < Y", {2, 9}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 4, 4}, {3, 2}},
        {"unknown kind", 1, ColLogic, "Data ~ X", {0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1}},
        {"not an edited column", 1, ColName, "x", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
        {"row outside", 4, ColX, "1", {0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrgList list = Entries(4);
        EXPECT_EQ(ApplyEdit(list, c.index, c.column, c.text, c.others), c.changed);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(list[i]->m_X, c.x[i]) << i;
            EXPECT_EQ(list[i]->m_Y, c.y[i]) << i;
            EXPECT_EQ(list[i]->m_Kind, c.kinds[i]) << i;
        }
    }
    TrgList list = Entries(1);
    (void)ApplyEdit(list, 0, ColX, "abc", {});
    // After text without a number the cell shows the stored 0, not what was typed.
    EXPECT_EQ(CellText(*list[0], ColX), "0.000");
}

// A copy has its own entries, so edits in it do not reach the source list. The latch is the
// exception to copying: it is 1 in the source and starts at 0 in the copy.
TEST(AdvTrgLogic, CopiesAreIndependent)
{
    TrgList list = Entries(2);
    list[0]->m_Latch = 1;
    TrgList copy = CopyList(list);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_NE(copy[0].get(), list[0].get());
    EXPECT_EQ(copy[1]->m_Name, "n1");
    EXPECT_EQ(copy[0]->m_Latch, 0);
    copy[0]->m_X = 5.0;
    EXPECT_EQ(list[0]->m_X, 0.0);
}

} // namespace advtrg
