// Window-free rules of the setting dialogs: reading and showing their numbers, the
// channel dialogs' choices and enable rules, the option pages' limits, the chart-width
// row and the control codes, the unit list, the balance-channel flags and the clock text.
#include "app/logic/AppSettings.h"
#include "editor/logic/ChannelDialogLogic.h"
#include "editor/logic/DialogFields.h"
#include "editor/logic/OptionSheetLogic.h"
#include "editor/logic/SettingDialogLogic.h"
#include "model/CRecCnd.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace dlgfield;

// ---- number fields -----------------------------------------------------------------------

TEST(DialogFields, IntegersInRange)
{
    struct Case {
        const char* text;
        int lo, hi;
        bool ok;
        int value;
    };
    // Both bounds are inclusive and surrounding blanks are ignored, but the whole text must be an
    // integer: "12a" and "1.5" fail instead of being read as 12 and 1. The last case does not fit
    // a 32-bit int and must be refused, not wrapped into the range.
    const Case cases[] = {
        {"1", 1, 255, true, 1},        {"255", 1, 255, true, 255}, {" 17 ", 1, 255, true, 17},
        {"0", 1, 255, false, 5},       {"256", 1, 255, false, 5},  {"", 1, 100, false, 5},
        {"12a", 1, 100, false, 5},     {"1.5", 1, 100, false, 5},  {"101", 1, 100, false, 5},
        {"100", 1, 100, true, 100},    {"0", 0, 100, true, 0},     {"-1", 0, 100, false, 5},
        {"99999999999", 8, 64, false, 5},
    };
    for (const Case& c : cases) {
        // 5 marks the value as untouched: a refused text must leave the caller's number as it was.
        int value = 5;
        std::string message;
        EXPECT_EQ(ReadInt(c.text, c.lo, c.hi, value, message), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (!c.ok) {
            // The message names the allowed range for every refusal, whether the text is malformed
            // or merely out of bounds.
            EXPECT_EQ(message, "Please enter an integer between " + std::to_string(c.lo) + " and " +
                                   std::to_string(c.hi) + ".");
        }
    }
}

TEST(DialogFields, UnsignedAndPlainNumbers)
{
    std::string message;
    std::uint32_t u = 7;
    // 4294967295 is the largest 32-bit unsigned value; one more is refused below.
    EXPECT_TRUE(ReadUnsigned(" 4294967295 ", u, message));
    EXPECT_EQ(u, 4294967295u);
    // Signs are refused altogether, even "+3". The C conversion strtoul would accept "-1" and wrap
    // it to a huge number, so the sign needs a check of its own.
    for (const char* bad : {"-1", "4294967296", "", "1e3", "+3"}) {
        u = 7;
        EXPECT_FALSE(ReadUnsigned(bad, u, message)) << bad;
        EXPECT_EQ(u, 7u);
        EXPECT_EQ(message, "Please enter a positive integer.");
    }
    double d = 9.0;
    EXPECT_TRUE(ReadNumber("-2.5e3", d, message));
    EXPECT_DOUBLE_EQ(d, -2500.0);
    // '.' is the decimal point whatever the locale; infinities and NaN are no numbers.
    for (const char* bad : {"1,5", "inf", "nan", "-inf", "1e999", "", "x"}) {
        d = 9.0;
        EXPECT_FALSE(ReadNumber(bad, d, message)) << bad;
        EXPECT_EQ(d, 9.0);
        EXPECT_EQ(message, "Please enter a number.");
    }
}

TEST(DialogFields, NumbersInRangeAtTheXGridBounds)
{
    // Chart width 60: a hundredth of it up to the width.
    struct Case {
        const char* text;
        bool ok;
    };
    // The bounds for width 60 are 60 / 100 = 0.6 and 60, both inclusive. A NaN compares false with
    // either bound, so a plain "below or above" check would let it through.
    const Case cases[] = {{"0.5", false}, {"0.6", true}, {"0.60", true}, {"1", true}, {"60", true},
                          {"60.0000001", false}, {"61", false}, {"nan", false}};
    for (const Case& c : cases) {
        double v = -1;
        std::string message;
        EXPECT_EQ(ReadNumberInRange(c.text, optsheet::XGridMin(60), optsheet::XGridMax(60), v, message), c.ok)
            << c.text;
        if (!c.ok) {
            EXPECT_EQ(message, "Please enter a number between 0.6 and 60.");
        }
    }
    // Every width of the table takes its own hundredth as typed.
    for (const ChartWidthEntry& e : ChartWidthTable()) {
        double v = 0;
        std::string message;
        // The text holds 15 digits, fewer than the 17 that fix a double exactly, so the number
        // read back could fall just below the computed bound. The lowest value a user can type
        // must still be accepted for every width in the table.
        const std::string lowest = FormatNumber(e.width / 100.0);
        EXPECT_TRUE(ReadNumberInRange(lowest, optsheet::XGridMin(e.width), optsheet::XGridMax(e.width), v, message))
            << lowest;
    }
}

TEST(DialogFields, ShownWithFifteenDigitsAndReadFromTheLeadingNumber)
{
    EXPECT_EQ(FormatNumber(0.1), "0.1");
    EXPECT_EQ(FormatNumber(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(FormatNumber(-2500.0), "-2500");
    // The exponent is padded to three digits, where standard C formatting would give "1e+20".
    EXPECT_EQ(FormatNumber(1e20), "1e+020");
    EXPECT_EQ(FormatInt(-32768), "-32768");
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that cannot continue the number, so "1,5" gives 1 and
    // "12.5abc" gives 12.5. Text without a usable finite number gives 0 and no error, unlike
    // ReadNumber, which refuses it.
    const Case cases[] = {{"12.5abc", 12.5}, {"  -3.5e2x", -350.0}, {"abc", 0.0}, {"", 0.0},
                          {"inf", 0.0},      {"nan", 0.0},          {"1e999", 0.0}, {"1,5", 1.0}};
    for (const Case& c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

// ---- channel dialogs ---------------------------------------------------------------------

TEST(ChannelDialogRules, ArgumentsByFunction)
{
    struct Case {
        int func;
        bool args[4];
        bool ok;
    };
    // Functions 0 and 1 use two arguments and function 2 uses one. With no function (-1) or an
    // unknown one (3), all arguments and OK are disabled.
    const Case cases[] = {
        {-1, {false, false, false, false}, false}, {0, {true, true, false, false}, true},
        {1, {true, true, false, false}, true},     {2, {true, false, false, false}, true},
        {3, {false, false, false, false}, false},
    };
    for (const Case& c : cases) {
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(chdlg::CalcArgEnabled(c.func, a), c.args[a]) << c.func << " arg " << a;
        EXPECT_EQ(chdlg::CalcOkEnabled(c.func), c.ok) << c.func;
    }
    // The text table is indexed by the same function code as the enable rules, so its order must
    // match them.
    EXPECT_EQ(std::string(chdlg::kCalcFuncTexts[2]), "REV=CH x (-1)");
    // The first value must be strictly greater than the second; an equal pair is an empty range
    // and is refused.
    EXPECT_TRUE(chdlg::CalcRangeValid(1.0, 0.999));
    EXPECT_FALSE(chdlg::CalcRangeValid(5.0, 5.0));
    EXPECT_FALSE(chdlg::CalcRangeValid(-1.0, 1.0));
}

TEST(ChannelDialogRules, FvChoicesByChannel)
{
    // Joins a choice list into "text=code" pairs in list order, so one comparison covers the
    // texts, the codes and their order.
    auto texts = [](const std::vector<chdlg::SChoice>& v) {
        std::string s;
        for (const auto& c : v)
            s += std::string(s.empty() ? "" : ",") + c.text + "=" + std::to_string(c.code);
        return s;
    };
    // The choices depend on the channel: channel 0 offers MG where channels 1 and 5 offer AC, and
    // the longer FmeChoices list appears at channel 2 but not at 0 or 1.
    EXPECT_EQ(texts(chdlg::FinChoices(0)), "MG=0,TTL=1");
    EXPECT_EQ(texts(chdlg::FinChoices(1)), "TTL=1,AC=2");
    EXPECT_EQ(texts(chdlg::FinChoices(5)), "TTL=1,AC=2");
    EXPECT_EQ(texts(chdlg::FmeChoices(0)), "FR=0");
    EXPECT_EQ(texts(chdlg::FmeChoices(1)), "FR=0");
    EXPECT_EQ(texts(chdlg::FmeChoices(2)), "FR=0,PW=1,PL=2");
    // A code the list does not offer leaves it without a selection.
    EXPECT_EQ(chdlg::IndexOfCode(chdlg::FinChoices(0), 2), -1);
    // A code is not its position: code 2 sits at index 1 here because the list starts at code 1.
    // Storing the index in place of the code would pick the wrong entry.
    EXPECT_EQ(chdlg::IndexOfCode(chdlg::FinChoices(1), 2), 1);
    // An index of -1 means nothing is selected, and either list without a selection disables OK.
    EXPECT_FALSE(chdlg::FvOkEnabled(-1, 0));
    EXPECT_FALSE(chdlg::FvOkEnabled(0, -1));
    EXPECT_TRUE(chdlg::FvOkEnabled(0, 0));
}

TEST(ChannelDialogRules, BridgeSelections)
{
    const std::vector<std::string> bof = {"OFF", "120", "350"};
    EXPECT_EQ(chdlg::IndexOfText(bof, "350"), 2);
    EXPECT_EQ(chdlg::IndexOfText(bof, "1000"), -1);
    EXPECT_EQ(chdlg::IndexOfText(bof, "off"), -1);   // exact comparison
    EXPECT_EQ(chdlg::ValidIndex(1, 2), 1);
    // Valid indexes run from 0 to count - 1, so 2 is already outside a list of two. 65535, the
    // unsigned 16-bit form of -1, also becomes "no selection".
    EXPECT_EQ(chdlg::ValidIndex(2, 2), -1);
    EXPECT_EQ(chdlg::ValidIndex(65535, 2), -1);
    // All three selections must be present; one -1 in any position disables OK.
    EXPECT_TRUE(chdlg::BridgeOkEnabled(0, 0, 1));
    EXPECT_FALSE(chdlg::BridgeOkEnabled(-1, 0, 1));
    EXPECT_FALSE(chdlg::BridgeOkEnabled(0, -1, 1));
    EXPECT_FALSE(chdlg::BridgeOkEnabled(0, 0, -1));
}

// ---- option pages ------------------------------------------------------------------------

TEST(OptionSheetRules, ChartWidthRows)
{
    struct Case {
        int width;
        double grid;
        int row, outWidth;
        double outGrid;
        bool matched;
    };
    // A width found in the table gives its row and keeps the caller's grid. A width that is not in
    // it, such as 15, 0 or -60, falls back to row 0 with width 1 and grid 0.1, discarding the
    // caller's grid; matched tells the two outcomes apart.
    const Case cases[] = {
        {1, 0.5, 0, 1, 0.5, true},   {10, 2.0, 3, 10, 2.0, true},    {60, 7.0, 5, 60, 7.0, true},
        {18000, 3600, 13, 18000, 3600, true},
        {15, 3.0, 0, 1, 0.1, false}, {0, 2.0, 0, 1, 0.1, false},     {-60, 1.0, 0, 1, 0.1, false},
    };
    for (const Case& c : cases) {
        const optsheet::SChartWidthPick p = optsheet::PickChartWidth(c.width, c.grid);
        EXPECT_EQ(p.row, c.row) << c.width;
        EXPECT_EQ(p.width, c.outWidth) << c.width;
        EXPECT_DOUBLE_EQ(p.grid, c.outGrid) << c.width;
        EXPECT_EQ(p.matched, c.matched) << c.width;
    }
    // Choosing a row by hand replaces the grid with that row's default, here 60 for width 300.
    const optsheet::SChartWidthPick fiveMin = optsheet::ChooseChartRow(7);
    EXPECT_EQ(fiveMin.width, 300);
    EXPECT_DOUBLE_EQ(fiveMin.grid, 60.0);
    // A row outside the table falls back to the first one instead of reading past the end.
    EXPECT_EQ(optsheet::ChooseChartRow(99).width, 1);
    EXPECT_TRUE(optsheet::YGridEnabled(1));
    EXPECT_FALSE(optsheet::YGridEnabled(0));
    // The grid is enabled for mode 1 alone, so a plain nonzero test would be wrong for 2.
    EXPECT_FALSE(optsheet::YGridEnabled(2));
}

TEST(OptionSheetRules, ControlCodes)
{
    struct Case {
        int ctrl;
        const char *start, *stop, *pause;
        int bad;
    };
    // While control is on, each code must be exactly two decimal digits. The result is the
    // position of the first bad one, 0 for start, 1 for stop and 2 for pause, or -1 if none is
    // bad; with all three bad it is 0. With control off nothing is checked, so even "abc" passes.
    const Case cases[] = {
        {1, "70", "71", "80", -1}, {1, "7", "71", "80", 0},  {1, "70", "", "80", 1},
        {1, "70", "71", "800", 2}, {1, "7a", "71", "80", 0}, {1, "7", "", "", 0},
        {0, "7", "", "abc", -1},   {0, "70", "71", "80", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(optsheet::FirstBadCode(c.ctrl, c.start, c.stop, c.pause), c.bad)
            << c.ctrl << " " << c.start << "/" << c.stop << "/" << c.pause;
}

// ---- auto save, units ----------------------------------------------------------------------

TEST(SettingDialogRules, AutoSaveOk)
{
    // A file name is required while auto save is on; switched off, an empty name does not block
    // OK.
    EXPECT_FALSE(setdlg::AutoSaveOkEnabled(1, ""));
    EXPECT_TRUE(setdlg::AutoSaveOkEnabled(1, "/tmp/m.csv"));
    EXPECT_TRUE(setdlg::AutoSaveOkEnabled(0, ""));
}

TEST(SettingDialogRules, UnitInsertions)
{
    using setdlg::UnitInsert;
    struct Case {
        const char* name;
        std::vector<std::string> units;
        int selected;
        const char* text;
        bool after;
        UnitInsert result;
        std::vector<std::string> out;
        int selection;
    };
    const std::vector<std::string> three = {"V", "mV", "Hz"};
    // The selection stays on the unit that was selected, not on the new one. Inserting before
    // index 1 pushes "mV" to 2, so the selection follows to 2; inserting after it leaves the
    // selection at 1. An empty list needs no selection: the unit goes in at 0 and is selected. A
    // refused insertion changes neither the list nor the selection.
    const Case cases[] = {
        {"before the selection", three, 1, "uST", false, UnitInsert::Inserted, {"V", "uST", "mV", "Hz"}, 2},
        {"after the selection", three, 1, "uST", true, UnitInsert::Inserted, {"V", "mV", "uST", "Hz"}, 1},
        {"after the last", three, 2, "G", true, UnitInsert::Inserted, {"V", "mV", "Hz", "G"}, 2},
        {"duplicate", three, 0, "mV", true, UnitInsert::Duplicate, three, 0},
        {"other case is another unit", three, 0, "MV", true, UnitInsert::Inserted, {"V", "MV", "mV", "Hz"}, 0},
        {"no selection", three, -1, "G", true, UnitInsert::NoSelection, three, -1},
        {"empty text", three, 0, "", false, UnitInsert::Empty, three, 0},
        {"comma", three, 0, "m,s", false, UnitInsert::HasComma, three, 0},
        {"empty list, before", {}, -1, "V", false, UnitInsert::Inserted, {"V"}, 0},
        {"empty list, after", {}, -1, "V", true, UnitInsert::Inserted, {"V"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> units = c.units;
        const setdlg::SUnitInsertResult r = setdlg::InsertUnit(units, c.selected, c.text, c.after);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(units, c.out);
        EXPECT_EQ(r.selection, c.selection);
        if (r.result == UnitInsert::Inserted) {
            // The index is checked after a successful insertion, where it must point at the new
            // unit.
            EXPECT_EQ(units[static_cast<std::size_t>(r.index)], c.text);
        }
    }
    EXPECT_EQ(setdlg::DuplicateUnitMessage("mV"), "\"mV\"  already exist in list!");
    EXPECT_EQ(setdlg::CommaUnitMessage("m,s"), "\"m,s\"  can not contain ','!");
}

TEST(SettingDialogRules, UnitDeletions)
{
    struct Case {
        std::vector<std::string> units;
        int selected;
        bool ok;
        std::vector<std::string> out;
        int next;
    };
    // The selection stays at the same position, now holding the following unit, or moves back to
    // the new last one: deleting index 2 of three gives 1. Deleting the last remaining unit gives
    // -1.
    const Case cases[] = {
        {{"V", "mV", "Hz"}, 2, true, {"V", "mV"}, 1},
        {{"V", "mV", "Hz"}, 0, true, {"mV", "Hz"}, 0},
        {{"V", "mV", "Hz"}, 1, true, {"V", "Hz"}, 1},
        {{"V"}, 0, true, {}, -1},
        {{"V", "mV"}, -1, false, {"V", "mV"}, 7},
        {{}, 0, false, {}, 7},
    };
    for (const Case& c : cases) {
        std::vector<std::string> units = c.units;
        // 7 shows that a refused deletion leaves next unwritten.
        int next = 7;
        EXPECT_EQ(setdlg::DeleteUnit(units, c.selected, next), c.ok) << c.selected;
        EXPECT_EQ(units, c.out);
        EXPECT_EQ(next, c.next);
    }
}

// ---- balance channels ----------------------------------------------------------------------

namespace {

// Eight channels: 0-3 strain ("uST" range), 4 a bridge card (code 7), 5 code 9, 6-7 voltage.
CRecCnd::ChannelList EightChannels()
{
    CRecCnd::ChannelList list;
    for (int i = 0; i < 8; ++i) {
        auto ch = std::make_unique<CChCnd>();
        // Slots count from 1 and channels within a slot from 0, four to a slot: i = 6 becomes slot
        // 2, channel 2.
        ch->m_Slot = static_cast<std::int16_t>(1 + i / 4);
        ch->m_Ch = static_cast<std::int16_t>(i % 4);
        ch->ON = 1;
        ch->AMP_CODE = i == 4 ? 7 : i == 5 ? 9 : 1;
        ch->RANGE = i < 4 ? "1000uST" : "10V";
        list.push_back(std::move(ch));
    }
    return list;
}

} // namespace

TEST(SettingDialogRules, BalanceChannelFlags)
{
    CRecCnd::ChannelList chans = EightChannels();
    chans[1]->ON = 0;   // an off strain channel is not offered
    // Channels 0, 2 and 3 qualify by their strain range and 4 and 5 by their card code although
    // their range is "10V". Channels 6 and 7 have neither.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(setdlg::IsOfferedForBalance(*chans[static_cast<std::size_t>(i)]), i != 1 && i < 6) << i;

    struct Case {
        const char* text;
        std::vector<int> flags;
    };
    // The number of entries must equal the number of channels; otherwise all flags are 0, since
    // the positions would no longer match. Empty entries count, so the last text still has eight.
    // Text that is no number gives 0, a leading blank is accepted, and a value of 2 is kept as it
    // is. Channels not offered for balance are then forced to 0, here 1, 6 and 7.
    const Case cases[] = {
        {"1,1,1,1,1,1,1,1", {1, 0, 1, 1, 1, 1, 0, 0}},
        {"0,1,0,2,0,1,1,1", {0, 0, 0, 2, 0, 1, 0, 0}},
        {"1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", {0, 0, 0, 0, 0, 0, 0, 0}},   // saved for 16 channels
        {"1,1", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"x,,1,, 1,1,1,1", {0, 0, 1, 0, 1, 1, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setdlg::ParseSelCh(c.text, chans), c.flags) << c.text;
    // Values are written as they are, so the 2 survives saving and reading back.
    EXPECT_EQ(setdlg::FormatSelCh({1, 0, 2, 0}), "1,0,2,0");
    EXPECT_EQ(setdlg::FormatSelCh({}), "");
    EXPECT_TRUE(setdlg::AnyFlagSet({0, 0, 1}));
    EXPECT_FALSE(setdlg::AnyFlagSet({0, 0}));
    EXPECT_FALSE(setdlg::AnyFlagSet({}));
}

TEST(SettingDialogRules, PcDate)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so tm_mon 1 is February. The text is
    // month-day-year with zero padding.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 9;
    EXPECT_EQ(setdlg::PcDateText(t), "02-09-2024");
}
