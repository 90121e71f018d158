// The condition frame's dialog-bar rules and the grid cells' edit modes and geometry.
#include "editor/logic/ConditionBarLogic.h"
#include "editor/logic/GridCellLogic.h"
#include "model/CRecCnd.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace condbar;

namespace {

// Owns the records in one list and offers raw pointers to them in another, the form the condbar
// calls take. The pointers stay valid only while this object lives.
struct Conds {
    Conds(int n)
    {
        for (int i = 0; i < n; ++i) {
            owned.push_back(std::make_unique<CRecCnd>());
            // Starts from a cleared flag, so a 1 seen later in a test was set by the call under
            // test.
            owned.back()->m_Modified = 0;
            ptrs.push_back(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<CRecCnd>> owned;
    std::vector<CRecCnd*> ptrs;
};

} // namespace

TEST(ConditionBar, RateSeries)
{
    // The sizes fix the last valid index of a series: 20 rates put "200kHz" at index 19 in the
    // table below, and 13 put "128kHz" at 12.
    EXPECT_EQ(RateSeries(SeriesA).size(), 20u);
    EXPECT_EQ(RateSeries(SeriesB).size(), 13u);
    EXPECT_EQ(RateSeries(SeriesC), (std::vector<std::string>{"3Hz", "30Hz", "300Hz", "3kHz"}));
    struct Case {
        const char* rate;
        // A rate found in no series gives SeriesNone with index -1. The match is case-sensitive,
        // so "1khz" is not found.
        int series, index;
    } cases[] = {{"0.1Hz", SeriesA, 0}, {"200kHz", SeriesA, 19}, {"51.2Hz", SeriesB, 2}, {"128kHz", SeriesB, 12},
                 {"3kHz", SeriesC, 3}, {"0Hz", SeriesNone, -1}, {"1khz", SeriesNone, -1}};
    for (const Case& k : cases) {
        SRatePlace p = FindRate(k.rate);
        EXPECT_EQ(p.series, k.series) << k.rate;
        EXPECT_EQ(p.index, k.index) << k.rate;
    }
}

TEST(ConditionBar, SeriesWithoutTheRateTakesItsFirstRateEverywhere)
{
    Conds c(2);
    c.ptrs[0]->RATE = "51.2Hz";
    c.ptrs[1]->RATE = "51.2Hz";
    bool changed = false;
    // The return value is the index of the rate now in force. "51.2Hz" is already entry 2 of
    // SeriesB, so nothing is written and the modified flags stay 0.
    EXPECT_EQ(ChooseSeries(c.ptrs, *c.ptrs[0], SeriesB, &changed), 2);
    EXPECT_FALSE(changed);
    EXPECT_EQ(c.ptrs[1]->m_Modified, 0);
    // SeriesA has no "51.2Hz", so the choice falls back to index 0 and writes "0.1Hz" to both
    // conditions, not just to the one passed as current.
    EXPECT_EQ(ChooseSeries(c.ptrs, *c.ptrs[0], SeriesA, &changed), 0);
    EXPECT_TRUE(changed);
    for (CRecCnd* p : c.ptrs) {
        EXPECT_EQ(p->RATE, "0.1Hz");
        EXPECT_EQ(p->m_Modified, 1);
    }
    EXPECT_TRUE(IsSubSamplingOffered(*c.ptrs[0]));
    c.ptrs[0]->RATE = "1Hz";
    EXPECT_FALSE(IsSubSamplingOffered(*c.ptrs[0]));
}

TEST(ConditionBar, TimesGoToTheHddTimesWhileTheHddTriggerIsOn)
{
    Conds c(2);
    c.ptrs[1]->HDD_LVL_TRG = 1;
    c.ptrs[0]->HDD_LVL_TRG = 1;
    // The second argument picks the time: false the pre time, true the post time. With HDD_LVL_TRG
    // on, the value lands in the HDD field and m_Modified stays 0.
    SetTimeAll(c.ptrs, false, 7);
    for (CRecCnd* p : c.ptrs) {
        EXPECT_EQ(p->HDD_PRE_TIME, 7);
        EXPECT_EQ(p->PRE_TIME, 0);
        EXPECT_EQ(p->m_Modified, 0);
    }
    EXPECT_EQ(ShownPreTime(*c.ptrs[0]), 7);
    c.ptrs[0]->HDD_LVL_TRG = 0;
    // The target is decided per condition, so one call can split: the first, now with its trigger
    // off, takes 30 in POST_TIME and is flagged, while the second takes it in HDD_POST_TIME and is
    // not.
    SetTimeAll(c.ptrs, true, 30);
    EXPECT_EQ(c.ptrs[0]->POST_TIME, 30);
    EXPECT_EQ(c.ptrs[0]->m_Modified, 1);
    EXPECT_EQ(c.ptrs[1]->HDD_POST_TIME, 30);
    EXPECT_EQ(c.ptrs[1]->m_Modified, 0);
    EXPECT_EQ(ShownPostTime(*c.ptrs[1]), 30);
    EXPECT_EQ(TimeGroupCaption(true), "HDD Recording Time ( seconds ):");
    EXPECT_EQ(TimeGroupCaption(false), "Recording Time ( seconds ):");
}

TEST(ConditionBar, WholeNumbersSaturate)
{
    struct Case {
        const char* text;
        // Parsing skips leading blanks and stops at the first character that doesn't fit, so "1.5"
        // gives 1 and text without leading digits gives 0. Values beyond int are clamped:
        // 2147483648 is one above INT_MAX.
        int value;
    } cases[] = {{"", 0}, {"12", 12}, {"1.5", 1}, {"  42", 42}, {"abc", 0}, {".5", 0},
                 {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN}, {"2147483648", INT_MAX}};
    for (const Case& k : cases)
        EXPECT_EQ(ParseWholeNumber(k.text), k.value) << k.text;
}

TEST(ConditionBar, FileNames)
{
    struct Case {
        const char* name;
        // Separators and control characters are refused, while an empty name passes. A plain byte
        // search for a backslash would wrongly refuse the double-byte case, whose second byte has
        // the same value.
        bool ok;
    } cases[] = {{"T1", true},    {"", true},        {"a\\b", false},    {"a/b", false},
                 {"a\x01", false}, {"a\tb", false},  {"\x95\x5C", true}, // a double-byte character ending in 0x5C
                 {"Run_A.x", true}};
    for (const Case& k : cases)
        EXPECT_EQ(IsValidFileName(k.name), k.ok) << k.name;

    // Trailing backslashes of the folder collapse into a single separator. An empty folder still
    // gets one, giving "\T1".
    EXPECT_EQ(ComposeBaseFileName("CARD\\", "T1"), "CARD\\T1");
    EXPECT_EQ(ComposeBaseFileName("CARD\\\\", "T1"), "CARD\\T1");
    EXPECT_EQ(ComposeBaseFileName("", "T1"), "\\T1");
    std::string folder, name;
    // The cut is at the last backslash, which belongs to neither part. "Test" and "\Test"
    // therefore split alike, and the leading backslash can't be recovered from the result.
    SplitCardPath("CARD\\SUB\\T1", folder, name);
    EXPECT_EQ(folder, "CARD\\SUB");
    EXPECT_EQ(name, "T1");
    SplitCardPath("Test", folder, name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "Test");
    SplitCardPath("\\Test", folder, name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "Test");

    Conds c(2);
    // A refused name returns false before anything is written: the record keeps its initial "Test"
    // and its flag stays 0.
    EXPECT_FALSE(SetBaseFileNameAll(c.ptrs, "CARD", "a\\b"));
    EXPECT_EQ(c.ptrs[0]->BASE_FILE_NAME, "Test");
    EXPECT_EQ(c.ptrs[0]->m_Modified, 0);
    EXPECT_TRUE(SetBaseFileNameAll(c.ptrs, "CARD\\", "T1"));
    for (CRecCnd* p : c.ptrs) {
        EXPECT_EQ(p->BASE_FILE_NAME, "CARD\\T1");
        EXPECT_EQ(p->m_Modified, 1);
    }
}

TEST(ConditionBar, TabsAndRoles)
{
    CRecCnd c;
    c.SYNC = CRecCnd::SyncMaster;
    EXPECT_EQ(TabText(c, "127.0.0.3"), "MASTER - 127.0.0.3");
    EXPECT_EQ(SyncRoleNames(), (std::vector<std::string>{"SINGLE", "MASTER", "SLAVE"}));
    // Role codes lie 10 above the index in the name list: index 2 gives 12, and code 11 gives
    // index 1. A code that is no role gives -1.
    EXPECT_EQ(SyncRoleOf(2), 12);
    EXPECT_EQ(SyncIndexOf(11), 1);
    EXPECT_EQ(SyncIndexOf(3), -1);
}

TEST(GridCell, EditModes)
{
    using gridcell::AcceptChar;
    // Each character of both strings is tested on its own. Mode 2 takes upper-case hex digits
    // only; mode 6 adds '+' and the exponent letter to what mode 5 takes.
    struct Case {
        int mode;
        const char* accepted;
        const char* refused;
    } cases[] = {
        {0, "aA1-.e\x16 ", ""},
        {7, "aA1-", ""},
        {1, "0123456789\b", "aA-.e \x16"},
        {4, "09\b", "-"},
        {2, "0129ABCDEF\b", "abcdefG-.\x16"},
        {3, "09-\b", ".+"},
        {5, "09-.\b", "e+E\x16"},
        {6, "09-.+eE\b", "aF\x16"},
    };
    for (const Case& k : cases) {
        for (const char* p = k.accepted; *p; ++p)
            EXPECT_TRUE(AcceptChar(k.mode, static_cast<unsigned char>(*p))) << k.mode << " '" << *p << "'";
        for (const char* p = k.refused; *p; ++p)
            EXPECT_FALSE(AcceptChar(k.mode, static_cast<unsigned char>(*p))) << k.mode << " '" << *p << "'";
    }
    // Refused characters are dropped and the rest closes up, so "1e3" becomes 13 in mode 5, a
    // different number, while mode 6 keeps the exponent.
    EXPECT_EQ(gridcell::StripDisallowed(5, "1e3"), "13");
    EXPECT_EQ(gridcell::StripDisallowed(6, "1e3"), "1e3");
    EXPECT_EQ(gridcell::StripDisallowed(2, "aA\tB"), "AB");
    EXPECT_EQ(gridcell::StripDisallowed(0, "a\tb"), "a\tb");
    // At the end of an edit only the changed part is cleaned.
    using gridcell::StripDisallowedEdit;
    EXPECT_EQ(StripDisallowedEdit(5, "5.000(50%)", "5.000(50%)"), "5.000(50%)");
    EXPECT_EQ(StripDisallowedEdit(5, "5.000(50%)", "6.000(50%)"), "6.000(50%)");
    // The common start "5" and common end ".000(50%)" are kept, and only the "x" between them is
    // filtered. Filtering the whole text would lose the "(", "%" and ")" that mode 5 refuses.
    EXPECT_EQ(StripDisallowedEdit(5, "5.000(50%)", "5x.000(50%)"), "5.000(50%)");
    // Nothing is shared with the old text here, so the whole new text is filtered.
    EXPECT_EQ(StripDisallowedEdit(5, "5.000(50%)", "1e3"), "13");
    EXPECT_EQ(StripDisallowedEdit(6, "start", "start"), "start");
    EXPECT_EQ(StripDisallowedEdit(2, "00AB", "00\xC3\xA9" "AB"), "00AB");   // a pasted accented letter
    EXPECT_EQ(StripDisallowedEdit(0, "a", "b\x01"), "b\x01");
}

TEST(GridCell, StartKeys)
{
    using namespace gridcell;
    EXPECT_EQ(ClassifyStartKey(kStartMouse), StartAction::CaretAtEnd);
    EXPECT_EQ(ClassifyStartKey(kKeyEnter), StartAction::CaretAtEnd);
    EXPECT_EQ(ClassifyStartKey(kKeyBack), StartAction::CaretAtEndBackspace);
    for (int k : {kKeyTab, kKeySpace, kKeyPageUp, kKeyPageDown, kKeyEnd, kKeyHome, kKeyLeft, kKeyUp, kKeyRight, kKeyDown})
        EXPECT_EQ(ClassifyStartKey(k), StartAction::SelectAll) << k;
    // These keys replace the cell's text with the typed character. 0x3042 shows that a key code
    // may exceed one byte.
    for (int k : {int('a'), int('5'), int('-'), 0x3042})
        EXPECT_EQ(ClassifyStartKey(k), StartAction::SelectAllAndType) << k;
}

TEST(GridCell, BoxAndSwatchGeometry)
{
    using namespace gridcell;
    const SRect cell{100, 40, 60, 20};
    // The box sits 3 in from the left (100 + 3) and is centred vertically: 40 + (20 - 14) / 2 =
    // 43. Its right edge, 103 + 14 = 117, is already outside.
    const SRect box = CheckBoxRect(cell, 14, 3);
    EXPECT_EQ(box, (SRect{103, 43, 14, 14}));
    EXPECT_TRUE(box.Contains(103, 43));
    EXPECT_FALSE(box.Contains(117, 50));
    EXPECT_FALSE(box.Contains(102, 50));
    // The text starts after the box and a margin on both sides of it, 100 + 3 + 14 + 3 = 120, and
    // takes the remaining 40 of the width.
    EXPECT_EQ(CheckTextRect(cell, 14, 3), (SRect{120, 40, 40, 20}));
    // A cell smaller than the box clips it.
    EXPECT_EQ(CheckBoxRect(SRect{0, 0, 10, 8}, 14, 3), (SRect{3, 0, 7, 8}));
    EXPECT_EQ(SwatchRect(cell, 2), (SRect{102, 42, 56, 16}));
    // An inset of 2 on each side leaves 3 - 4 = -1, which must count as empty.
    EXPECT_TRUE(SwatchRect(SRect{0, 0, 3, 3}, 2).IsEmpty());
}
