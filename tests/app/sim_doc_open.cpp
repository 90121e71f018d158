// The document with simulated recorders: opening a list of recorders, the
// default-condition files, Load Cnd, Write Cnd and the checks before arming.
#include "app/logic/CDocCore.h"
#include "app/logic/DocFiles.h"
#include "model/NumText.h"
#include "sim/SimBalance.h"
#include "sim/SimCardSets.h"
#include "sim/SimRecorder.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// The default configuration is copied and only its card set and rate code are replaced. The preset
// must be a known name, because the lookup result is dereferenced at once. The recorder is running
// when it is returned and the caller owns it; the tests declare it before their documents, so it
// outlives them.
std::unique_ptr<qvsim::SimRecorder> Start(const std::string& address, const std::string& preset, int rateCode = 9)
{
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    cfg.slots = *qvsim::SimCardSetPreset(preset);
    cfg.rateCode = rateCode;
    auto rec = std::make_unique<qvsim::SimRecorder>(address, cfg);
    rec->start();
    return rec;
}

// A document whose data folder is a fresh temporary folder; it records hints and log lines.
class OpenSimDoc : public CDocCore {
public:
    // Only the path is stored. The folder is not created here, so a test that needs it on disk has
    // to make it.
    explicit OpenSimDoc(const fs::path& folder) { m_DataFolder = folder.string(); }
    void NotifyViews(int hint) override { hints.push_back(hint); }
    void LogLine(const std::string& text) override { log.push_back(text); }
    std::vector<int> hints;
    std::vector<std::string> log;
};

// Gives each test an empty data folder and a short open timeout, and puts the timeout back
// afterwards. Documents and recorders are locals of the test body, so they are gone before
// TearDown deletes the folder. One scripted UI serves the whole test, so message counts add up
// over several documents.
class DocOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs and neighbouring tests out of each
        // other's files. A folder left by an earlier process with the same id is removed before
        // use.
        folder = fs::temp_directory_path() /
                 ("docopen_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "rec");
        // The open timeout is static and shared by all devices, so the old value must be saved
        // before it is changed or later tests would inherit the short one.
        savedTimeout = CDevice::GetOpenTimeout();
        CDevice::SetOpenTimeout(2);
    }
    void TearDown() override
    {
        CDevice::SetOpenTimeout(savedTimeout);
        // With an error code, remove_all reports a failed cleanup without throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Points every condition at an existing directory, which CheckHddAndSendCnd demands. It walks
    // m_Conds, so it has an effect only after the recorders are open.
    void UseRecFolder(OpenSimDoc& doc)
    {
        for (auto& c : doc.m_Conds) c->HDD_Rec_Folder = (folder / "rec").string();
    }
    fs::path folder;
    uint32_t savedTimeout = 60;
    CScriptedUi ui;
};

} // namespace

// Two recorders with different card sets show which default file goes with which recorder. The
// files are written once, then met again in the same order and in the opposite one.
TEST_F(DocOpen, TwoRecordersOneDocumentAndTheirDefaultFiles)
{
    auto a = Start("127.0.0.204", "mixed");
    auto b = Start("127.0.0.205", "default");
    {
        // The inner block destroys this document, so the later documents open the recorders after
        // it has let go of them.
        OpenSimDoc doc(folder);
        ASSERT_TRUE(doc.OpenRecorders({"127.0.0.204", "127.0.0.205"}));
        ASSERT_EQ(doc.GetDeviceCount(), 2);
        ASSERT_EQ(doc.GetCondCount(), 2);
        EXPECT_EQ(doc.m_Devices[0]->m_Address, "127.0.0.204");
        // The channel counts identify the recorders: 30 for the mixed card set at position 0, 12
        // for the default set at position 1.
        EXPECT_EQ(doc.m_Conds[0]->m_Channels.size(), 30u);
        EXPECT_EQ(doc.m_Conds[1]->m_Channels.size(), 12u);
        EXPECT_TRUE(doc.IsCurUnitValid());
        EXPECT_EQ(doc.m_nRecorderState, 0);
        EXPECT_FALSE(doc.IsDocModified());
        // No default files yet: the recorders' conditions with default display settings.
        EXPECT_EQ(doc.m_Conds[1]->m_Channels[3]->GRID2, 3);
        EXPECT_EQ(doc.m_Conds[1]->m_Channels[3]->GRID3, 0xFF0000u);
        EXPECT_EQ(doc.m_NextBaseName, "_yymmdd_hhmmss"); // the recorder's base name is empty
        // Both values differ from what a plain open gives (0xFF0000 and an empty name), so finding
        // them later proves that they came from the file.
        doc.m_Conds[1]->m_Channels[3]->GRID3 = 0x123456;
        doc.m_Conds[1]->m_Channels[3]->NAME = "Kept";
        doc.WriteDefaultConditions();
        EXPECT_TRUE(doc.log.empty());
    }
    // File names follow the position in the list, not the address: the first condition has no
    // suffix and the second gets _1.
    EXPECT_TRUE(fs::exists(folder / "DefRecCnd.c2d"));
    EXPECT_TRUE(fs::exists(folder / "DefRecCnd_1.c2d"));
    CRecCnd first, second;
    ASSERT_EQ(first.Read((folder / "DefRecCnd.c2d").string()), "");
    ASSERT_EQ(second.Read((folder / "DefRecCnd_1.c2d").string()), "");
    EXPECT_EQ(first.m_Channels.size(), 30u);
    EXPECT_EQ(second.m_Channels.size(), 12u);

    // Opened again: the files have the same layout, so their display settings stay.
    OpenSimDoc again(folder);
    ASSERT_TRUE(again.OpenRecorders({"127.0.0.204", "127.0.0.205"}));
    EXPECT_EQ(again.m_Conds[1]->m_Channels[3]->GRID3, 0x123456u);
    EXPECT_EQ(again.m_Conds[1]->m_Channels[3]->NAME, "Kept");
    // In the other order each recorder meets the other's file: recorder conditions whole.
    OpenSimDoc swapped(folder);
    // Position 0 is now the 12-channel recorder, but DefRecCnd.c2d holds 30 channels. The layouts
    // differ, so nothing of the file is kept, not even display settings.
    ASSERT_TRUE(swapped.OpenRecorders({"127.0.0.205", "127.0.0.204"}));
    EXPECT_EQ(swapped.m_Conds[0]->m_Channels[3]->GRID3, 0xFF0000u);
    EXPECT_EQ(swapped.m_Conds[0]->m_Channels[3]->NAME, "");
}

TEST_F(DocOpen, SecondRecorderRefusingLeavesOneRecorder)
{
    auto a = Start("127.0.0.206", "default");
    OpenSimDoc doc(folder);
    // Nothing runs on the middle address, and the last entry repeats the first. After the refusal
    // the list must add no second device and raise no second message, yet the open still succeeds
    // with the one recorder it has.
    ASSERT_TRUE(doc.OpenRecorders({"127.0.0.206", "127.0.0.207", "127.0.0.206"}));
    EXPECT_EQ(doc.GetDeviceCount(), 1);
    EXPECT_EQ(doc.GetCondCount(), 1);
    EXPECT_TRUE(ui.Saw("Connection to QV580 failed !"));
    EXPECT_EQ(ui.MessageCount(), 1u);
}

TEST_F(DocOpen, NoRecorderNoDocument)
{
    OpenSimDoc doc(folder);
    // With no recorder at all the open returns false, whereas one recorder was enough for true in
    // the test before.
    EXPECT_FALSE(doc.OpenRecorders({"127.0.0.208"}));
    EXPECT_EQ(doc.GetDeviceCount(), 0);
    EXPECT_TRUE(ui.Saw("Connection to QV580 failed !"));
    // An address that is not a dotted IPv4 address is never connected.
    ui.ClearMessages();
    EXPECT_FALSE(doc.OpenRecorders({"127.0.0.208.1"}));
    // The messages were cleared just above, so this match can only come from the second attempt.
    EXPECT_TRUE(ui.Saw("Connection to QV580 failed !"));
}

TEST_F(DocOpen, SilentRecorderEndsTheOpenWithItsMessages)
{
    auto a = Start("127.0.0.209", "default");
    // The fault is permanent, so a repeated GSN stays unanswered too.
    a->faults().add(SimFault::On(SimFaultKind::Silence, "GSN").Permanent());
    // The timeout is in seconds and its value appears in the message, so the expected text below
    // depends on this 1.
    CDevice::SetOpenTimeout(1);
    OpenSimDoc doc(folder);
    EXPECT_FALSE(doc.OpenRecorders({"127.0.0.209"}));
    // The link's inventory got no answer: the message names the recorder that did not
    // answer, not a function that failed after it.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Connection to QV580 failed !\n127.0.0.209 did not answer within 1 s"});
}

TEST_F(DocOpen, BalanceReadFailureDoesNotEndTheLoop)
{
    auto a = Start("127.0.0.210", "bridge");
    auto b = Start("127.0.0.211", "bridge");
    // The fault hits only the first recorder's residual read. The value planted in the second one,
    // at slot 1 channel 2, then shows whether the loop went on.
    a->faults().add(SimFault::On(SimFaultKind::EmptyReply, "00001BLR"));
    qvsim::SimSetBalanceResidual(*b, 1, 2, -16);
    {
        OpenSimDoc doc(folder);
        ASSERT_TRUE(doc.OpenRecorders({"127.0.0.210", "127.0.0.211"}));
        EXPECT_EQ(doc.GetDeviceCount(), 2);
        EXPECT_TRUE(ui.Saw("Reading Balance value failed !"));
        // The second recorder's residuals reach its condition.
        EXPECT_EQ(doc.m_Conds[1]->FindChannel(1, 2)->m_BalResidual, -16);
        doc.WriteDefaultConditions();
    }
    // Opened again over default files of the same layout: the recorder's residuals win.
    qvsim::SimSetBalanceResidual(*b, 1, 2, 18);
    OpenSimDoc again(folder);
    // The recorder now stands first, so it meets DefRecCnd.c2d, which was written for the other
    // bridge recorder. The same card set gives the same layout, so the file is accepted, and the
    // 18 has to come from the recorder itself.
    ASSERT_TRUE(again.OpenRecorders({"127.0.0.211"}));
    EXPECT_EQ(again.m_Conds[0]->FindChannel(1, 2)->m_BalResidual, 18);
}

TEST_F(DocOpen, RateOfTheMasterAndSendingBeforeArming)
{
    auto a = Start("127.0.0.212", "default", 9);  // 1kHz
    auto b = Start("127.0.0.213", "default", 10); // 2kHz
    OpenSimDoc doc(folder);
    ASSERT_TRUE(doc.OpenRecorders({"127.0.0.212", "127.0.0.213"}));
    EXPECT_EQ(doc.m_Conds[0]->RATE, "1kHz");
    // The second recorder was started at 2kHz but its condition takes the first one's 1kHz.
    // Condition and recorder now disagree, which is why this condition alone is marked as
    // modified.
    EXPECT_EQ(doc.m_Conds[1]->RATE, "1kHz");
    EXPECT_EQ(doc.m_Conds[0]->m_Modified, 0);
    EXPECT_EQ(doc.m_Conds[1]->m_Modified, 1);

    // The HDD folder must be a writable directory.
    for (auto& c : doc.m_Conds) c->HDD_Rec_Folder = (folder / "DefRecCnd.missing").string();
    EXPECT_FALSE(doc.CheckHddAndSendCnd(0));
    EXPECT_TRUE(ui.Saw("HDD (" + (folder / "DefRecCnd.missing").string() + ") Folder does not exist!"));
    std::ofstream((folder / "plain").string()) << "x";
    // The path names a plain file and ends in a slash. It is still refused, and the message shows
    // the path without the slash.
    for (auto& c : doc.m_Conds) c->HDD_Rec_Folder = (folder / "plain").string() + "/";
    EXPECT_FALSE(doc.CheckHddAndSendCnd(0));
    EXPECT_TRUE(ui.Saw("HDD (" + (folder / "plain").string() + ") Folder does not exist!"));

    UseRecFolder(doc);
    // Drops the commands of the open, so an empty log after the answer No proves that nothing was
    // sent.
    b->clearLog();
    ui.Answer("The recording condition may be modified.", MsgResult::No);
    EXPECT_FALSE(doc.CheckHddAndSendCnd(0));
    EXPECT_TRUE(b->commands().empty());
    EXPECT_EQ(doc.m_Conds[1]->m_Modified, 1);

    ui.Answer("The recording condition may be modified.", MsgResult::Yes);
    doc.hints.clear();
    EXPECT_TRUE(doc.CheckHddAndSendCnd(0));
    const auto cmds = b->commands();
    // The leading 9 is the rate code the first recorder was started with. The second one started
    // with 10, so this command carries the master's rate to it.
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "SDC 9,0.000000,10.000000,3,0,"), cmds.end());
    EXPECT_EQ(doc.m_Conds[1]->m_Modified, 0);
    // One hint for the whole call, sent after the modified flag has been dealt with.
    EXPECT_EQ(doc.hints, (std::vector<int>{1}));

    // Nothing modified: no question, no hint while the document is unchanged.
    doc.hints.clear();
    EXPECT_TRUE(doc.CheckHddAndSendCnd(0));
    EXPECT_TRUE(doc.hints.empty());
}

TEST_F(DocOpen, WriteThenLoadLeavesTheWrittenSettings)
{
    auto a = Start("127.0.0.214", "mixed");
    OpenSimDoc doc(folder);
    ASSERT_TRUE(doc.OpenRecorders({"127.0.0.214"}));
    // A reference into the document, so the edits below change its condition directly and do not
    // pass through any document method.
    CRecCnd& c = *doc.m_Conds[0];
    c.RATE = "500Hz";
    c.POST_TIME = 60;
    c.BASE_FILE_NAME = "Bench";
    c.FindChannel(1, 4)->ON = 0;
    c.FindChannel(1, 5)->SetRange("1V");
    c.FindChannel(2, 0)->FILTER = "10Hz";
    c.FindChannel(3, 1)->FV_FIN = 2;
    // Set by hand because the fields were assigned directly. The 0 after WriteCnd then shows that
    // a successful write clears the mark.
    c.m_Modified = 1;
    ASSERT_TRUE(doc.WriteCnd());
    EXPECT_TRUE(ui.Saw("Write Condition OK!"));
    EXPECT_EQ(c.m_Modified, 0);
    EXPECT_EQ(doc.hints, (std::vector<int>{1}));

    // Another document reads what the recorder now holds.
    OpenSimDoc fresh(folder / "other");
    // This document's folder holds no default files, so the values compared below can only have
    // come from the recorder.
    ASSERT_TRUE(fresh.OpenRecorders({"127.0.0.214"}));
    ASSERT_TRUE(fresh.LoadCnd());
    const CRecCnd& r = *fresh.m_Conds[0];
    EXPECT_EQ(r.RATE, "500Hz");
    EXPECT_EQ(r.POST_TIME, 60);
    EXPECT_EQ(r.BASE_FILE_NAME, "Bench");
    // Fatal on purpose: the loop indexes both channel lists with the same i, so they must be
    // equally long.
    ASSERT_EQ(r.m_Channels.size(), c.m_Channels.size());
    for (std::size_t i = 0; i < c.m_Channels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.m_Channels[i]->ON, c.m_Channels[i]->ON);
        EXPECT_EQ(r.m_Channels[i]->RANGE, c.m_Channels[i]->RANGE);
        EXPECT_EQ(r.m_Channels[i]->FILTER, c.m_Channels[i]->FILTER);
        EXPECT_EQ(r.m_Channels[i]->FV_FIN, c.m_Channels[i]->FV_FIN);
    }
    EXPECT_EQ(r.m_Modified, 0);
}

TEST_F(DocOpen, WriteFailureStopsWithItsMessage)
{
    auto a = Start("127.0.0.215", "default");
    OpenSimDoc doc(folder);
    ASSERT_TRUE(doc.OpenRecorders({"127.0.0.215"}));
    // Added after the open, so that opening runs undisturbed and the first command to meet the
    // fault belongs to WriteCnd.
    a->faults().add(SimFault::On(SimFaultKind::ReplyNg, "SCI"));
    EXPECT_FALSE(doc.WriteCnd());
    EXPECT_TRUE(ui.Saw("Write Condition failed !"));
    EXPECT_FALSE(ui.Saw("Write Condition OK!"));
    a->faults().add(SimFault::On(SimFaultKind::Silence, "GDC").Permanent());
    CDevice::SetOpenTimeout(1);
    ui.ClearMessages();
    EXPECT_FALSE(doc.LoadCnd());
    EXPECT_TRUE(ui.Saw("Read Condition failed !"));
}

TEST_F(DocOpen, ConditionFileIntoARecorderDocument)
{
    auto a = Start("127.0.0.216", "default");
    OpenSimDoc doc(folder);
    ASSERT_TRUE(doc.OpenRecorders({"127.0.0.216"}));
    CRecCnd file;
    // Copying the open condition gives the file the same slots and channels, which
    // LoadConditionFile requires.
    file.Copy(*doc.m_Conds[0]);
    file.m_Channels[0]->NAME = "FromFile";
    file.BASE_FILE_NAME = "Cal";
    file.HDD_RecFile_Ext = 1;
    file.HDD_Rec_Folder = (folder / "rec").string();
    // The next base name continues from the files already in the recording folder: with Cal_00041
    // present the document proposes Cal_00042, keeping the five digits.
    std::ofstream((folder / "rec" / "Cal_00041.hdr").string()) << "x";
    const std::string path = (folder / "same.c2d").string();
    ASSERT_EQ(file.Write(path), "");
    ASSERT_TRUE(doc.LoadConditionFile(path));
    EXPECT_EQ(doc.m_Conds[0]->m_Channels[0]->NAME, "FromFile");
    EXPECT_EQ(doc.m_NextBaseName, "Cal_00042");
    EXPECT_EQ(doc.hints, (std::vector<int>{1}));

    // One channel less is enough to make the layout incompatible, and the load is refused with a
    // message.
    file.m_Channels.pop_back();
    ASSERT_EQ(file.Write(path), "");
    EXPECT_FALSE(doc.LoadConditionFile(path));
    EXPECT_TRUE(ui.Saw("Incompatible Slot or Channels Information !"));
}

TEST_F(DocOpen, OfflineConditionFileAndItsDefaultFile)
{
    CRecCnd file;
    file.BASE_FILE_NAME = "Offline";
    const std::string path = (folder / "offline.c2d").string();
    ASSERT_EQ(file.Write(path), "");
    OpenSimDoc doc(folder);
    ASSERT_TRUE(doc.OpenConditionFile(path));
    EXPECT_EQ(doc.GetCondCount(), 1);
    // A condition without a device: the document can be edited and saved, but there is no current
    // unit to send commands to.
    EXPECT_EQ(doc.GetDeviceCount(), 0);
    EXPECT_FALSE(doc.IsCurUnitValid());
    EXPECT_EQ(doc.m_Conds[0]->m_Modified, 0);
    doc.WriteDefaultConditions();
    CRecCnd back;
    ASSERT_EQ(back.Read((folder / "DefRecCnd.c2d").string()), "");
    EXPECT_EQ(back.BASE_FILE_NAME, "Offline");

    OpenSimDoc bad(folder);
    EXPECT_FALSE(bad.OpenConditionFile((folder / "missing.c2d").string()));
    // The count covers both documents, so the good open was silent and the missing file raised
    // exactly one message.
    EXPECT_EQ(ui.MessageCount(), 1u);
}

TEST_F(DocOpen, UnwritableDefaultFileGoesToTheLog)
{
    OpenSimDoc doc(folder / "sub");
    // WriteDefaultConditions works from the conditions alone, so one pushed in by hand is enough
    // and no recorder is needed.
    doc.m_Conds.push_back(std::make_unique<CRecCnd>());
    // A directory of that name makes the write fail even for a user who may ignore file
    // permissions.
    fs::create_directories(folder / "sub" / "DefRecCnd.c2d"); // a folder in the way
    doc.WriteDefaultConditions();
    ASSERT_EQ(doc.log.size(), 1u);
    EXPECT_NE(doc.log[0].find("DefRecCnd.c2d"), std::string::npos);
    // A failed default file is reported through LogLine only, without a message to the user.
    EXPECT_EQ(ui.MessageCount(), 0u);
}
