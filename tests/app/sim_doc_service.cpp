// The document's balance, clock, card, CAN and XCP commands against simulated recorders
// through the real library, and the status panes they drive. The dialogs of the setting
// and CAN parts are stand-ins here. Each test has recorders of its own on 127.0.17.x.
#include "app/logic/AppSettings.h"
#include "app/logic/CDocCore.h"
#include "model/KbtApi.h"
#include "res/resource.h"
#include "sim/SimBalance.h"
#include "sim/SimCardSets.h"
#include "sim/SimCardStore.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimRecorder.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace qvres;
using namespace std::chrono_literals;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// Replaces the view, window and logging hooks of the document by recorders of what was called, so
// that a test can check the effects of a command without a user interface.
class ServiceSimDoc : public CDocCore {
public:
    void NotifyViews(int hint) override { hints.push_back(hint); }
    void LogLine(const std::string& text) override { log.push_back(text); }
    void OnConditionSetting() override { ++conditionSettings; }
    // Keeps the state at each refresh, not just the last one, so a state that is shown only for a
    // while, such as 10 during a balance, can still be found afterwards.
    void RefreshStatusPanes() override { paneStates.push_back(m_nRecorderState); }
    // This handle and the one below are made-up numbers. The tests only compare them, to tell
    // which window a dialog was given as its parent.
    void* MonitorWindow() const override { return reinterpret_cast<void*>(0x4d); }
    void* DocumentWindow() const override { return reinterpret_cast<void*>(0xd0); }
    void ShowFileTransfer(CDevice& device) override { transfers.push_back(&device); }
    std::function<void(int)> MainCommandPoster() const override
    {
        // The function captures a copy of the shared pointer and not the document itself. It can
        // therefore still post after the document is destroyed, which the CAN database test relies
        // on.
        return [posted = posted](int id) { posted->push_back(id); };
    }
    bool HasHint(int hint) const { return std::find(hints.begin(), hints.end(), hint) != hints.end(); }

    std::vector<int> hints;
    std::vector<std::string> log;
    std::vector<int> paneStates;
    std::vector<CDevice*> transfers;
    std::shared_ptr<std::vector<int>> posted = std::make_shared<std::vector<int>>();
    int conditionSettings = 0;
};

// Owns the recorders and documents of a test. The usual path is Sim to start a recorder, Open to
// connect a document and set its roles, then Arm to bring it to a known armed state with empty
// logs. Commands are then checked from three sides: the recorder's command log, the document's
// hints and panes, and the scripted messages.
class DocService : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("docsvc_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "rec");
        savedTimeout = CDevice::GetOpenTimeout();
        CDevice::SetOpenTimeout(5);
        // The dialog table is shared by the whole process. It is saved and replaced by an empty
        // one, so commands that need a dialog stay disabled until the test installs one.
        savedDialogs = DocDialogs();
        DocDialogs() = SDocDialogs{};
    }
    void TearDown() override
    {
        // Documents go first because they are connected to the recorders. Both must be gone before
        // the shared settings and the folder are put back.
        docs.clear();
        sims.clear();
        DocDialogs() = savedDialogs;
        CDevice::SetOpenTimeout(savedTimeout);
        // The warning level is shared too. It returns to its default constant and not to a saved
        // value.
        Settings().BalWarnPercent = AppSettings::kDefBalWarnPercent;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // The returned reference stays valid when more recorders are added, because the vector holds
    // pointers and moves only those. The preset must be a known name.
    qvsim::SimRecorder& Sim(const std::string& address, const std::string& preset = "bridge")
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.slots = *qvsim::SimCardSetPreset(preset);
        sims.push_back(std::make_unique<qvsim::SimRecorder>(address, cfg));
        sims.back()->start();
        qvsim::SimSetBalanceOptions(*sims.back(), {0, 1, false});
        return *sims.back();
    }
    // Takes one role for each address, in the same order; roles is indexed by condition, so it
    // must not be shorter than the list of conditions.
    ServiceSimDoc& Open(const std::vector<std::string>& addresses, const std::vector<int>& roles)
    {
        docs.push_back(std::make_unique<ServiceSimDoc>());
        ServiceSimDoc& doc = *docs.back();
        doc.m_DataFolder = folder.string();
        doc.m_nStopSettleMs = 20;
        // ASSERT_TRUE cannot be used here, since it returns without a value and this function
        // returns a reference. A failed open is noted and the function goes on.
        EXPECT_TRUE(doc.OpenRecorders(addresses));
        for (std::size_t i = 0; i < doc.m_Conds.size(); ++i) {
            CRecCnd& c = *doc.m_Conds[i];
            c.HDD_Rec_Folder = (folder / "rec").string();
            c.SYNC = roles[i];
            // Setting the role must not leave the condition marked as modified, because the checks
            // before arming ask the user about a modified condition.
            c.m_Modified = 0;
        }
        return doc;
    }
    // Armed, with some monitor rows, the recorder's log cleared.
    double Arm(ServiceSimDoc& doc)
    {
        EXPECT_TRUE(doc.StartAcquisition(AcqMode::Armed, true));
        std::vector<SMinMax> row(static_cast<std::size_t>(doc.m_pMonitorBuf->GetChannels()), SMinMax{1, 2});
        // Nine rows move the newest time away from the start of the buffer. Without them a re-arm
        // that kept the time axis could not be told from one that began again.
        for (int i = 0; i < 9; ++i) doc.m_pMonitorBuf->Add(row.data(), static_cast<int>(row.size()));
        // Logs, hints and pane states are emptied after arming, so whatever a test finds later was
        // caused by the command under test.
        for (auto& s : sims) s->clearLog();
        doc.hints.clear();
        doc.paneStates.clear();
        // The caller compares this time with GetStartTime after a re-arm: equal values mean the
        // new rows continue where the old ones ended.
        return doc.m_pMonitorBuf->GetNewestTime();
    }
    // Makes the balance of slot 1 leave a residual of `counts` on its first channel.
    static void LeaveResidual(qvsim::SimRecorder& rec, int counts)
    {
        // The ordinary handler is looked up first and then wrapped. It must run before the
        // residual is written, otherwise its own result would replace the planted one. The handler
        // stays in place for all later balances of this recorder.
        auto global = qvsim::SimCommandRegistry::Global().find(qvsim::SimCommand::Parse("00101BAL ALL"));
        rec.setHandler("BAL", [global, counts](qvsim::SimContext& c) {
            auto r = global(c);
            c.state.family<qvsim::SimBalanceState>().residuals[{1, 0}] = counts;
            return r;
        });
    }
    // Index of the first command (from `from`) that contains text; -1 when none.
    static int IndexOf(const qvsim::SimRecorder& r, const std::string& text, int from = 0)
    {
        const auto c = r.commands();
        for (int i = from; i < static_cast<int>(c.size()); ++i)
            if (c[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
        return -1;
    }
    // Counts by substring: BAL also matches BAL ALL and BAL 2,3, but not the residual read BLR.
    static int Count(const qvsim::SimRecorder& r, const std::string& text)
    {
        const auto c = r.commands();
        return static_cast<int>(std::count_if(c.begin(), c.end(), [&](const std::string& s) {
            return s.find(text) != std::string::npos;
        }));
    }
    // Reads bit 0 of the recorder's own status word, so the result does not depend on what the
    // document believes.
    static bool Armed(const qvsim::SimRecorder& r) { return (r.statusWord() & 1u) != 0; }

    fs::path folder;
    std::uint32_t savedTimeout = 60;
    SDocDialogs savedDialogs;
    CScriptedUi ui;
    std::vector<std::unique_ptr<qvsim::SimRecorder>> sims;
    std::vector<std::unique_ptr<ServiceSimDoc>> docs;
};

} // namespace

TEST_F(DocService, BalanceAllStopsBalancesReadsTheStateAndReArmsOnTheSameTimeAxis)
{
    qvsim::SimRecorder& rec = Sim("127.0.17.1");
    ServiceSimDoc& doc = Open({"127.0.17.1"}, {CRecCnd::SyncSingle});
    const double newest = Arm(doc);
    ASSERT_TRUE(doc.IsCommandEnabled(ID_COMM_BALANCE_ALL));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_BALANCE_ALL));
    // Stop, balance, state, re-arm, in that order.
    const int stop = IndexOf(rec, "RMT 80");
    const int bal = IndexOf(rec, "BAL ALL");
    const int residuals = IndexOf(rec, "BLR", bal);
    const int state = IndexOf(rec, "GST", residuals);
    // Stop and re-arm both contain RMT 80, so the second search begins one place after the stop.
    // Starting at 0 would find the stop again.
    const int rearm = IndexOf(rec, "RMT 80", stop + 1);
    EXPECT_GE(stop, 0);
    EXPECT_GT(bal, stop);
    EXPECT_GT(residuals, bal);
    EXPECT_GT(state, residuals);
    EXPECT_GT(rearm, state);
    EXPECT_EQ(Count(rec, "BAL ALL"), 2);  // both bridge cards with channels on
    EXPECT_TRUE(doc.IsAcquiring());
    EXPECT_TRUE(Armed(rec));
    // The pane showed BAL while balancing, then the state read back.
    ASSERT_GE(doc.paneStates.size(), 2u);
    // 10 is the state shown while balancing. It has been replaced by the time the command returns,
    // so it can only be found in the recorded history.
    EXPECT_NE(std::find(doc.paneStates.begin(), doc.paneStates.end(), 10), doc.paneStates.end());
    EXPECT_EQ(doc.m_nRecorderState, 1);
    EXPECT_TRUE(doc.HasHint(CDocCore::kHintBalanceRead));
    EXPECT_FALSE(doc.HasHint(CDocCore::kHintResetTimeAxis));
    // The buffer now starts at the newest time from before the balance, and no reset hint was
    // sent, so the views keep their time axis.
    EXPECT_DOUBLE_EQ(doc.m_pMonitorBuf->GetStartTime(), newest);
    EXPECT_EQ(ui.MessageCount(), 0u) << ::testing::PrintToString(ui.Texts());
    // Residuals were read into the condition.
    EXPECT_NE(doc.GetCond(0)->FindChannel(1, 0)->m_BalResidual, CChCnd::kNoBalance);
    doc.OnCommStopArmed();
}

// When a balance fails the document must not arm again, and the pane must not stay on the
// balancing state. The state is therefore read back even on this path.
TEST_F(DocService, FailedBalanceLeavesThemDisarmedWithTheStateReadBack)
{
    qvsim::SimRecorder& rec = Sim("127.0.17.2");
    ServiceSimDoc& doc = Open({"127.0.17.2"}, {CRecCnd::SyncSingle});
    Arm(doc);
    // The first card's balance command gets an empty answer (named by slot id or number).
    rec.faults().add(SimFault::On(SimFaultKind::EmptyReply, "00107BAL"));
    rec.faults().add(SimFault::On(SimFaultKind::EmptyReply, "00001BAL"));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_BALANCE_ALL));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Do Balance failed!"});
    EXPECT_EQ(ui.Messages().at(0).icon, MsgIcon::Error);
    EXPECT_FALSE(doc.IsAcquiring());
    EXPECT_FALSE(Armed(rec));
    EXPECT_EQ(Count(rec, "RMT 80"), 1);  // the stop only
    EXPECT_EQ(doc.m_nRecorderState, 0);  // read back, not "BAL"
    ASSERT_FALSE(doc.paneStates.empty());
    // The last refresh counts here: the pane ends on the state read from the recorder.
    EXPECT_EQ(doc.paneStates.back(), 0);
    EXPECT_EQ(doc.GetStatePane().text, "IDLE");
    EXPECT_FALSE(doc.HasHint(CDocCore::kHintBalanceRead));
}

TEST_F(DocService, BadResidualAnsweredYesShowsTheConditionsAndNoReArms)
{
    qvsim::SimRecorder& rec = Sim("127.0.17.3");
    ServiceSimDoc& doc = Open({"127.0.17.3"}, {CRecCnd::SyncSingle});
    // 30000 counts being 120 % puts the full range at 25000 counts. A warning level of 100
    // therefore asks about this residual, while the 200 used further down does not.
    LeaveResidual(rec, 30000);  // 120 % of the range
    Settings().BalWarnPercent = 100;
    const std::string question = "Bad balance residual value exist !\nDo you want to read it?";

    Arm(doc);
    ui.Answer(question, MsgResult::Yes);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_BALANCE_ALL));
    EXPECT_EQ(ui.Messages().at(0).icon, MsgIcon::Exclamation);
    EXPECT_EQ(ui.Messages().at(0).buttons, MsgButtons::YesNo);
    // Yes opens the condition setting and leaves the recorder disarmed, so the user can look at
    // the values first.
    EXPECT_EQ(doc.conditionSettings, 1);
    EXPECT_FALSE(doc.IsAcquiring());
    EXPECT_FALSE(Armed(rec));
    EXPECT_TRUE(doc.HasHint(CDocCore::kHintBalanceRead));

    const double newest = Arm(doc);
    ui.ClearMessages();
    ui.Answer(question, MsgResult::No);
    ASSERT_TRUE(doc.RunCommand(ID_COMM_BALANCE_ALL));
    EXPECT_EQ(ui.MessageCount(), 1u);
    // Still 1 from the first round: No skips the condition setting and arms again on the same time
    // axis.
    EXPECT_EQ(doc.conditionSettings, 1);
    EXPECT_TRUE(doc.IsAcquiring());
    EXPECT_TRUE(Armed(rec));
    EXPECT_DOUBLE_EQ(doc.m_pMonitorBuf->GetStartTime(), newest);

    // Below the warning level nothing is asked.
    doc.OnCommStopArmed();
    Settings().BalWarnPercent = 200;
    Arm(doc);
    ui.ClearMessages();
    ASSERT_TRUE(doc.RunCommand(ID_COMM_BALANCE_ALL));
    EXPECT_EQ(ui.MessageCount(), 0u);
    EXPECT_TRUE(doc.IsAcquiring());
    doc.OnCommStopArmed();
}

// The command is disabled when no channel that is on can be balanced, but its handler must still
// cope with being called.
TEST_F(DocService, BalanceAllWithoutBalanceableChannelsOnlyReadsTheState)
{
    qvsim::SimRecorder& rec = Sim("127.0.17.4", "default");
    ServiceSimDoc& doc = Open({"127.0.17.4"}, {CRecCnd::SyncSingle});
    for (auto& ch : doc.GetCond(0)->m_Channels)
        if (ch->IsBalanceable()) ch->ON = 0;
    Arm(doc);
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_BALANCE_ALL));
    // Called directly, because RunCommand refuses a disabled command. No balance is sent, yet the
    // state is read, the hint goes out and the recorder ends up armed.
    doc.OnCommBalanceAll();
    EXPECT_EQ(Count(rec, "BAL"), 0);
    EXPECT_GE(IndexOf(rec, "GST"), 0);
    EXPECT_TRUE(doc.HasHint(CDocCore::kHintBalanceRead));
    EXPECT_TRUE(doc.IsAcquiring());
    EXPECT_TRUE(Armed(rec));
    doc.OnCommStopArmed();
}

TEST_F(DocService, BalanceChBalancesTheChosenChannelsOrJustReArms)
{
    qvsim::SimRecorder& rec = Sim("127.0.17.5");
    ServiceSimDoc& doc = Open({"127.0.17.5"}, {CRecCnd::SyncSingle});
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_BALANCE_CH));  // no dialog yet
    std::vector<int> answer;
    bool ok = false;
    std::vector<void*> parents;
    DocDialogs().selectBalanceChannels = [&](CRecCnd& cnd, void* parent, std::vector<int>& selection) {
        parents.push_back(parent);
        selection = answer;
        // The selection has one entry for each channel, in the order of the condition. The short
        // answer is filled up with zeros, so {0, 1, 1} selects the second and third channels only.
        selection.resize(cnd.m_Channels.size(), 0);
        return ok;
    };
    Arm(doc);
    ASSERT_TRUE(doc.IsCommandEnabled(ID_COMM_BALANCE_CH));
    // Cancel: re-armed without balancing.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_BALANCE_CH));
    EXPECT_EQ(parents, std::vector<void*>{reinterpret_cast<void*>(0x4d)});
    EXPECT_EQ(Count(rec, "BAL"), 0);
    // One stop and one re-arm: cancelling the dialog balances nothing but still leaves the
    // recorder armed as before.
    EXPECT_EQ(Count(rec, "RMT 80"), 2);
    EXPECT_TRUE(doc.IsAcquiring());
    EXPECT_EQ(std::find(doc.paneStates.begin(), doc.paneStates.end(), 10), doc.paneStates.end());

    // OK with channels 2 and 3 of slot 1.
    rec.clearLog();
    answer = {0, 1, 1};
    ok = true;
    ASSERT_TRUE(doc.RunCommand(ID_COMM_BALANCE_CH));
    // Entries 1 and 2 of the selection become channels 2 and 3 in the command, which counts from
    // 1. The other bridge card has nothing selected and gets no command.
    EXPECT_EQ(Count(rec, "BAL 2,3"), 1);
    EXPECT_EQ(Count(rec, "BAL"), 1);
    // The pane history was not cleared after the cancelled run, but that run was shown to contain
    // no 10, so this one belongs to the balance just made.
    EXPECT_NE(std::find(doc.paneStates.begin(), doc.paneStates.end(), 10), doc.paneStates.end());
    EXPECT_TRUE(doc.IsAcquiring());
    EXPECT_EQ(ui.MessageCount(), 0u);
    doc.OnCommStopArmed();
}

TEST_F(DocService, ClockCardAndFileTransferGoToTheCurrentRecorder)
{
    qvsim::SimRecorder& first = Sim("127.0.17.6");
    qvsim::SimRecorder& second = Sim("127.0.17.7");
    ServiceSimDoc& doc = Open({"127.0.17.6", "127.0.17.7"}, {CRecCnd::SyncMaster, CRecCnd::SyncSlave});
    // The current unit is an index into the open recorders. All commands below must follow it to
    // the second recorder.
    doc.m_nCurUnit = 1;
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_RTC));
    std::vector<std::pair<CDevice*, void*>> clocks;
    DocDialogs().rtc = [&](CDevice* d, void* parent) { clocks.emplace_back(d, parent); };
    ASSERT_TRUE(doc.RunCommand(ID_COMM_RTC));
    ASSERT_EQ(clocks.size(), 1u);
    // The dialog gets the device of the current unit and, unlike the channel selection while
    // armed, the document window as its parent.
    EXPECT_EQ(clocks[0].first, doc.GetDevice(1));
    EXPECT_EQ(clocks[0].second, reinterpret_cast<void*>(0xd0));

    first.clearLog();
    second.clearLog();
    ASSERT_TRUE(doc.RunCommand(ID_COMM_CARD_INFO));
    // Only the current recorder is asked; the first one sees no command at all.
    EXPECT_TRUE(first.commands().empty());
    EXPECT_GE(IndexOf(second, "GFI"), 0);
    EXPECT_TRUE(doc.IsCommandEnabled(ID_COMM_FILE_TRANSFER));
    // A card the recorder no longer has: File Transfer is disabled after Card Info.
    qvsim::SimCardStoreOf(second).updateOptions([](qvsim::SimCardOptions& o) { o.present = 0; });
    // Whether File Transfer is offered depends on what the last Card Info read. Removing the card
    // changes nothing in the document until this command has run.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_CARD_INFO));
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_FILE_TRANSFER));
    EXPECT_FALSE(doc.RunCommand(ID_COMM_FILE_TRANSFER));
    // The card information belongs to each recorder, so going back to the first one makes File
    // Transfer available again.
    doc.m_nCurUnit = 0;
    ASSERT_TRUE(doc.RunCommand(ID_COMM_FILE_TRANSFER));
    EXPECT_EQ(doc.transfers, std::vector<CDevice*>{doc.GetDevice(0)});
    // Not while acquiring.
    ASSERT_TRUE(doc.StartAcquisition(AcqMode::Armed, true));
    for (int id : {ID_COMM_RTC, ID_COMM_CARD_INFO, ID_COMM_FILE_TRANSFER}) EXPECT_FALSE(doc.RunCommand(id)) << id;
    doc.OnCommStopArmed();
    EXPECT_EQ(ui.MessageCount(), 0u);
}

// A changed database makes the open document out of date. The close, the message and the scan are
// put off until the command has returned, because the document cannot be closed while one of its
// own methods is running.
TEST_F(DocService, ChangedCanDatabaseClosesThenAsksThenScans)
{
    Sim("127.0.17.8", "can");
    ServiceSimDoc& doc = Open({"127.0.17.8"}, {CRecCnd::SyncSingle});
    EXPECT_FALSE(doc.IsCommandEnabled(ID_OPTION_CANP_SETTING));
    std::vector<ECanSetting> opened;
    bool changed = false;
    DocDialogs().canSetting = [&](CDevice& d, ECanSetting kind, void*) {
        EXPECT_EQ(&d, doc.GetDevice(0));
        opened.push_back(kind);
        // The result tells the document whether the database was changed. While it is false,
        // nothing is queued and nothing is posted.
        return changed;
    };
    for (int id : {ID_OPTION_CANP_SETTING, ID_OPTION_CANQ_SETTING, ID_OPTION_CANFD_SETTING})
        ASSERT_TRUE(doc.RunCommand(id)) << id;
    EXPECT_EQ(opened, (std::vector<ECanSetting>{ECanSetting::P, ECanSetting::Q, ECanSetting::FD}));
    EXPECT_EQ(ui.RunPendingCalls(), 0u);
    EXPECT_TRUE(doc.posted->empty());

    changed = true;
    // A second owner of the list, needed because the document that holds the first one is
    // destroyed before the list is checked.
    auto posted = doc.posted;
    // What was posted when the message came.
    std::vector<int> atMessage;
    ASSERT_TRUE(doc.RunCommand(ID_OPTION_CANQ_SETTING));
    EXPECT_TRUE(posted->empty());  // only once the command has returned
    docs.clear();                  // the document may be gone by then
    ui.Answer("Please Scan again.", MsgResult::Ok);
    ui.SetStrict(true);
    // The queued call runs with its document already gone, so it may use only what it took along,
    // such as the poster. It posts the close first and the scan second.
    EXPECT_EQ(ui.RunPendingCalls(), 1u);
    EXPECT_EQ(*posted, (std::vector<int>{ID_FILE_CLOSE, ID_COMM_SCAN}));
    ASSERT_EQ(ui.MessageCount(), 1u);
    EXPECT_EQ(ui.Messages().at(0).icon, MsgIcon::Exclamation);
}

TEST_F(DocService, XcpSetStartsEveryCanPSlotInOrder)
{
    Sim("127.0.17.9", "all");
    ServiceSimDoc& doc = Open({"127.0.17.9"}, {CRecCnd::SyncSingle});
    // Two CAN-P slots: 11 from the card set and one more.
    doc.GetCond(0)->GetSlot(14).m_Type = 11;
    EXPECT_FALSE(doc.IsCommandEnabled(ID_OPTION_XCP_SET));
    std::vector<int> slots;
    int failAt = 0;
    DocDialogs().startXcp = [&](CDevice&, int slot) {
        slots.push_back(slot);
        // failAt is the number of the call that fails, counted from 1. The slot has already been
        // added, so the size is at least 1 and a failAt of 0 lets every call succeed.
        return static_cast<int>(slots.size()) != failAt;
    };
    ASSERT_TRUE(doc.RunCommand(ID_OPTION_XCP_SET));
    EXPECT_EQ(slots, (std::vector<int>{10, 14}));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"XCP Setting OK!"});
    EXPECT_EQ(ui.Messages().at(0).icon, MsgIcon::Information);
    slots.clear();
    ui.ClearMessages();
    failAt = 1;
    ASSERT_TRUE(doc.RunCommand(ID_OPTION_XCP_SET));
    // The first failure ends the loop: slot 14 is not tried, and the document shows neither the
    // success message nor one of its own.
    EXPECT_EQ(slots, std::vector<int>{10});
    EXPECT_EQ(ui.MessageCount(), 0u);
}

TEST_F(DocService, PanesFollowTheAcquisition)
{
    Sim("127.0.17.10", "default");
    ServiceSimDoc& doc = Open({"127.0.17.10"}, {CRecCnd::SyncSingle});
    CRecCnd& cnd = *doc.GetCond(0);
    EXPECT_EQ(doc.GetStatePane().text, "IDLE");
    EXPECT_EQ(doc.GetStatePane().bitmap, IDB_STATE_IDLE);
    EXPECT_EQ(doc.GetModePaneBitmap(), 0);

    // 0.1 Hz with sub-sampling 2: each row stands for 6 intervals.
    cnd.RATE = "0.1Hz";
    cnd.SUB_SAMP = 2;
    cnd.HDD_POST_TIME = 3600;
    ASSERT_TRUE(doc.StartAcquisition(AcqMode::Armed, true));
    EXPECT_EQ(doc.GetStatePane().text, "ARMED");
    EXPECT_EQ(doc.GetModePaneBitmap(), IDB_MODE_MONITOR);
    const SStatePaneInput in = doc.StatePaneInput();
    EXPECT_EQ(in.subSampE, 6);
    EXPECT_DOUBLE_EQ(in.rate, 0.1);
    EXPECT_EQ(in.limitSec, 3600);
    // Ten rows of 6 intervals at 0.1 Hz are 10 * 6 / 0.1 = 600 seconds. The limit is the post time
    // set above.
    EXPECT_EQ(ElapsedText(in.rate, 10, in.subSampE, in.limitSec), " 600/3600 sec");
    doc.OnCommStopArmed();
    EXPECT_EQ(doc.GetStatePane().text, "IDLE");

    cnd.RATE = "100Hz";
    cnd.SUB_SAMP = 0;
    ASSERT_TRUE(doc.StartAcquisition(AcqMode::Remote, true));
    EXPECT_EQ(doc.GetModePaneBitmap(), IDB_MODE_REMOTE);
    // Without sub-sampling the factor is 1 and not 0, since the elapsed time is multiplied by it.
    EXPECT_EQ(doc.StatePaneInput().subSampE, 1);
    doc.OnCommStopArmed();
    doc.m_nCurUnit = 5;
    // There is no recorder at index 5, so the pane falls back to its offline text without a
    // bitmap.
    EXPECT_EQ(doc.GetStatePane().text, " Offline");
    EXPECT_EQ(doc.GetStatePane().bitmap, 0);
}

TEST_F(DocService, StatePaneFollowsAnHddRecording)
{
    Sim("127.0.17.11", "default");
    ServiceSimDoc& doc = Open({"127.0.17.11"}, {CRecCnd::SyncSingle});
    doc.GetCond(0)->HDD_POST_TIME = 60;
    ASSERT_TRUE(doc.StartAcquisition(AcqMode::Armed, true));
    // Waits for a condition while running the queued user interface calls itself, as no message
    // loop does it here. The condition is tested before the deadline, so it gets at least one try,
    // and the steady clock keeps changes of the system time out of the 10 seconds.
    auto pump = [&](const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            ui.RunPendingCalls();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
    };
    ASSERT_TRUE(doc.RunCommand(ID_COMM_START_HDD_ACQ));
    // The file must be open before the sample counter is read; the order of the two tests matters
    // because the second uses the thread information.
    ASSERT_TRUE(pump([&] { return doc.IsDataFileOpen() && doc.m_pThreadInfo->m_SamplesWritten.load() > 0; }));
    SPaneLook look = doc.GetStatePane();
    EXPECT_EQ(look.bitmap, IDB_STATE_HDD);
    // The elapsed time varies from run to run, so only the beginning of the text and the limit of
    // 60 seconds are compared.
    EXPECT_EQ(look.text.rfind("HDD ACQ... ", 0), 0u) << look.text;
    EXPECT_NE(look.text.find("/60 sec"), std::string::npos) << look.text;
    ASSERT_TRUE(doc.RunCommand(ID_COMM_PAUSE));
    EXPECT_EQ(doc.GetStatePane().text, "Pause...");
    EXPECT_EQ(doc.GetStatePane().bitmap, IDB_STATE_PAUSE);
    // The same command pauses and resumes, so the second call brings the recording state back.
    ASSERT_TRUE(doc.RunCommand(ID_COMM_PAUSE));
    EXPECT_EQ(doc.GetStatePane().bitmap, IDB_STATE_HDD);
    // Balance is not offered while recording.
    EXPECT_FALSE(doc.IsCommandEnabled(ID_COMM_BALANCE_ALL));
    ASSERT_TRUE(doc.RunCommand(ID_COMM_STOP_ACQ));
    // Stopping the recording goes back one level only. The recorder stays armed until
    // OnCommStopArmed takes it to idle.
    EXPECT_EQ(doc.GetStatePane().text, "ARMED");
    doc.OnCommStopArmed();
    EXPECT_EQ(doc.GetStatePane().text, "IDLE");
}
