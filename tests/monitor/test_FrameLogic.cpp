// Monitor frame and digit-list rules without windows: typed codes, HDD progress, the
// Control Panel position, BB CONTROL texts, enabling, status texts, limit colours, edit
// validators, sorting, check propagation and clipboard cells.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "monitor/logic/DigitListLogic.h"
#include "monitor/logic/MoniFrameLogic.h"
#include "tests/support/NonFinite.h"

namespace {

using qvtest::kInf;
using qvtest::kNaN;

// One key press for the table below. The digit keeps its default of 0 for keys that carry none, so
// a row can name just the key.
struct SKey {
    TypedKey key;
    char digit = 0;
};
// Takes the character, '7' and not 7, because the expected entry text is compared as a string of
// the same characters.
SKey D(char c) { return {TypedKey::Digit, c}; }
const SKey kEnter{TypedKey::Enter};

} // namespace

TEST(TypedCodes, Table)
{
    // The settings cover the four combinations of the two flags. The last but one is a copy of
    // ctrl, so ctrl must have its flag set before that copy is made.
    STypedCodeSettings ctrl;
    ctrl.ctrlInput = true;
    STypedCodeSettings mark;
    mark.realTimeMark = true;
    STypedCodeSettings both = ctrl;
    both.realTimeMark = true;
    const STypedCodeSettings off;
    struct Case {
        const char* name;
        STypedCodeSettings settings;
        std::vector<SKey> keys;
        TypedAction last;
        int mark;
        bool lastConsumed;
        // Shows what stays typed. The entry holds the last two digits, so 1, 2, 3 and Enter give
        // mark 23. Enter with two digits empties it even for an unknown code, while Enter after a
        // single digit leaves "7" in place.
        std::string entryAfter;
    } cases[] = {
        {"start", ctrl, {D('7'), D('0'), kEnter}, TypedAction::StartHdd, 0, true, ""},
        {"stop", ctrl, {D('7'), D('1'), kEnter}, TypedAction::StopAcq, 0, true, ""},
        {"pause", ctrl, {D('8'), D('0'), kEnter}, TypedAction::Pause, 0, true, ""},
        {"unknown code", ctrl, {D('1'), D('2'), kEnter}, TypedAction::None, 0, true, ""},
        {"mark 23", mark, {D('1'), D('2'), D('3'), kEnter}, TypedAction::Mark, 23, true, ""},
        {"mark with a start code", mark, {D('7'), D('0'), kEnter}, TypedAction::Mark, 70, true, ""},
        {"command before mark", both, {D('7'), D('0'), kEnter}, TypedAction::StartHdd, 0, true, ""},
        {"mark 5", both, {D('0'), D('5'), kEnter}, TypedAction::Mark, 5, true, ""},
        {"one digit and Enter", ctrl, {D('7'), kEnter}, TypedAction::None, 0, true, "7"},
        {"swallowed", ctrl, {D('7'), {TypedKey::Swallowed}}, TypedAction::None, 0, true, "7"},
        {"other key", ctrl, {D('7'), {TypedKey::Other}}, TypedAction::None, 0, false, "7"},
        {"both off", off, {D('7')}, TypedAction::None, 0, false, ""},
        {"both off Enter", off, {D('7'), D('0'), kEnter}, TypedAction::None, 0, false, ""},
    };
    for (const Case& c : cases) {
        CTypedCodeEntry entry;
        STypedResult r;
        // The result is overwritten at every key, so the checks below see the last key's result,
        // while the entry carries the effect of the whole sequence.
        for (const SKey& k : c.keys) r = entry.OnKey(k.key, k.digit, c.settings);
        EXPECT_EQ(r.action, c.last) << c.name;
        EXPECT_EQ(r.mark, c.mark) << c.name;
        EXPECT_EQ(r.consumed, c.lastConsumed) << c.name;
        EXPECT_EQ(entry.GetEntry(), c.entryAfter) << c.name;
    }
}

// The arguments are the sample count, the rate per second and the limit in seconds. Without a
// limit the position is the whole seconds modulo 100, plus 1: 150500 samples at 1000 are 150 s,
// which gives 51. With a limit it is the percentage of rate times limit, which starts at 0 and
// stops at 100.
TEST(HddProgress, Positions)
{
    // Without a limit: 1 at 0 s, 100 at 99 s, 1 again at 100 s.
    EXPECT_EQ(HddProgressPos(0, 1000.0, 0), 1);
    EXPECT_EQ(HddProgressPos(99000, 1000.0, 0), 100);
    EXPECT_EQ(HddProgressPos(100000, 1000.0, 0), 1);
    EXPECT_EQ(HddProgressPos(150500, 1000.0, 0), 51);
    // With a limit: 600 s at 200 kHz; 1.0e8 samples are 83 %, not a wrapped value.
    EXPECT_EQ(HddProgressPos(100000000ull, 200000.0, 600), 83);
    EXPECT_EQ(HddProgressPos(0, 200000.0, 600), 0);
    EXPECT_EQ(HddProgressPos(120000000ull + 5000, 200000.0, 600), 100);   // pre-trigger rows
    EXPECT_EQ(HddProgressPos(UINT64_MAX, 200000.0, 600), 100);
    EXPECT_EQ(HddProgressPos(5, 0.1, 1), 100);   // trunc(r x L) = 0: divisor 1, clamped
    // Checks just for a position of at least 1, with value_or turning a missing result into a
    // failure. The exact number is left open because a double cannot hold UINT64_MAX exactly.
    EXPECT_EQ(HddProgressPos(UINT64_MAX, 1.0, 0).value_or(-1) >= 1, true);
    // The rate must be finite and above 0, with or without a limit. Otherwise there is no position
    // at all, which differs from position 0.
    EXPECT_FALSE(HddProgressPos(100, 0.0, 10));
    EXPECT_FALSE(HddProgressPos(100, -5.0, 10));
    EXPECT_FALSE(HddProgressPos(100, kNaN, 0));
    EXPECT_FALSE(HddProgressPos(100, kInf, 0));
}

// A stored corner is kept if x is in 0 .. width - 1 and y in 0 .. height - 1. One bad coordinate
// replaces both: x = 1920 is the first column beyond the screen, so the good y of 200 is dropped
// too.
TEST(PopUpPos, StoredOrDefault)
{
    EXPECT_EQ(ValidatePopUpPos(100, 200, 1920, 1080), std::make_pair(100, 200));
    EXPECT_EQ(ValidatePopUpPos(1920, 200, 1920, 1080), std::make_pair(1740, 240));
    EXPECT_EQ(ValidatePopUpPos(-1, 200, 1920, 1080), std::make_pair(1740, 240));
    EXPECT_EQ(ValidatePopUpPos(100, 1080, 1920, 1080), std::make_pair(1740, 240));
    EXPECT_EQ(ValidatePopUpPos(100, -3, 1920, 1080), std::make_pair(1740, 240));
    EXPECT_EQ(ValidatePopUpPos(5000000000L, 0, 1920, 1080), std::make_pair(1740, 240));
}

// Unlike the check above, this moves the panel just as far as needed. Width 400 at x = 1740 goes
// to 1920 - 400 = 1520. If the panel is larger than the screen that difference is negative, and 0
// wins. A width or height that is not positive moves nothing.
TEST(PopUpPos, KeptWhollyOnTheScreen)
{
    struct SCase {
        int x, y, w, h;
        std::pair<int, int> expected;
    };
    const SCase cases[] = {
        {100, 200, 110, 240, {100, 200}},      // already on the screen
        {1740, 240, 110, 240, {1740, 240}},    // the default place, a narrow panel
        {1740, 240, 400, 250, {1520, 240}},    // wider than what is left on the right
        {100, 1000, 110, 240, {100, 840}},     // too low
        {1900, 1070, 110, 240, {1810, 840}},   // both
        {-5, -7, 110, 240, {0, 0}},            // left of and above the screen
        {100, 200, 3000, 2000, {0, 0}},        // larger than the screen: its corner shows
        {100, 200, -4, 0, {100, 200}},         // no size yet
    };
    for (const SCase& c : cases)
        EXPECT_EQ(KeepOnScreen(c.x, c.y, c.w, c.h, 1920, 1080), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

TEST(PopUpPos, StoredPlaceUsedOnlyWhollyOnAScreenAndClearOfTheMenuBar)
{
    // The rectangles are left, top, width and height, so the second screen covers x 1920 .. 3199
    // and y 0 .. 1023.
    const std::vector<SScreenRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // Covers rows 19 .. 43, so a panel at y = 40 touches it and one at y = 44 does not.
    const std::vector<SScreenRect> menuBar = {{0, 19, 1920, 25}};
    struct SCase {
        long x, y;
        int w, h;
        bool usable;
    };
    // The panel must fit into a single screen, not into the screens taken together: 1850 + 106 =
    // 1956 passes the first screen's edge at 1920 and is refused, although the second screen
    // continues there.
    const SCase cases[] = {
        {300, 200, 106, 239, true},       // on the first screen, below the menu bar
        {2000, 100, 106, 239, true},      // on the second screen
        {0, 0, 106, 239, false},          // over the menu bar
        {500, 40, 106, 239, false},       // its caption over the menu bar's lowest row
        {500, 44, 106, 239, true},        // just below it
        {1850, 200, 106, 239, false},     // across the edge between the screens
        {1900, 900, 106, 239, false},     // partly off the bottom
        {3150, 100, 106, 239, false},     // partly off the right
        {-5, 200, 106, 239, false},       // left of every screen
        {5000000000L, 0, 106, 239, false},
        {300, 200, 0, 0, false},          // no size
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsPopUpPlaceUsable(c.x, c.y, c.w, c.h, screens, menuBar), c.usable) << c.x << "," << c.y;
    // The corner refused above is usable once there is no menu bar to cover. With no screens, no
    // place is usable.
    EXPECT_TRUE(IsPopUpPlaceUsable(0, 0, 106, 239, screens, {}));
    EXPECT_FALSE(IsPopUpPlaceUsable(300, 200, 106, 239, {}, {}));
}

// List index 0 stands for the character '3' and index 1 for '2', so 0, 1, 1, 0 becomes "3223". The
// modes 0, 1 and 2 are "M", "+" and "-". An index of -1 means nothing is selected.
TEST(BbControl, ComposeAndParse)
{
    SBbChoice c;
    std::string blocks, mode;
    EXPECT_FALSE(BbComposeSet(c, blocks, mode));
    c.blocks = {0, 1, 1, 0};
    EXPECT_FALSE(BbComposeSet(c, blocks, mode));   // no mode
    c.mode = 1;
    ASSERT_TRUE(BbComposeSet(c, blocks, mode));
    EXPECT_EQ(blocks, "3223");
    EXPECT_EQ(mode, "+");
    c.blocks[2] = -1;
    // The string still holds "3223" from the successful call. It is cleared so that the check
    // below proves a refused choice writes nothing.
    blocks.clear();
    EXPECT_FALSE(BbComposeSet(c, blocks, mode));   // a list without selection
    EXPECT_TRUE(blocks.empty());

    // Reading works character by character: the unknown 'x' and the missing fourth character both
    // give -1 without spoiling their neighbours.
    const SBbChoice r = BbParseRead("3x2", "-");
    EXPECT_EQ(r.blocks[0], 0);
    EXPECT_EQ(r.blocks[1], -1);
    EXPECT_EQ(r.blocks[2], 1);
    EXPECT_EQ(r.blocks[3], -1);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(BbParseRead("3333", "M").mode, 0);
    EXPECT_EQ(BbParseRead("3333", "X").mode, -1);
    EXPECT_EQ(BbModeText(0), "M");
    EXPECT_EQ(BbModeText(5), "");
}

// With the second flag false, the numbers 0 and 2 both pass. Once it is true, 1 passes and 2 does
// not, and a true third flag disables the command as well.
TEST(FrameEnabling, EditFileAndSaveMaxMin)
{
    EXPECT_FALSE(EditFileEnabled(false, false, false, 0));
    EXPECT_TRUE(EditFileEnabled(true, false, false, 0));
    EXPECT_TRUE(EditFileEnabled(true, true, false, 1));
    EXPECT_FALSE(EditFileEnabled(true, true, true, 1));
    EXPECT_FALSE(EditFileEnabled(true, true, false, 2));
    EXPECT_TRUE(EditFileEnabled(true, false, false, 2));   // state of a past acquisition
    // This is the enabled case. Each line after it changes one argument, which shows that each of
    // them alone is enough to disable the command.
    EXPECT_TRUE(SaveMaxMinEnabled(0, true, false, true));
    EXPECT_FALSE(SaveMaxMinEnabled(1, true, false, true));
    EXPECT_FALSE(SaveMaxMinEnabled(0, false, false, true));
    EXPECT_FALSE(SaveMaxMinEnabled(0, true, true, true));
    EXPECT_FALSE(SaveMaxMinEnabled(0, true, false, false));
}

TEST(FrameTexts, Panes)
{
    EXPECT_EQ(ChartPaneText("10 sec", 2.0), " Chart Width:10 sec, Grid:2.0 sec");
    EXPECT_EQ(StatusLineText("1kHz", "T_00003"), "Rate :1kHz,    HDD Rec File : T_00003");
    // Both break characters are removed and no space takes their place, so "a" and "RATE" run
    // together.
    EXPECT_EQ(StripLineBreaks("a\r\nRATE 5\nb\r"), "aRATE 5b");
    const auto w = MonitorStatusWidths(30, 200, 250);
    EXPECT_EQ(w[kProgressField], -1);
    EXPECT_EQ(w[3], -2);
    EXPECT_EQ(w[4], 250);
}

// The maximum is compared with the upper limit and the minimum with the lower one, and reaching
// the upper limit already counts as red. Green needs at least one limit that is a number; blanks
// around it are ignored.
TEST(DigitList, LimitColours)
{
    struct Case {
        double min, max;
        const char* upper;
        const char* lower;
        LimitColour colour;
    } cases[] = {
        {0.0, 5.0, "5", "", LimitColour::Red},          // upper only, reached
        {0.0, 4.9, "5", "", LimitColour::Green},        // upper only, below
        {1.0, 6.0, "5", "0", LimitColour::Red},         // both set: above the upper, min above the lower
        {-1.0, 4.0, "5", "0", LimitColour::Red},        // below the lower
        {1.0, 4.0, "5", "0", LimitColour::Green},
        {1.0, 4.0, "", "", LimitColour::Default},
        {1.0, 4.0, "abc", "", LimitColour::Default},    // a text limit is no limit
        {1.0, 4.0, "abc", "2", LimitColour::Red},
        {1.0, 4.0, " 3.5 ", "", LimitColour::Red},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinMaxColour(c.min, c.max, c.upper, c.lower), c.colour)
            << c.min << " " << c.max << " [" << c.upper << "] [" << c.lower << "]";
}

TEST(DigitList, Validators)
{
    // Accepts whole numbers from 0 to 63 with blanks around them and a single sign. 65537 must be
    // refused before any narrowing, since cut to 16 bits it would pass as 1.
    struct GridCase {
        const char* text;
        std::optional<int> value;
    } grid[] = {{"64", {}}, {"abc", {}}, {"65537", {}}, {"-1", {}}, {"12", 12}, {" 0 ", 0},
                {"63", 63}, {"1.0", {}}, {"", {}},    {"+5", 5},   {"+-5", {}}, {"7x", {}}};
    for (const GridCase& c : grid) EXPECT_EQ(ValidateGridNo(c.text), c.value) << c.text;
    struct NumCase {
        const char* text;
        // A division must be finite and above 0; 1e400 does not fit a double. The zero position
        // below may also be 0 or negative, but a decimal comma is refused.
        std::optional<double> value;
    } div[] = {{"0", {}}, {"-1", {}}, {"1e400", {}}, {"0.5", 0.5}, {"nan", {}}, {"inf", {}}, {"2", 2.0}, {"", {}}};
    for (const NumCase& c : div) EXPECT_EQ(ValidateDiv(c.text), c.value) << c.text;
    NumCase zero[] = {{"x", {}}, {"1.5", 1.5}, {"-2.25", -2.25}, {"0", 0.0}, {"1,5", {}}, {"1e400", {}}};
    for (const NumCase& c : zero) EXPECT_EQ(ValidateZeroP(c.text), c.value) << c.text;
    EXPECT_EQ(GridNoText(7), "7");
    EXPECT_EQ(DivText(0.5), "0.500");
    EXPECT_EQ(DivText(-12.25), "-12.250");
}

TEST(DigitList, SortToggleAndChecks)
{
    const std::vector<SSortRow> rows = {{0, false, 12}, {1, true, 30}, {2, false, 3}, {3, true, 5}};
    CSortToggle toggle;
    // The first call puts the flagged rows first, each group ordered by its number: 5, 30, then 3,
    // 12. The next call ignores the flag and gives 3, 5, 12, 30. Next() changes the toggle, so the
    // order of these calls matters.
    EXPECT_EQ(SortOrder(rows, toggle.Next()), (std::vector<int>{3, 1, 2, 0}));
    EXPECT_EQ(SortOrder(rows, toggle.Next()), (std::vector<int>{2, 3, 0, 1}));
    EXPECT_TRUE(toggle.Next());

    // A click on a row inside the selection applies to the whole selection. A click outside it, or
    // with nothing selected, applies to the clicked row alone.
    EXPECT_EQ(PropagateCheck(2, {1, 2, 3}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(PropagateCheck(4, {1, 2, 3}), (std::vector<int>{4}));
    EXPECT_EQ(PropagateCheck(2, {2}), (std::vector<int>{2}));
    EXPECT_EQ(PropagateCheck(2, {}), (std::vector<int>{2}));
}

TEST(DigitList, ClipboardCells)
{
    // Mixes the row endings: CR LF, a bare LF and a last row that ends in a lone CR. The tab
    // before the LF must still produce an empty second cell.
    const auto cells = ParseClipboardCells("1\t2.5\r\n3\t\n4\r");
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], (std::vector<std::string>{"1", "2.5"}));
    EXPECT_EQ(cells[1], (std::vector<std::string>{"3", ""}));
    EXPECT_EQ(cells[2], (std::vector<std::string>{"4"}));
    // Empty text gives no rows at all, not one row with an empty cell.
    EXPECT_TRUE(ParseClipboardCells("").empty());
    EXPECT_EQ(ParseClipboardCells("x").size(), 1u);
    // Every row is closed with CR LF, the last one included, and the shorter row is not padded
    // with tabs.
    EXPECT_EQ(FormatClipboardCells({{"a", "b"}, {"c"}}), "a\tb\r\nc\r\n");
}
