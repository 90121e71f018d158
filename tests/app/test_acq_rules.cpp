// Sizes of an acquisition and the enabling table of the document's commands.
#include "app/logic/AcqSizing.h"
#include "app/logic/DocCommandRules.h"
#include "app/logic/DocDialogs.h"
#include "model/CRecCnd.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>

using namespace qvres;

// ---- sizing ------------------------------------------------------------------------------

TEST(AcqSizing, Table)
{
    // One row of the sizing table. The expected figures depend on one another, so a row is easiest
    // to check from left to right: o and u come first, then B, and cells, rows and rowInterval
    // follow from B.
    struct Case {
        const char* name;
        // Filled by position: sample rate in Hz, SUB_SAMP, chart width in seconds, screen width in
        // pixels, pre-trigger length, words per row, and the words per frame of each ring. A new
        // member in the middle of SAcqSizingInput would shift the values of all the rows.
        SAcqSizingInput in;
        // o is whole frames per second, at least 1, and u is o times the chart width. B is u
        // divided by the screen pixels, rounded down but at least 1: 10000 / 1920 gives 5. cells
        // is o / B, again at least 1: 1000 / 5 = 200. rows is twice u / B, here 4000. It can't be
        // taken from cells, because at 18000 s cells is raised to 1 while B is 2400000 and rows is
        // 3840.
        std::int64_t o, u, B, cells, rows;
        // A factor on the row interval. It is 3 or 6 in the two 0.1 Hz rows and 1 in the others,
        // even at 0.2 Hz with SUB_SAMP 2.
        int E;
        // B times E divided by the real rate, not by o: at 0.5 Hz o is raised to 1, yet a row
        // still lasts 2 s. With SUB_SAMP 1 at 0.1 Hz it is 1 * 3 / 0.1 = 30 s.
        double rowInterval;
        // Ten times o, whatever the chart width is: the 18000 s chart at 256 kHz has the same
        // 2560000 frames as the 10 s one.
        std::int64_t frames;
        // One entry per ring: frames times the ring's words times 2 bytes, so 10000 * 4 * 2 =
        // 80000.
        std::vector<std::int64_t> ringBytes;
        std::int64_t preTrgWords;
        AcqSizingError error;
    };
    // The long chart needs u = 4608000000, which doesn't fit in 32 bits, so the products have to
    // be made in 64 bits. The two rows that end in an error still state all the figures, so an
    // error must not leave the result half filled.
    const Case cases[] = {
        {"1 kHz, 10 s, 1920 px", {1000.0, 0, 10, 1920, 0, 8, {4, 4}},
         1000, 10000, 5, 200, 4000, 1, 0.005, 10000, {80000, 80000}, 0, AcqSizingError::None},
        {"0.5 Hz: o = 1, frames 10, ring 20 x words", {0.5, 0, 10, 1920, 0, 3, {3}},
         1, 10, 1, 1, 20, 1, 2.0, 10, {60}, 0, AcqSizingError::None},
        {"0.1 Hz with SUB_SAMP 1", {0.1, 1, 10, 1920, 0, 2, {2}},
         1, 10, 1, 1, 20, 3, 30.0, 10, {40}, 0, AcqSizingError::None},
        {"0.1 Hz with SUB_SAMP 2", {0.1, 2, 10, 1920, 0, 2, {2}},
         1, 10, 1, 1, 20, 6, 60.0, 10, {40}, 0, AcqSizingError::None},
        {"SUB_SAMP only counts at exactly 0.1 Hz", {0.2, 2, 10, 1920, 0, 2, {2}},
         1, 10, 1, 1, 20, 1, 5.0, 10, {40}, 0, AcqSizingError::None},
        {"256 kHz x 18000 s: no overflow, rows about twice the screen", {256000.0, 0, 18000, 1920, 0, 8, {8}},
         256000, 4608000000LL, 2400000, 1, 3840, 1, 9.375, 2560000, {40960000}, 0, AcqSizingError::None},
        {"a ring over the limit", {256000.0, 0, 10, 1920, 0, 420, {8, 420}},
         256000, 2560000, 1333, 192, 3840, 1, 1333.0 / 256000.0, 2560000, {40960000, 2150400000LL}, 0,
         AcqSizingError::RingTooLarge},
        {"external clock counts as 1 Hz", {0.0, 0, 10, 1920, 2, 5, {5}},
         1, 10, 1, 1, 20, 1, 1.0, 10, {100}, 10, AcqSizingError::None},
        {"screen below 10 px counts as 10", {1000.0, 0, 10, 3, 0, 1, {1}},
         1000, 10000, 1000, 1, 20, 1, 1.0, 10000, {20000}, 0, AcqSizingError::None},
        {"pre-trigger words: row words x whole frames", {100.0, 0, 10, 1920, 3, 7, {4, 3}},
         100, 1000, 1, 100, 2000, 1, 0.01, 1000, {8000, 6000}, 2100, AcqSizingError::None},
        {"a chart width of 0 gives no monitor row", {1000.0, 0, 0, 1920, 0, 1, {1}},
         1000, 0, 1, 1000, 0, 1, 0.001, 10000, {20000}, 0, AcqSizingError::MonitorTooSmall},
    };
    for (const Case& c : cases) {
        // Adds the row's name to each failure below; the figures alone wouldn't tell which row
        // failed.
        SCOPED_TRACE(c.name);
        const SAcqSizing s = ComputeAcqSizing(c.in);
        EXPECT_EQ(s.o, c.o);
        EXPECT_EQ(s.u, c.u);
        EXPECT_EQ(s.B, c.B);
        EXPECT_EQ(s.cells, c.cells);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.E, c.E);
        // Compared with a small tolerance, since quotients such as 1333 / 256000 have no exact
        // double.
        EXPECT_DOUBLE_EQ(s.rowInterval, c.rowInterval);
        EXPECT_EQ(s.frames, c.frames);
        EXPECT_EQ(s.ringBytes, c.ringBytes);
        EXPECT_EQ(s.preTrgWords, c.preTrgWords);
        EXPECT_EQ(s.error, c.error);
    }
}

// The compression buffer holds ten seconds of display rows, so that the window's thread
// may stand still that long; the memory for many values caps it, never below one second.
TEST(AcqSizing, CompressionBufferHoldsSecondsOfDisplayRows)
{
    // cellsPerSecond stands in for SAcqSizing::cells, so the buffer rule is tested without
    // computing a whole sizing.
    struct SCase {
        const char* name;
        std::int64_t cellsPerSecond;
        int values;
        std::int64_t cells;
    };
    // The expected count is ten times the cells per second, unless 64 MiB at 16 bytes per value
    // and cell holds fewer. With 512 values the cap is 67108864 / 8192 = 8192 cells instead of
    // 19200. With 1 << 20 values the cap would be 4 cells, less than one second, so the full
    // second of 1920 wins over the memory limit.
    const SCase cases[] = {
        {"256 kHz, 10-s chart: 192 rows a second", 192, 64, 1920},
        {"1 Hz: one row a second", 1, 8, 10},
        {"a 1-s chart of 512 values: capped by memory", 1920, 512, (64ll << 20) / (512 * 16)},
        {"so many values that one second passes the cap", 1920, 1 << 20, 1920},
        {"no value counts as one", 5, 0, 50},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SAcqSizing s;
        s.cells = c.cellsPerSecond;
        EXPECT_EQ(CompressionCells(s, c.values), c.cells);
    }
    // The table's figures are written out for ten seconds, so changing the constant means working
    // them out again.
    EXPECT_EQ(kCompressionSeconds, 10);
    // The same rule on a computed sizing: 256 kHz over 10 s gives 192 cells a second, and 64
    // values stay well below the cap.
    const SAcqSizing at256k = ComputeAcqSizing({256000.0, 0, 10, 1920, 0, 64, {64}});
    EXPECT_EQ(CompressionCells(at256k, 64), 10 * at256k.cells);
}

TEST(AcqSizing, RingBytesAndLimits)
{
    // Counted as 10 frames * 5 words * 2 bytes = 100.
    EXPECT_EQ(RingBytes(3, 5), 100);   // fewer than 10 frames count as 10
    EXPECT_EQ(RingBytes(1000, 0), 0);
    // The product can't be represented, so the result stays at the largest value; a wrapped one
    // could turn small or negative and pass the limit check.
    EXPECT_EQ(RingBytes(std::numeric_limits<std::int64_t>::max(), 4), std::numeric_limits<std::int64_t>::max());
    // These two rings lie on either side of the limit: 2560000 frames * 419 words * 2 bytes =
    // 2145280000 fits, and one word more gives 2150400000, which doesn't.
    const SAcqSizing s = ComputeAcqSizing({256000.0, 0, 10, 1920, 0, 1, {419, 420}});
    EXPECT_LE(s.ringBytes[0], kMaxRingBytes);
    EXPECT_GT(s.ringBytes[1], kMaxRingBytes);
    // errorBytes reports the size of the ring that broke the limit, not that of the first ring.
    EXPECT_EQ(s.errorBytes, s.ringBytes[1]);
    // A huge chart width from an edited profile saturates instead of wrapping.
    const SAcqSizing huge = ComputeAcqSizing({256000.0, 0, std::numeric_limits<std::int64_t>::max(), 1920, 0, 1, {1}});
    EXPECT_GT(huge.B, 0);
    EXPECT_GT(huge.rows, 0);
    // A rate that is not a number counts as 1 Hz, like the external clock. The pre-trigger is then
    // 1 word * 1 * 1 frame = 1.
    const SAcqSizing nan = ComputeAcqSizing({std::numeric_limits<double>::quiet_NaN(), 0, 10, 1920, 1, 1, {1}});
    EXPECT_EQ(nan.o, 1);
    EXPECT_EQ(nan.preTrgWords, 1);
}

// ---- roles ----------------------------------------------------------------------------------

TEST(DocCommands, RolesFit)
{
    const int S = CRecCnd::SyncSingle, M = CRecCnd::SyncMaster, L = CRecCnd::SyncSlave;
    struct Case {
        std::vector<int> roles;
        bool fit;
    };
    // A set fits if it is one SINGLE alone, or exactly one MASTER with at least one SLAVE, in
    // either order. A SINGLE never joins others, and an empty set doesn't fit.
    const Case cases[] = {
        {{}, false},        {{S}, true},         {{M}, false},        {{L}, false},
        {{M, L}, true},     {{L, M}, true},      {{M, L, L}, true},   {{S, S}, false},
        {{M, M}, false},    {{M, S}, false},     {{L, L}, false},     {{M, L, S}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(RolesFit(c.roles), c.fit) << ::testing::PrintToString(c.roles);
}

// ---- enabling table ---------------------------------------------------------------------------

namespace {

// Named states the table is checked against.
struct NamedState {
    // Looked up as a whole word in the lists of EnablingTable, so it must be unique and contain no
    // space.
    const char* name;
    SDocCmdState s;
};

// Most states are copies of an earlier one with a few members changed. A change to idle or armed
// therefore reaches the states copied from it afterwards, and the order of the blocks matters.
std::vector<NamedState> States()
{
    SDocCmdState offline;                 // an offline document: one condition, no recorder
    offline.conds = 1;
    offline.anyOnChannel = true;
    offline.rolesFit = true;

    SDocCmdState idle;                    // one recorder, idle, ready to arm
    idle.devices = idle.conds = 1;
    idle.valid = true;
    idle.anyOnChannel = idle.rolesFit = true;
    idle.allCardStatusValid = idle.curCardStatusValid = true;
    idle.anyBalanceable = idle.curBalanceable = true;
    idle.state = 0;
    idle.curHddLvlTrg = true;
    idle.slotRecorded[0] = true;
    idle.slotMonitored[0] = true;
    idle.slotRecorded[2] = true;

    SDocCmdState noMaster = idle;         // two recorders without a MASTER
    noMaster.devices = noMaster.conds = 2;
    noMaster.rolesFit = false;

    SDocCmdState armed = idle;
    armed.acquiring = true;
    armed.state = 1;
    // Passed on to each state copied from armed; these are exactly the states in which
    // ID_RESET_MAXMIN is expected to be enabled.
    armed.curValueTable = true;

    SDocCmdState recording = armed;       // ".dat" open
    recording.fileOpen = true;

    SDocCmdState paused = recording;
    paused.paused = true;

    SDocCmdState card = armed;            // card recording, no ".dat"
    card.state = 2;

    SDocCmdState both = card;             // card and ".dat"
    both.fileOpen = true;

    SDocCmdState remote = armed;
    remote.remote = true;

    // Still acquiring, but with state 0. Of the three remote states this is the one in which
    // ID_COMM_STOP_ARMED is enabled.
    SDocCmdState remoteIdle = remote;
    remoteIdle.state = 0;

    SDocCmdState remoteRec = remote;
    remoteRec.state = 2;
    remoteRec.fileOpen = true;

    // Blocks the two starts that record to the card, while ID_COMM_START_HDD_ACQ stays enabled.
    SDocCmdState cardInvalid = armed;
    cardInvalid.allCardStatusValid = false;

    SDocCmdState modified = idle;
    modified.docModified = true;

    // Differs from idle in one member, and acquiring stays false. ID_COMM_STOP_ARMED must be
    // enabled all the same, so that the recorder can still be disarmed.
    SDocCmdState leftArmed = idle;        // a recorder a disarm did not reach
    leftArmed.leftArmed = true;

    return {{"offline", offline},     {"idle", idle},         {"noMaster", noMaster},     {"armed", armed},
            {"recording", recording}, {"paused", paused},     {"card", card},             {"both", both},
            {"remote", remote},       {"remoteIdle", remoteIdle}, {"remoteRec", remoteRec},
            {"cardInvalid", cardInvalid}, {"modified", modified}, {"leftArmed", leftArmed}};
}

} // namespace

TEST(DocCommands, EnablingTable)
{
    // One row per command: the states (by name) in which it is enabled.
    const std::map<int, std::string> enabledIn = {
        {ID_COMM_LOAD_CND, "idle leftArmed noMaster modified"},
        {ID_COMM_WRITE_CND, "idle leftArmed noMaster modified"},
        {ID_COMM_BALANCE_ALL, "armed cardInvalid"},
        {ID_COMM_BALANCE_CH, "armed cardInvalid"},
        {ID_COMM_GOTO_ARMED, "idle leftArmed modified"},
        {ID_COMM_STOP_ARMED, "armed recording paused card both remoteIdle cardInvalid leftArmed"},
        {ID_COMM_REMOTE_CONTROL, "idle leftArmed noMaster modified"},
        {ID_COMM_START_HDD_CARD_ACQ, "armed"},
        {ID_COMM_START_HDD_ACQ, "armed recording paused both cardInvalid"},
        {ID_COMM_START_CARD_ACQ, "armed"},
        {ID_COMM_STOP_ACQ, "recording paused card both"},
        {ID_COMM_MARK, "recording paused both remoteRec"},
        {ID_COMM_PAUSE, "recording paused both remoteRec"},
        {ID_RESET_MAXMIN, "armed recording paused card both remote remoteIdle remoteRec cardInvalid"},
        {ID_COMM_CARD_INFO, "idle leftArmed noMaster modified"},
        {ID_COMM_RTC, "idle leftArmed noMaster modified"},
        {ID_COMM_FILE_TRANSFER, "idle leftArmed noMaster modified"},
        {ID_FILE_EXPORT_CAL, "offline idle leftArmed noMaster modified"},
        {ID_FILE_IMPORT_CAL, "offline idle leftArmed noMaster modified"},
        {ID_FILE_SAVE_AS_CND,
         "offline idle leftArmed noMaster armed recording paused card both remote remoteIdle remoteRec cardInvalid "
         "modified"},
        {ID_OPTION_CANP_SETTING, ""},
        {ID_OPTION_XCP_SET, ""},
        {ID_OPTION_ADV_TRIGGER, "idle leftArmed noMaster modified"},
        {ID_OPTION_RELAY_CONTROL, ""},
        {ID_COMM_WATCHDOG_START, ""},
        {ID_COMM_WATCHDOG_STOP, ""},
        {ID_WINDOW_CONDITION_SETTING,
         "offline idle leftArmed noMaster armed recording paused card both remote remoteIdle remoteRec cardInvalid "
         "modified"},
        {ID_WINDOW_MONITOR_CHART,
         "idle leftArmed noMaster armed recording paused card both remote remoteIdle remoteRec cardInvalid modified"},
        {ID_DIGIT_WAVE, ""},
        {ID_CHART_SLOT1,
         "offline idle leftArmed armed recording paused card both remote remoteIdle remoteRec cardInvalid modified"},
        {ID_CHART_SLOT1 + 1, ""},
        {ID_FILE_OPEN, "offline idle leftArmed noMaster modified"},
        {ID_FILE_PRINT_SETUP, "offline idle leftArmed noMaster modified"},
        {ID_FILE_PRINT, ""},   // no view that prints
        {ID_FILE_SAVE, "modified"},
    };
    for (const auto& [id, names] : enabledIn) {
        // Each command is checked in each state, so a name left out of a list asserts that the
        // command is disabled there. A new state has to be added to the rows of the commands it
        // enables.
        for (const NamedState& st : States()) {
            SDocCmdState s = st.s;
            // The offline state of States() has no recorded slot, but the row of ID_CHART_SLOT1
            // expects one.
            if (std::string(st.name) == "offline") s.slotRecorded[0] = true;
            // The spaces on both sides make it a whole-word match; otherwise "card" would be found
            // in "cardInvalid" and "remote" in "remoteIdle".
            const bool expected = (" " + names + " ").find(" " + std::string(st.name) + " ") != std::string::npos;
            const SCmdUi ui = DocCommandUi(id, s);
            // Checked apart from enabled, since a command missing from the rules could otherwise
            // pass as merely disabled.
            EXPECT_TRUE(ui.known) << id;
            EXPECT_EQ(ui.enabled, expected) << "command " << id << " in state " << st.name;
        }
    }
}

TEST(DocCommands, ChecksAndSingleRules)
{
    // One state is carried through the checks and gains members step by step, so their order
    // matters: conds, for example, stays 2 from the slot check on.
    SDocCmdState s;
    s.devices = s.conds = 1;
    s.acquiring = true;
    s.fileOpen = true;
    s.paused = true;
    EXPECT_TRUE(DocCommandUi(ID_COMM_PAUSE, s).checkable);
    EXPECT_TRUE(DocCommandUi(ID_COMM_PAUSE, s).checked);
    // Chart Slot: checked when monitored; with two recorders disabled.
    s.slotRecorded[4] = s.slotMonitored[4] = true;
    // The offset from ID_CHART_SLOT1 is the index into the slot arrays.
    EXPECT_TRUE(DocCommandUi(ID_CHART_SLOT1 + 4, s).enabled);
    EXPECT_TRUE(DocCommandUi(ID_CHART_SLOT1 + 4, s).checked);
    s.conds = 2;
    EXPECT_FALSE(DocCommandUi(ID_CHART_SLOT1 + 4, s).enabled);
    // slotMonitored[4] is still true here; the second condition alone removes the check mark.
    EXPECT_FALSE(DocCommandUi(ID_CHART_SLOT1 + 4, s).checked);
    // Digit && Wave needs a chart view that shows a monitored channel.
    s.anyDigit = true;
    EXPECT_FALSE(DocCommandUi(ID_DIGIT_WAVE, s).enabled);
    s.chartShowsMonitored = true;
    EXPECT_TRUE(DocCommandUi(ID_DIGIT_WAVE, s).enabled);
    EXPECT_TRUE(DocCommandUi(ID_DIGIT_WAVE, s).checked);
    // Watch Dog Start: a relay attached and the watchdog idle.
    s.relayAttached = true;
    EXPECT_TRUE(DocCommandUi(ID_COMM_WATCHDOG_START, s).enabled);
    s.watchdog = 1;
    EXPECT_FALSE(DocCommandUi(ID_COMM_WATCHDOG_START, s).enabled);
    // The CAN settings follow the databases of the current recorder.
    SDocCmdState idle;
    // Starts from a fresh state, because the one above is acquiring and has two conditions.
    idle.valid = true;
    idle.curHasCanQ = true;
    // Only the CANQ flag is set, which shows that the three settings don't share one condition.
    EXPECT_FALSE(DocCommandUi(ID_OPTION_CANP_SETTING, idle).enabled);
    EXPECT_TRUE(DocCommandUi(ID_OPTION_CANQ_SETTING, idle).enabled);
    EXPECT_FALSE(DocCommandUi(ID_OPTION_CANFD_SETTING, idle).enabled);
    idle.curHasXcpSlot = true;
    EXPECT_TRUE(DocCommandUi(ID_OPTION_XCP_SET, idle).enabled);
    // Print needs a view that prints, and no acquisition.
    idle.printableView = true;
    EXPECT_TRUE(DocCommandUi(ID_FILE_PRINT, idle).enabled);
    EXPECT_TRUE(DocCommandUi(ID_FILE_PRINT_PREVIEW, idle).enabled);
    // The printable view is still there, so the acquisition alone disables printing.
    idle.acquiring = true;
    EXPECT_FALSE(DocCommandUi(ID_FILE_PRINT, idle).enabled);
    // Ids that are not the document's.
    EXPECT_FALSE(DocCommandUi(ID_COMM_SCAN, idle).known);
    EXPECT_FALSE(DocCommandUi(ID_APP_ABOUT, idle).known);
}

TEST(DocCommands, CommandsOfPartsNotBuiltStayDisabled)
{
    // Each id the document lists must have a rule, even for a default state with nothing attached.
    for (int id : DocCommandIds()) EXPECT_TRUE(DocCommandUi(id, SDocCmdState{}).known) << id;
    for (int id : {ID_OPTION_RELAY_CONTROL, ID_COMM_WATCHDOG_STOP})
        EXPECT_FALSE(IsDocCommandBuilt(id)) << id;
    for (int id : {ID_COMM_GOTO_ARMED, ID_COMM_STOP_ARMED, ID_COMM_REMOTE_CONTROL, ID_COMM_START_HDD_ACQ,
                   ID_COMM_START_CARD_ACQ, ID_COMM_START_HDD_CARD_ACQ, ID_COMM_STOP_ACQ, ID_COMM_MARK, ID_COMM_PAUSE,
                   ID_RESET_MAXMIN, ID_WINDOW_MONITOR_CHART, ID_WINDOW_CONDITION_SETTING, ID_CHART_SLOT16,
                   ID_DIGIT_WAVE, ID_COMM_LOAD_CND, ID_COMM_BALANCE_ALL, ID_COMM_CARD_INFO, ID_COMM_FILE_TRANSFER,
                   ID_COMM_WATCHDOG_START, ID_FILE_EXPORT_CAL, ID_FILE_IMPORT_CAL, ID_FILE_SAVE_AS_CND})
        EXPECT_TRUE(IsDocCommandBuilt(id)) << id;
}

TEST(DocCommands, DialogCommandsWaitForTheirDialogs)
{
    const std::vector<int> ids = {ID_COMM_BALANCE_CH, ID_COMM_RTC, ID_OPTION_CANP_SETTING, ID_OPTION_CANQ_SETTING,
                                  ID_OPTION_CANFD_SETTING, ID_OPTION_XCP_SET, ID_OPTION_ADV_TRIGGER};
    // DocDialogs() gives access to one shared set of hooks, so the test keeps a copy and puts it
    // back at the end.
    const SDocDialogs saved = DocDialogs();
    // Clears hooks that may already be set; the first loop needs them all empty.
    DocDialogs() = SDocDialogs{};
    for (int id : ids) EXPECT_FALSE(IsDocCommandBuilt(id)) << id;
    // The stubs only have to be present: a command counts as built once its hook is set, whatever
    // the hook would return.
    DocDialogs().selectBalanceChannels = [](CRecCnd&, void*, std::vector<int>&) { return false; };
    DocDialogs().rtc = [](CDevice*, void*) {};
    // This one hook serves the three CAN setting commands, which is why five hooks cover seven
    // ids.
    DocDialogs().canSetting = [](CDevice&, ECanSetting, void*) { return false; };
    DocDialogs().startXcp = [](CDevice&, int) { return true; };
    DocDialogs().advTrigger = [](const CRecCnd&, CRecCnd::MonitorList&, CRecCnd::MonitorList&, void*) { return false; };
    for (int id : ids) EXPECT_TRUE(IsDocCommandBuilt(id)) << id;
    // Without this, later tests in the same process would see the stubs. The checks above use
    // EXPECT, because a failed ASSERT would return before this line.
    DocDialogs() = saved;
}
