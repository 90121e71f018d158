// File Transfer's controller against simulated recorders through the real device library:
// the card tree, Copy, Move, DEL and Format, their failures and questions, and names that
// must not reach the PC as they are. Each test has a recorder of its own on 127.0.16.x.
#include "datafiles/Attribute.h"
#include "datafiles/CCalData.h"
#include "datafiles/CCopyCalibrator.h"
#include "datafiles/CFileTransferCtl.h"
#include "datafiles/CStagedCopy.h"
#include "datafiles/ICardOps.h"
#include "datafiles/ICopyCalibrator.h"
#include "datafiles/RecFileIo.h"
#include "model/CDevice.h"
#include "model/RecorderCommand.h"
#include "sim/SimCardConfig.h"
#include "sim/SimCardStore.h"
#include "sim/SimConfigFile.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimRecorder.h"
#include "tests/datafiles/DataFilesTestSupport.h"
#include "tests/support/CScriptedUi.h"
#include "model/OwnFiles.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/RecoveryCheck.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

using qvsim::SimCardRecordingSpec;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// These byte pairs probe code that walks card names one byte at a time. The second byte of kHyou
// and kSo equals the card's path separator, so a plain split at '\' would cut the character in
// two. The second byte of kKataA equals 'A', so plain lower-casing would turn 0x41 into 0x61 and
// name another character.
const std::string kHyou = "\x95\x5C";   // second byte '\'
const std::string kSo = "\x83\x5C";     // second byte '\'
const std::string kKataA = "\x83\x41";  // second byte 'A'

// Runs the real controller and device classes against a simulated recorder. The objects form a
// chain: rec is reached over its address by dev, ops is built on *dev, and ctl on *ops. Each test
// calls Start with its own address, fills the card, and then opens the controller, which is when
// the card gets scanned. Messages land in ui, and files go to the temporary folder m_Dir.
class FileTransferSim : public dftest::TempDirTest {
protected:
    void SetUp() override
    {
        dftest::TempDirTest::SetUp();
        // The open timeout is a static setting of CDevice, shared by the whole process, so the
        // value found here is kept for TearDown to put back.
        m_Timeout = CDevice::GetOpenTimeout();
        CDevice::SetOpenTimeout(5);
    }
    void TearDown() override
    {
        // The chain is taken down from its user end: ctl was built on *ops, ops on *dev, and dev
        // talks to rec. Resetting a lower link first would leave the one above it with a dangling
        // reference. Some tests also call TearDown and SetUp in mid-test, so this can't be left to
        // the destructors.
        ctl.reset();
        ops.reset();
        dev.reset();
        rec.reset();
        // The calibrator factory and the file fault hook are global, and tests install lambdas
        // that capture their own locals by reference. Clearing both here also covers a test that
        // an ASSERT ended early; otherwise the next test would call into variables that are gone.
        SetCopyCalibratorFactory({});
        SetFileFaultHook({});
        CDevice::SetOpenTimeout(m_Timeout);
        dftest::TempDirTest::TearDown();
    }

    // Builds the chain and opens the device, but not the controller. Tests can therefore still put
    // recordings on the card or change its options after Start; the controller reads the card in
    // Open.
    void Start(const std::string& address)
    {
        rec = std::make_unique<qvsim::SimRecorder>(address);
        rec->start();
        dev = std::make_unique<CDevice>(address);
        ASSERT_TRUE(dev->Open());
        ops = std::make_unique<CDeviceCardOps>(*dev);
        ctl = std::make_unique<CFileTransferCtl>(*ops);
        ctl->SetTargetFolder(m_Dir);
    }
    qvsim::SimCardStore& Card() { return qvsim::SimCardStoreOf(*rec); }

    // Puts one recording on the card: a header, a data file and a file for each memo. The content
    // of a memo is "RIFF" followed by its own name, so "TEST0001_1.wav" holds
    // "RIFFTEST0001_1.wav", and two memos swapped by a copy would show up in a byte comparison.
    void PutRec(const std::string& folder, const std::string& base, std::vector<std::string> memos = {},
                uint64_t rows = 100)
    {
        SimCardRecordingSpec spec;
        spec.folder = folder;
        spec.base = base;
        spec.rows = rows;
        for (const auto& m : memos) spec.voiceMemos.push_back({m, "RIFF" + m});
        ASSERT_TRUE(Card().addRecording(spec));
    }
    // Opens the controller on the card and selects the folder ("" the root).
    void OpenAt(const std::vector<std::string>& path)
    {
        ASSERT_TRUE(ctl->Open());
        Select(path);
    }
    // Walks down from item 0, the root, matching one folder name per level against the texts of
    // the current item's children. In a tree of "Memory Card", "DATA" and "SUB", the path {"DATA",
    // "SUB"} goes 0, 1, 2. An empty path selects the root. A name that isn't found fails the test
    // before the selection changes.
    void Select(const std::vector<std::string>& path)
    {
        const auto& items = ctl->Tree().Items();
        int item = 0;
        for (const auto& piece : path) {
            int next = -1;
            for (int c : items[static_cast<std::size_t>(item)].children)
                if (items[static_cast<std::size_t>(c)].text == piece) next = c;
            ASSERT_GE(next, 0) << piece;
            item = next;
        }
        ctl->SelectTreeItem(item);
    }
    std::string SelectedText() const
    {
        // Tree().Selected() is negative when nothing is selected, as after a failed scan, and must
        // not be used as an index.
        const int s = ctl->Tree().Selected();
        return s < 0 ? "<none>" : ctl->Tree().Items()[static_cast<std::size_t>(s)].text;
    }
    // Item data of the source entries with these names, in the order given.
    std::vector<int> Items(const std::vector<std::string>& names) const
    {
        std::vector<int> out;
        for (const auto& n : names) {
            // A missing name is reported with EXPECT, because gtest's ASSERT macros need a
            // function that returns void. The name is then left out, so the result is shorter than
            // the request.
            bool found = false;
            for (const auto& e : ctl->Source().Entries())
                if (e.name == n) {
                    out.push_back(e.data);
                    found = true;
                }
            EXPECT_TRUE(found) << n;
        }
        return out;
    }
    std::vector<std::string> SourceNames() const
    {
        std::vector<std::string> out;
        for (const auto& e : ctl->Source().Entries()) out.push_back(e.name);
        // Sorted by byte value, so that expectations don't depend on the order the list shows.
        // Upper case comes before lower case: "TEST0001_1.wav" sorts ahead of "test0001.dat", and
        // "TEST0001.dat" ahead of "x.DAT".
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> TargetNames() const
    {
        std::vector<std::string> out;
        for (const auto& e : ctl->Target().Entries()) out.push_back(e.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Returns the commands the recorder logged that begin with the prefix, in the order it
    // received them. Tests clear the log just before the step they look at; otherwise the GFI
    // commands of the opening scan would be counted as well.
    std::vector<std::string> Commands(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& c : rec->commands())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    // Reads the card at the time of the call, so the file must still be there. After a Move this
    // works for voice files but not for the header and data file, which Move deletes from the
    // card.
    void ExpectSameAsCard(const std::string& pcName, const std::string& cardPath)
    {
        auto bytes = Card().readFile(cardPath);
        ASSERT_TRUE(bytes) << cardPath;
        EXPECT_EQ(Get(pcName), *bytes) << pcName;
    }
    // The card's header as the PC keeps it: its FILENAME line names the PC's data file.
    void ExpectHeaderOfCard(const std::string& pcName, const std::string& cardPath, const std::string& pcDatName)
    {
        auto bytes = Card().readFile(cardPath);
        ASSERT_TRUE(bytes) << cardPath;
        std::string expected = *bytes;
        // The search includes the line break before the keyword, so the text can match just at the
        // start of a line. The pattern is 11 bytes long, 2 for the break and 9 for "FILENAME ",
        // hence the value starts at at + 11 and runs to the next break. Everything outside that
        // value must equal the card's bytes.
        const std::size_t at = expected.find("\r\nFILENAME ");
        ASSERT_NE(at, std::string::npos) << cardPath;
        const std::size_t value = at + 11, end = expected.find("\r\n", value);
        expected.replace(value, end - value, pcDatName);
        EXPECT_EQ(Get(pcName), expected) << pcName;
    }

    CScriptedUi ui;
    // Declared from the recorder up to the controller, so that the reverse order of destruction
    // also ends each user before the object it refers to.
    std::unique_ptr<qvsim::SimRecorder> rec;
    std::unique_ptr<CDevice> dev;
    std::unique_ptr<CDeviceCardOps> ops;
    std::unique_ptr<CFileTransferCtl> ctl;
    uint32_t m_Timeout = 60;
};

TEST_F(FileTransferSim, NestedCardTree)
{
    Start("127.0.16.1");
    PutRec("", "ROOT0001");
    PutRec("DATA", "TEST0001");
    PutRec("DATA\\SUB", "TEST0002");
    PutRec("DATA\\SUB", "TEST0003");
    // The list takes data files by extension, spelled "dat" or "DAT". The mixed "Dat" is passed
    // over, and headers are not listed either. The file x.DAT has no header on the card and is
    // listed all the same.
    ASSERT_TRUE(Card().addFile("DATA\\y.Dat", "not listed"));
    ASSERT_TRUE(Card().addFile("DATA\\x.DAT", "listed"));
    ASSERT_TRUE(ctl->Open());
    const auto& items = ctl->Tree().Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Memory Card");
    EXPECT_EQ(items[1].text, "DATA");
    EXPECT_EQ(items[2].text, "SUB");
    // parent is an index into the same item vector: 1 is "DATA", so SUB hangs below it and not
    // below the root.
    EXPECT_EQ(items[2].parent, 1);
    EXPECT_EQ(SelectedText(), "Memory Card");
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{"ROOT0001.dat"}));
    Select({"DATA"});
    EXPECT_EQ(ctl->CurrentFolderPath(), "DATA\\");
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{"TEST0001.dat", "x.DAT"}));
    Select({"DATA", "SUB"});
    EXPECT_EQ(ctl->CurrentFolderPath(), "DATA\\SUB\\");
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{"TEST0002.dat", "TEST0003.dat"}));
    EXPECT_EQ(ui.MessageCount(), 0u);
}

TEST_F(FileTransferSim, CopyBringsHeaderDataAndVoiceMemo)
{
    Start("127.0.16.2");
    PutRec("DATA", "TEST0001", {"TEST0001_1.wav"}, 5000);
    PutRec("DATA", "TEST0002");
    OpenAt({"DATA"});
    rec->clearLog();
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    // The header comes first, since its MARK lines name the voice files to fetch afterwards.
    // Header and data file are requested in lower case, while the voice file keeps the spelling of
    // the header.
    EXPECT_EQ(Commands("REQ "), (std::vector<std::string>{"REQ CFF,DATA\\test0001.hdr", "REQ CFF,DATA\\test0001.dat",
                                                          "REQ CFF,DATA\\TEST0001_1.wav"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"TEST0001_1.wav", "test0001.dat", "test0001.hdr"}));
    ExpectHeaderOfCard("test0001.hdr", "DATA\\TEST0001.hdr", "test0001.dat");
    ExpectSameAsCard("test0001.dat", "DATA\\TEST0001.dat");
    ExpectSameAsCard("TEST0001_1.wav", "DATA\\TEST0001_1.wav");
    EXPECT_EQ(TargetNames(), Entries());
    // Copy leaves the card as it was and does not read it again.
    EXPECT_TRUE(Card().exists("DATA\\TEST0001.dat"));
    EXPECT_TRUE(Commands("GFI").empty());
    EXPECT_EQ(ui.MessageCount(), 0u);
    auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 2u);  // the opening scan, then the copy
    EXPECT_EQ(p[1].messages, (std::vector<std::string>{"Copying test0001.hdr ...   1/1"}));
    // The bar moves once per finished recording, as a percentage of those chosen: one of one gives
    // 100.
    EXPECT_EQ(p[1].positions, (std::vector<int>{100}));
    // The command's window: its Cancel gives up a recorder that does not answer.
    EXPECT_TRUE(p[1].cancelShown);
    EXPECT_FALSE(ctl->IsBusy());
}

TEST_F(FileTransferSim, UpperCaseCardNamesArriveLowerCase)
{
    Start("127.0.16.16");
    // Written by hand because the case of each name matters here. The FILENAME value has to change
    // to lower case along with the data file, while the MARK line and the VOICE.WAV it names must
    // stay as they are.
    const std::string header = "VERSION 1\r\nFILENAME TEST0001.DAT\r\nMARK 10,10:00:00,VOICE.WAV,memo\r\nEND 1\r\n";
    ASSERT_TRUE(Card().addFile("DATA\\TEST0001.HDR", header));
    ASSERT_TRUE(Card().addFile("DATA\\TEST0001.DAT", std::string(1000, 'd')));
    ASSERT_TRUE(Card().addFile("DATA\\VOICE.WAV", "RIFF...."));
    OpenAt({"DATA"});
    EXPECT_EQ(SourceNames(), std::vector<std::string>{"TEST0001.DAT"});
    rec->clearLog();
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.DAT"}));
    EXPECT_EQ(Commands("REQ "), (std::vector<std::string>{"REQ CFF,DATA\\test0001.hdr", "REQ CFF,DATA\\test0001.dat",
                                                          "REQ CFF,DATA\\VOICE.WAV"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"VOICE.WAV", "test0001.dat", "test0001.hdr"}));
    // The header names the data file exactly as the PC has it; every other byte as on the card.
    EXPECT_EQ(Get("test0001.hdr"),
              "VERSION 1\r\nFILENAME test0001.dat\r\nMARK 10,10:00:00,VOICE.WAV,memo\r\nEND 1\r\n");
    ExpectSameAsCard("test0001.dat", "DATA\\TEST0001.DAT");
    EXPECT_EQ(ui.MessageCount(), 0u);
    // A reader that takes the name as written (no case folding) finds the data file.
    StringArray lines;
    SplitTextLines(Get("test0001.hdr"), lines);
    // rfind with position 0 matches at the start of the line and nowhere else, so it works as a
    // prefix test. The prefix "FILENAME " is 9 characters long, which is why substr(9) below
    // yields the bare name.
    const auto named =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("FILENAME ", 0) == 0; });
    ASSERT_NE(named, lines.end());
    struct stat st {};
    EXPECT_EQ(::stat(Path(named->substr(9)).c_str(), &st), 0) << *named;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Nothing of the rewrite is left beside the files.
    EXPECT_TRUE(qvtest::HiddenEntries(m_Dir).empty());
}

TEST_F(FileTransferSim, MoveLeavesTheFilesOnThePcOnlyAndReselectsTheFolder)
{
    Start("127.0.16.3");
    PutRec("DATA", "TEST0001");
    PutRec("DATA\\SUB", "TEST0002", {"TEST0002_1.wav"});
    PutRec("DATA\\SUB", "TEST0003");
    OpenAt({"DATA", "SUB"});
    rec->clearLog();
    ctl->Transfer(ETransferKind::Move, Items({"TEST0002.dat"}));
    // Move deletes the header and the data file from the card, in that order, but sends no delete
    // for the voice memo, although the memo was copied to the PC.
    EXPECT_EQ(Commands("DUD "), (std::vector<std::string>{"DUD DATA\\SUB\\test0002.hdr", "DUD DATA\\SUB\\test0002.dat"}));
    EXPECT_FALSE(Card().exists("DATA\\SUB\\TEST0002.hdr"));
    EXPECT_FALSE(Card().exists("DATA\\SUB\\TEST0002.dat"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"TEST0002_1.wav", "test0002.dat", "test0002.hdr"}));
    // The card's file is gone by now, so there is nothing left to compare with. The size stands in
    // for that: 100 rows of 4 bytes each make 400.
    EXPECT_EQ(Get("test0002.dat").size(), 400u);
    // The card was read again and the same folder is selected.
    EXPECT_FALSE(Commands("GFI").empty());
    EXPECT_EQ(SelectedText(), "SUB");
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{"TEST0003.dat"}));
    EXPECT_EQ(TargetNames(), Entries());
    auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].messages, (std::vector<std::string>{"Moving test0002.hdr ...   1/1", "Scaning card ... "}));
    EXPECT_EQ(ui.MessageCount(), 0u);
}

TEST_F(FileTransferSim, MoveOfTheLastFilesOfAFolderThatGoesSelectsTheRoot)
{
    Start("127.0.16.4");
    PutRec("DATA", "TEST0001");
    PutRec("DATA\\SUB", "TEST0002");
    // The recorder drops the folder with its last recording.
    auto global = qvsim::SimCommandRegistry::Global().find(qvsim::SimCommand::Parse("DUD x"));
    // Wraps the general DUD handler for this one recorder. Move sends two deletes: after the
    // header's the data file still exists and the folder stays; after the data file's both are
    // gone and the folder goes too. The rescan that follows therefore can't find the folder that
    // was selected.
    rec->setHandler("DUD", [global](qvsim::SimContext& c) {
        auto r = global(c);
        auto& card = qvsim::SimCardStoreOfLocked(c.state);
        if (!card.exists("DATA\\SUB\\TEST0002.hdr") && !card.exists("DATA\\SUB\\TEST0002.dat"))
            card.remove("DATA\\SUB");
        return r;
    });
    OpenAt({"DATA", "SUB"});
    ctl->Transfer(ETransferKind::Move, Items({"TEST0002.dat"}));
    EXPECT_EQ(SelectedText(), "Memory Card");
    // The root and DATA remain. With SUB gone, the selection falls back to the root and not to the
    // parent folder.
    EXPECT_EQ(ctl->Tree().Items().size(), 2u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"test0002.dat", "test0002.hdr"}));
}

TEST_F(FileTransferSim, DeleteAsksFirst)
{
    Start("127.0.16.5");
    PutRec("DATA", "TEST0001");
    PutRec("DATA", "TEST0002");
    OpenAt({"DATA"});
    rec->clearLog();
    ui.Answer("Do you want to delete selected files ?", MsgResult::Cancel);
    ctl->Transfer(ETransferKind::Delete, Items({"TEST0001.dat"}));
    EXPECT_TRUE(Commands("DUD").empty());
    EXPECT_TRUE(Card().exists("DATA\\TEST0001.dat"));
    // The one progress window is that of the opening scan. A cancelled question must end the
    // command before it opens a window of its own.
    EXPECT_EQ(ui.Progresses().size(), 1u);

    ui.Answer("Do you want to delete selected files ?", MsgResult::Ok);
    // The items are given in reverse on purpose: the commands have to follow the order of the
    // selection, not that of the names.
    ctl->Transfer(ETransferKind::Delete, Items({"TEST0002.dat", "TEST0001.dat"}));
    EXPECT_EQ(Commands("DUD "), (std::vector<std::string>{"DUD DATA\\test0002.hdr", "DUD DATA\\test0002.dat",
                                                          "DUD DATA\\test0001.hdr", "DUD DATA\\test0001.dat"}));
    EXPECT_TRUE(Card().paths().empty());
    // The folder outlives its last recording on this card, so the rescan finds it again and keeps
    // it selected, with an empty list.
    EXPECT_EQ(SelectedText(), "DATA");
    EXPECT_TRUE(SourceNames().empty());
    EXPECT_TRUE(Entries().empty());  // nothing on the PC
    auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].messages, (std::vector<std::string>{"Deleting test0002.hdr ...   1/2",
                                                        "Deleting test0001.hdr ...   2/2", "Scaning card ... "}));
    EXPECT_EQ(p[1].positions, (std::vector<int>{50, 100}));
}

TEST_F(FileTransferSim, RefusedDeleteAndFormatAreReported)
{
    Start("127.0.16.6");
    PutRec("DATA", "TEST0001");
    PutRec("DATA", "TEST0002");
    OpenAt({"DATA"});
    // The suffix matches the data file alone. The delete of test0001.hdr therefore succeeds, that
    // of test0001.dat is refused, and the command stops there with TEST0001 half deleted.
    Card().updateOptions([](qvsim::SimCardOptions& o) { o.dudFailSuffix = "test0001.dat"; });
    ui.Answer("Do you want to delete selected files ?", MsgResult::Ok);
    ctl->Transfer(ETransferKind::Delete, Items({"TEST0001.dat", "TEST0002.dat"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Do you want to delete selected files ?", "Delete failed !"}));
    EXPECT_EQ(ui.Messages().back().icon, MsgIcon::Error);
    EXPECT_TRUE(Card().exists("DATA\\TEST0002.dat"));  // not tried
    // The list goes by data files, so TEST0001.dat still appears although its header has been
    // deleted.
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{"TEST0001.dat", "TEST0002.dat"}));

    ui.ClearMessages();
    rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "DUF"));
    ui.Answer("Do you want to format the card ?", MsgResult::Ok);
    rec->clearLog();
    ctl->Format();
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Do you want to format the card ?", "Format failed!"}));
    EXPECT_TRUE(Commands("GFI").empty());  // the card directory stays as it was
    EXPECT_EQ(SelectedText(), "DATA");
    // Of the four files put on the card, the header of TEST0001 went with the half-finished
    // delete. The refused format must not have removed the other three.
    EXPECT_EQ(Card().paths().size(), 3u);
}

TEST_F(FileTransferSim, FormatThenRescan)
{
    Start("127.0.16.7");
    PutRec("DATA\\SUB", "TEST0001");
    OpenAt({"DATA", "SUB"});
    ui.Answer("Do you want to format the card ?", MsgResult::Cancel);
    ctl->Format();
    // One recording is two files, a header and a data file. Both are still there after the
    // question was cancelled.
    EXPECT_EQ(Card().paths().size(), 2u);
    ui.Answer("Do you want to format the card ?", MsgResult::Ok);
    ctl->Format();
    EXPECT_TRUE(Card().paths().empty());
    EXPECT_EQ(ctl->Tree().Items().size(), 1u);
    EXPECT_EQ(SelectedText(), "Memory Card");
    auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].messages, (std::vector<std::string>{"Formating ... ", "Scaning card ... "}));
    EXPECT_TRUE(p[1].cancelShown);
    // A format has no share of work done to report, so its window shows the messages and Cancel
    // but no bar.
    EXPECT_FALSE(p[1].barShown);

    // A rescan that fails empties the tree and the list.
    PutRec("DATA", "TEST0002");
    // Spoils the answer for the first entry of the listing. The format itself has succeeded by
    // then, so the old tree no longer describes the card; it has to go rather than offer
    // recordings that don't exist. CurrentFolder then returns null, and callers must allow for
    // that.
    rec->faults().add(SimFault::On(SimFaultKind::ReplyText, "GFI 0").WithText("garbage"));
    ui.Answer("Do you want to format the card ?", MsgResult::Ok);
    ctl->Format();
    EXPECT_TRUE(ctl->Tree().Empty());
    EXPECT_EQ(ctl->CurrentFolder(), nullptr);
    EXPECT_TRUE(SourceNames().empty());
}

TEST_F(FileTransferSim, SecondOfThreeFailingStopsTheCopy)
{
    Start("127.0.16.8");
    PutRec("DATA", "A");
    PutRec("DATA", "B", {}, 50000);
    PutRec("DATA", "C");
    // b.dat comes whole but the recorder refuses it at the end.
    auto global = qvsim::SimCommandRegistry::Global().find(qvsim::SimCommand::Parse("REQ x"));
    // The general handler runs first and does the transfer; only its final answer is replaced. The
    // failure thus arrives when all bytes of b.dat are already on the PC, which is the latest
    // point at which the copy can still be refused.
    rec->setHandler("REQ", [global](qvsim::SimContext& c) {
        auto r = global(c);
        if (c.command.args == "CFF,DATA\\b.dat") r.text = "NG";
        return r;
    });
    OpenAt({"DATA"});
    // The items are taken in list order below, so the list is sorted first to make B the second of
    // the three.
    ctl->Source().ClickColumn(0);  // by name, ascending
    std::vector<int> all;
    for (const auto& e : ctl->Source().Entries()) all.push_back(e.data);
    rec->clearLog();
    ctl->Transfer(ETransferKind::Copy, all);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Copy failed !"}));
    // Nothing is requested for C: the first failure ends the loop instead of skipping to the next
    // recording.
    EXPECT_EQ(Commands("REQ "), (std::vector<std::string>{"REQ CFF,DATA\\a.hdr", "REQ CFF,DATA\\a.dat",
                                                          "REQ CFF,DATA\\b.hdr", "REQ CFF,DATA\\b.dat"}));
    // The first stands; nothing of the second, no private folder left.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.dat", "a.hdr"}));
    auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 2u);
    // One of three finished gives 33 in whole percent. B was announced with its message but never
    // completed, so the bar does not reach 66.
    EXPECT_EQ(p[1].positions, (std::vector<int>{33}));
    EXPECT_EQ(p[1].messages, (std::vector<std::string>{"Copying a.hdr ...   1/3", "Copying b.hdr ...   2/3"}));
}

TEST_F(FileTransferSim, NoCard)
{
    Start("127.0.16.9");
    // The card is taken out after the device was opened: the link works, and the failure comes
    // from the scan. The progress window has therefore already appeared when the message is shown.
    Card().updateOptions([](qvsim::SimCardOptions& o) { o.present = 0; });
    EXPECT_FALSE(ctl->Open());
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"The memory card does not exist !"}));
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    auto p = ui.Progresses();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].messages, (std::vector<std::string>{"Scaning card ... "}));
}

TEST_F(FileTransferSim, HostileCardNamesNeverReachThePc)
{
    Start("127.0.16.10");
    PutRec("DATA", "GOOD");
    // After its last entry the listing of the card goes on with names a recorder should never send.
    const std::vector<std::string> hostile = {"..\\x.DAT", "a/b.DAT", "..DAT", std::string("c\x01.DAT")};
    auto global = qvsim::SimCommandRegistry::Global().find(qvsim::SimCommand::Parse("GFI 0"));
    // Holds the index at which the real listing ended, or -1 while that is unknown. It is shared
    // because the handler may be copied, and every call has to see the value an earlier one
    // stored.
    auto end = std::make_shared<long long>(-1);
    rec->setHandler("GFI", [global, end, hostile](qvsim::SimContext& c) {
        // The index in a GFI command is hexadecimal. Read as decimal, it would go wrong from the
        // eleventh entry on.
        const long long i = std::stoll(c.command.args, nullptr, 16);
        // Passes real entries through until the card answers "OK", its end mark, and stores that
        // index. If the mark comes at index n, the same call goes on and answers with hostile[0];
        // n + 1 gives hostile[1], and n + 4 gives the final "OK". Indices below n still reach the
        // real card, so a second scan sees the same listing.
        if (*end < 0 || i < *end) {
            auto r = global(c);
            if (r.text == "OK") *end = i;
            if (*end < 0 || i < *end) return r;
        }
        const auto k = static_cast<std::size_t>(i - *end);
        if (k < hostile.size()) return qvsim::SimReply::Text("20,C:\\DATA," + hostile[k] + ",10,4A21,6C2F");
        return qvsim::SimReply::Text("OK");
    });
    OpenAt({"DATA"});
    // The names do appear in the list: they are refused when a command uses them, not when they
    // are read.
    ASSERT_EQ(SourceNames().size(), 1u + hostile.size());
    for (const auto& name : hostile) {
        for (ETransferKind kind : {ETransferKind::Copy, ETransferKind::Move, ETransferKind::Delete}) {
            ui.ClearMessages();
            rec->clearLog();
            std::vector<std::string> expected;
            if (kind == ETransferKind::Delete) {
                ui.Answer("Do you want to delete", MsgResult::Ok);
                expected.push_back("Do you want to delete selected files ?");
            }
            expected.push_back(TransferFailedText(kind));
            // The bad name is put ahead of GOOD.dat. No command may reach the recorder, so the
            // good recording behind it stays untouched as well, on the card and on the PC. Delete
            // asks its question before the name is checked, hence the extra expected text.
            ctl->Transfer(kind, Items({name, "GOOD.dat"}));
            EXPECT_EQ(ui.Texts(), expected) << name;
            EXPECT_TRUE(Commands("REQ").empty()) << name;
            EXPECT_TRUE(Commands("DUD").empty()) << name;
            EXPECT_TRUE(Entries().empty()) << name;
            EXPECT_EQ(SelectedText(), "DATA");
            EXPECT_EQ(SourceNames().size(), 1u + hostile.size());
        }
    }
}

// The question names the file that is in the way: the header when it is there, else the
// data file, else the voice file.
TEST_F(FileTransferSim, OverwriteIsAskedWithThePathInTheWay)
{
    Start("127.0.16.11");
    PutRec("DATA", "TEST0001", {"TEST0001_1.wav"});
    PutRec("DATA", "TEST0002", {"SHARED.wav"});
    OpenAt({"DATA"});
    Put("test0001.dat", "old data");
    const std::string question = Path("test0001.dat") + " already exist. Overwrite ? ";

    // No: nothing fetched, the PC file untouched.
    rec->clearLog();
    ui.Answer(question, MsgResult::No);
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    // The question offers Yes and No. No skips this recording and is not a failure, so no "Copy
    // failed !" follows.
    EXPECT_EQ(ui.Messages().at(0).buttons, MsgButtons::YesNo);
    EXPECT_TRUE(Commands("REQ").empty());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"test0001.dat"}));
    EXPECT_EQ(Get("test0001.dat"), "old data");

    // Yes: replaced once the new copy is complete.
    ui.Answer(question, MsgResult::Yes);
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"TEST0001_1.wav", "test0001.dat", "test0001.hdr"}));
    ExpectSameAsCard("test0001.dat", "DATA\\TEST0001.dat");

    // Only a voice file in the way: asked after the download; No leaves everything as it was.
    Put("SHARED.wav", "another recording's memo");
    // Answers can be scripted with just the start of a question; the full text is checked further
    // down.
    ui.Answer(Path("SHARED.wav") + " already exist", MsgResult::No);
    ctl->Transfer(ETransferKind::Move, Items({"TEST0002.dat"}));
    EXPECT_EQ(Get("SHARED.wav"), "another recording's memo");
    // No temporary or partial test0002 file may show up here. Declining the voice file gives up
    // the whole recording, including the header and data file that were already fetched.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"SHARED.wav", "TEST0001_1.wav", "test0001.dat", "test0001.hdr"}));
    EXPECT_TRUE(Card().exists("DATA\\TEST0002.dat"));  // skipped, so not moved
    ui.Answer(Path("SHARED.wav") + " already exist", MsgResult::Yes);
    ctl->Transfer(ETransferKind::Move, Items({"TEST0002.dat"}));
    // Possible after a Move because the voice file stays on the card; just the header and the data
    // file are deleted there.
    ExpectSameAsCard("SHARED.wav", "DATA\\SHARED.wav");
    EXPECT_FALSE(Card().exists("DATA\\TEST0002.dat"));
    // Four questions so far, answered No, Yes, No and Yes, and no other message between them.
    // Index 2 below is therefore the first question about SHARED.wav.
    EXPECT_EQ(ui.MessageCount(), 4u);
    EXPECT_EQ(ui.Texts().at(2), Path("SHARED.wav") + " already exist. Overwrite ? ");

    // The header in the way is named before the data file.
    ui.ClearMessages();
    ui.Answer(Path("test0001.hdr") + " already exist", MsgResult::No);
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{Path("test0001.hdr") + " already exist. Overwrite ? "});
}

// A card entry whose listing answer is longer than a reply can be is named in one message;
// the other recordings are listed and can be copied.
TEST_F(FileTransferSim, AnEntryThatCannotBeListedIsNamedAndTheRestListed)
{
    Start("127.0.16.11");
    PutRec("DATA", "TEST0001");
    // A name of 1100 bytes alone exceeds the 1023 bytes of a reply, whatever other fields the
    // listing answer carries.
    ASSERT_TRUE(Card().addFile("DATA\\" + std::string(1100, 'L') + ".DAT", "d"));
    PutRec("DATA", "TEST0002");
    OpenAt({"DATA"});
    ASSERT_EQ(ui.MessageCount(), 1u);
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Exclamation);
    // The path is shortened to 200 bytes in the message: "C:\DATA\" takes 8, which leaves 192 of
    // the name before the "...".
    EXPECT_EQ(ui.Texts()[0], "The memory card entry C:\\DATA\\" + std::string(192, 'L') +
                                 "... could not be listed: its listing answer is longer than 1023 bytes.");
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{"TEST0001.dat", "TEST0002.dat"}));
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0002.dat"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"test0002.dat", "test0002.hdr"}));
    // The copy must not bring the message up again, so the count stays at the one from opening.
    EXPECT_EQ(ui.MessageCount(), 1u);
}

TEST_F(FileTransferSim, ShiftJisNamesKeepTheirBytes)
{
    Start("127.0.16.12");
    PutRec(kSo, kHyou);
    PutRec(kSo, kKataA + "B");
    ASSERT_TRUE(ctl->Open());
    const auto& items = ctl->Tree().Items();
    // The root and a single folder. Had the folder name been split at its second byte, the tree
    // would hold other items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].text, kSo);
    Select({kSo});
    EXPECT_EQ(ctl->CurrentFolderPath(), kSo + "\\");
    // Sorted by bytes, 0x83 comes before 0x95. The copy below is given the two names the other way
    // round, and its requests follow that order.
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{kKataA + "B.dat", kHyou + ".dat"}));
    rec->clearLog();
    ctl->Transfer(ETransferKind::Copy, Items({kHyou + ".dat", kKataA + "B.dat"}));
    // In kKataA + "B" the letter B becomes 'b', while the byte 'A' in front of it belongs to a
    // two-byte character and must not change. The '\' inside kSo and kHyou likewise passes through
    // as part of the name.
    EXPECT_EQ(Commands("REQ "), (std::vector<std::string>{
                                    "REQ CFF," + kSo + "\\" + kHyou + ".hdr", "REQ CFF," + kSo + "\\" + kHyou + ".dat",
                                    "REQ CFF," + kSo + "\\" + kKataA + "b.hdr",
                                    "REQ CFF," + kSo + "\\" + kKataA + "b.dat"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{kKataA + "b.dat", kKataA + "b.hdr", kHyou + ".dat", kHyou + ".hdr"}));
    ExpectSameAsCard(kHyou + ".dat", kSo + "\\" + kHyou + ".dat");
    EXPECT_EQ(ui.MessageCount(), 0u);
}

TEST_F(FileTransferSim, MissingTargetFolderSendsNothing)
{
    Start("127.0.16.13");
    PutRec("DATA", "TEST0001");
    OpenAt({"DATA"});
    // The path is set while no such folder exists. Both commands have to notice this before they
    // talk to the recorder; above all, Move must not delete anything from the card that it
    // couldn't store.
    ctl->SetTargetFolder(Path("gone"));
    EXPECT_TRUE(ctl->Target().Entries().empty());
    rec->clearLog();
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Copy failed !"}));
    ui.ClearMessages();
    ctl->Transfer(ETransferKind::Move, Items({"TEST0001.dat"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Move failed !"}));
    EXPECT_TRUE(Commands("REQ").empty());
    EXPECT_TRUE(Commands("DUD").empty());
    EXPECT_TRUE(Card().exists("DATA\\TEST0001.dat"));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(FileTransferSim, MoveWhoseCardDeleteIsRefusedKeepsBothCopies)
{
    Start("127.0.16.14");
    PutRec("DATA", "TEST0001");
    PutRec("DATA", "TEST0002");
    OpenAt({"DATA"});
    // The header is the first of the two deletes, so its refusal leaves the recording complete on
    // the card. The PC copy was already in place by then and is kept, and TEST0002 is not started.
    Card().updateOptions([](qvsim::SimCardOptions& o) { o.dudFailSuffix = "test0001.hdr"; });
    ctl->Source().ClickColumn(0);
    ctl->Transfer(ETransferKind::Move, Items({"TEST0001.dat", "TEST0002.dat"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Move failed !"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    EXPECT_TRUE(Card().exists("DATA\\TEST0001.dat"));
    EXPECT_TRUE(Card().exists("DATA\\TEST0002.dat"));
    EXPECT_EQ(SelectedText(), "DATA");
    EXPECT_EQ(TargetNames(), Entries());
}

// A calibrator that records what it is asked.
struct FakeCalibrator : ICopyCalibrator {
    // Keeps the call list by reference, so the record survives the calibrator, which the factory
    // hands over to its caller. loads and failAt are taken as values when the calibrator is made.
    explicit FakeCalibrator(std::vector<std::string>& calls, bool loads, int failAt)
        : m_Calls(calls), m_Loads(loads), m_FailAt(failAt) {}
    bool LoadTemplate(const std::string& path) override
    {
        m_Calls.push_back("load " + path);
        return m_Loads;
    }
    bool Calibrate(const std::string& hdr, IProgress&) override
    {
        m_Calls.push_back("calibrate " + NameOf(hdr));
        // After the push, size() - 1 is this call's index in the shared list, and the load counts
        // too. With failAt 1, "load" is call 0 and the first "calibrate" is call 1, which fails. A
        // value of -1 matches no call.
        return static_cast<int>(m_Calls.size()) - 1 != m_FailAt;
    }
    std::vector<std::string>& m_Calls;
    bool m_Loads;
    int m_FailAt;
};

TEST_F(FileTransferSim, CalibrationOnlyWithACalibrator)
{
    Start("127.0.16.15");
    PutRec("DATA", "A");
    PutRec("DATA", "B");
    PutRec("DATA", "C");
    PutRec("DATA", "D");
    OpenAt({"DATA"});
    ctl->Source().ClickColumn(0);
    // None installed: the switch and the template stay as they are and copies run plain.
    EXPECT_FALSE(ctl->CalibrationAvailable());
    ctl->SetCalibrationOn(true);
    ctl->SetCalibrationFile("/x.cal");
    EXPECT_FALSE(ctl->CalibrationOn());
    EXPECT_EQ(ctl->CalibrationFile(), "");
    ctl->Transfer(ETransferKind::Copy, Items({"A.dat"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.dat", "a.hdr"}));

    std::vector<std::string> calls;
    bool loads = false;
    int failAt = -1;
    // Captures by reference, so later changes to loads and failAt reach the next calibrator the
    // factory makes. The factory must be removed before these locals end, which TearDown does.
    SetCopyCalibratorFactory([&] { return std::make_unique<FakeCalibrator>(calls, loads, failAt); });
    ASSERT_TRUE(ctl->CalibrationAvailable());
    ctl->SetCalibrationOn(true);
    ctl->SetCalibrationFile("/t.cal");
    // A template that does not load: nothing copied.
    rec->clearLog();
    ctl->Transfer(ETransferKind::Copy, Items({"B.dat", "C.dat"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"load /t.cal"}));
    // The template is loaded before the first request to the recorder. If that fails, nothing is
    // copied and the recording isn't left on the PC uncalibrated.
    EXPECT_TRUE(Commands("REQ").empty());
    // Move never calibrates.
    ctl->Transfer(ETransferKind::Move, Items({"D.dat"}));
    EXPECT_EQ(calls.size(), 1u);
    // Loaded once per Copy, each copied header calibrated; a failure ends the loop.
    calls.clear();
    loads = true;
    failAt = 1;
    ctl->Transfer(ETransferKind::Copy, Items({"B.dat", "C.dat"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"load /t.cal", "calibrate b.hdr"}));
    // b stays on the PC although its calibration failed, since the copy was complete before
    // calibration began. c is missing because the loop ended, and d came from the Move.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.dat", "a.hdr", "b.dat", "b.hdr", "d.dat", "d.hdr"}));
    auto p = ui.Progresses().back();
    EXPECT_EQ(p.messages, (std::vector<std::string>{"Copying b.hdr ...   1/2", "Do calibration for b.hdr ...   1/2"}));
    EXPECT_EQ(ui.MessageCount(), 0u);  // the calibrator shows its own messages
}

TEST_F(FileTransferSim, RunScriptRecordersCopyTheirRecordings)
{
    std::string text, err;
    ASSERT_TRUE(qvsim::SimReadTextFile(QV_RUN_RECORDERS, text, err)) << err;
    qvsim::SimJson json;
    ASSERT_TRUE(qvsim::SimJson::Parse(text, json, err)) << err;
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        Start("127.0.16." + std::to_string(20 + r));
        qvsim::SimCardPreload card;
        ASSERT_TRUE(qvsim::SimParseCardConfig(json, r, card, err)) << err;
        ASSERT_TRUE(qvsim::SimApplyCardPreload(Card(), card, err)) << err;
        // Each recorder gets its own target folder, because both copy a recording of the same name
        // and the second would otherwise ask about overwriting.
        const std::string target = Path("run" + std::to_string(r));
        ASSERT_TRUE(std::filesystem::create_directory(target));
        ctl->SetTargetFolder(target);
        OpenAt({"DATA"});
        ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(target)) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"TEST0001_1.wav", "test0001.dat", "test0001.hdr"}));
        Select({"DATA", "SUB"});
        EXPECT_EQ(SourceNames(), std::vector<std::string>{"TEST0002.dat"});
        EXPECT_EQ(ui.MessageCount(), 0u);
        // Taken down by hand, users first. Start replaces rec before the rest, so on the next pass
        // the old controller, ops and device would otherwise outlive their recorder.
        ctl.reset();
        ops.reset();
        dev.reset();
        rec.reset();
    }
}

// ---- copies calibrated with a template ----------------------------------------------------

// A card recording of an INT16 and an INT32 channel (numbers 10 and 11, unit V, slope 4e-4),
// copied into the folder "pc" with a template for both channels in "t.cal".
class CalibratedCopySim : public FileTransferSim {
protected:
    void StartWithRecording(const std::string& address, uint64_t rows)
    {
        Start(address);
        SimCardRecordingSpec spec;
        spec.folder = "DATA";
        spec.base = "TEST0001";  // FILENAME TEST0001.dat; the PC's file and header: test0001.dat
        spec.types = {0, 2};
        spec.rows = rows;
        ASSERT_TRUE(Card().addRecording(spec));
        m_Rows = rows;
        // The first template row says that 100 kN corresponds to 10 V, so 1 V is 10 kN, and the
        // recorder's slope of 4e-4 V per count becomes 4e-3 kN. The second says 50 km/h at 5 V,
        // again a factor of 10. Row 10 also gives a range of -100 to 100; row 11 leaves its range
        // out.
        Put("t.cal", "TITLE:card\r\nINTERVAL:0\r\nXUNIT:\r\n" + CCalData::MakeColumnHeader("\t") +
                         "\r\n10\tLoad\t100\tkN\t10\tV\t0\tcell\t\t-100\t100\r\n11\tSpeed\t50\tkm/h\t5\tV\r\n");
        // The PC folder is separate from the template and other helper files, so a listing of it
        // shows nothing but what the copy left there. create_directory returns false for a folder
        // that exists, so this needs a fresh m_Dir each time.
        ASSERT_TRUE(std::filesystem::create_directory(Path("pc")));
        ctl->SetTargetFolder(Path("pc"));
        // Has to come before the two setters below: without an installed calibrator the controller
        // ignores both the switch and the template path.
        InstallCopyCalibrator();
        ASSERT_TRUE(ctl->CalibrationAvailable());
        ctl->SetCalibrationOn(true);
        ctl->SetCalibrationFile(Path("t.cal"));
        OpenAt({"DATA"});
    }
    // Takes every entry, including names that start with a dot, so a temporary left behind would
    // break the comparisons.
    std::vector<std::string> PcEntries() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(Path("pc"))) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    void ExpectAsCopied()
    {
        EXPECT_EQ(PcEntries(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
        ExpectHeaderOfCard("pc/test0001.hdr", "DATA\\TEST0001.hdr", "test0001.dat");
        ExpectSameAsCard("pc/test0001.dat", "DATA\\TEST0001.dat");
    }
    // Arms `fault` once the conversion's temporary has been created: the copy itself runs
    // untouched.
    void InjectAfterConversionStarts(std::function<int(EFileStep, const std::string&)> fault)
    {
        m_Armed = false;
        // The hook is called before each file step, and a result other than 0 is the errno that
        // step fails with. Creating the temporary named FMT marks the start of the conversion;
        // from that step on, the fault decides. Its lambda often refers to locals of the test, so
        // the tests clear the hook before those go out of scope.
        SetFileFaultHook([this, fault](EFileStep step, const std::string& path) {
            if (step == EFileStep::CreateTemp && NameOf(path) == "FMT") m_Armed = true;
            return m_Armed ? fault(step, path) : 0;
        });
    }

    uint64_t m_Rows = 0;
    bool m_Armed = false;
};

// The card names the data file in upper case, the PC's copy is lower case: the copy is found,
// converted to LONG and its header carries the template.
TEST_F(CalibratedCopySim, CopyConvertsAndCalibratesAnInt32Recording)
{
    StartWithRecording("127.0.16.60", 500);
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    EXPECT_EQ(ui.MessageCount(), 0u) << (ui.Texts().empty() ? "" : ui.Texts().front());
    EXPECT_EQ(PcEntries(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    const auto progresses = ui.Progresses();
    const auto copying = std::find_if(progresses.begin(), progresses.end(), [](const SUiProgressLog& p) {
        return !p.messages.empty() && p.messages[0].rfind("Copying", 0) == 0;
    });
    ASSERT_NE(copying, progresses.end());
    // The conversion's percent follows the message; it ends at 100 and goes again.
    const std::string calibrating = "Do calibration for test0001.hdr ...   1/1";
    ASSERT_GE(copying->messages.size(), 4u);
    EXPECT_EQ(copying->messages.front(), "Copying test0001.hdr ...   1/1");
    EXPECT_EQ(copying->messages[1], calibrating);
    EXPECT_EQ(copying->messages[copying->messages.size() - 2], calibrating + " (100 %)");
    EXPECT_EQ(copying->messages.back(), calibrating);
    // Covers what lies between the first plain message and the last one. Each of these must be the
    // same text followed by a percentage in brackets.
    for (std::size_t i = 2; i + 1 < copying->messages.size(); ++i)
        EXPECT_EQ(copying->messages[i].rfind(calibrating + " (", 0), 0u) << copying->messages[i];

    const std::string header = Get("pc/test0001.hdr");
    EXPECT_NE(header.find("\r\nFILE_TYPE LONG\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nFILENAME test0001.dat\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nSERIES CH_10,CH_11\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nCH10 RANGE=10V,FILTER=OFF,NAME=Load,MIN=-100.000,MAX=100.000\r\n"), std::string::npos);
    // The template gives no range for Speed, so the header shows -1 to 1, in contrast to the -100
    // to 100 that Load takes from its row.
    EXPECT_NE(header.find("\r\nCH11 RANGE=10V,FILTER=OFF,NAME=Speed,MIN=-1.000,MAX=1.000\r\n"), std::string::npos);
    EXPECT_EQ(header.find("FMT="), std::string::npos);
    EXPECT_EQ(header.find("(2)"), std::string::npos);

    Attribute a;
    ASSERT_EQ(a.Read(Path("pc/test0001.hdr")), "");
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.m_DataType, EFileType::Long);
    EXPECT_EQ(a.GetDataFilePath(), Path("pc/test0001.dat"));
    EXPECT_EQ(a.m_SampleCount, static_cast<std::int64_t>(m_Rows));
    EXPECT_EQ(a.m_Names, (StringArray{"Load", "Speed"}));
    EXPECT_EQ(a.m_Units, (StringArray{"kN", "km/h"}));
    ASSERT_EQ(a.m_Slopes.size(), 2u);
    // 4e-4 V per count times 100 kN / 10 V is 4e-3. The next line arrives at the same figure with
    // 50 km/h / 5 V.
    EXPECT_NEAR(a.m_Slopes[0], 4e-3, 1e-12);
    EXPECT_NEAR(a.m_Slopes[1], 4e-3, 1e-12);

    // The card's counter words, row k = {3k, 3k+1, 3k+2}: the INT16 sign-extended, the INT32
    // low word first.
    const std::string data = Get("pc/test0001.dat");
    // On the card a row takes 6 bytes, 2 for the INT16 and 4 for the INT32. As LONG both channels
    // take 4, so each row is 8 bytes and 500 rows make 4000.
    ASSERT_EQ(data.size(), m_Rows * 8);
    for (uint64_t k = 0; k < m_Rows; ++k) {
        // Example for row 1: its words are 3, 4 and 5. The first channel must read 3, and the
        // second 4 + 5 * 65536 = 327684.
        const auto w = [&](uint64_t i) { return static_cast<uint32_t>((3 * k + i) & 0xFFFF); };
        ASSERT_EQ(static_cast<int32_t>(dftest::U32At(data, k * 8)), static_cast<int16_t>(w(0))) << k;
        ASSERT_EQ(dftest::U32At(data, k * 8 + 4), w(1) | (w(2) << 16)) << k;
    }
}

// Templates that cannot be read (a FIFO never blocks) or are no template: the message after a
// beep, and nothing is fetched from the card.
TEST_F(CalibratedCopySim, TemplateThatDoesNotLoadCopiesNothing)
{
    StartWithRecording("127.0.16.61", 100);
    // An empty message means the wording depends on the system's read error; the check then looks
    // for the file's path in the text instead.
    struct SCase {
        const char* name;
        std::string file;
        std::string message;
    } cases[] = {
        {"missing", Path("none.cal"), ""},
        {"no title", Path("bad.cal"), "Unexpected file format."},
        {"a folder", Path("pc"), ""},
        {"a FIFO", Path("fifo.cal"), ""},
    };
    Put("bad.cal", "INTERVAL:0\r\nXUNIT:\r\n");
    // A plain open of a FIFO for reading waits until someone opens it for writing. No one does
    // here, so a loader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(Path("fifo.cal").c_str(), 0600), 0);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scripted UI for each case collects that case's messages and beeps, so the counts
        // below start at zero every time.
        CScriptedUi local;
        ctl->SetCalibrationFile(c.file);
        rec->clearLog();
        ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
        // A read error names the file.
        ASSERT_EQ(local.Texts().size(), 1u);
        EXPECT_NE(local.Texts().front().find(c.message.empty() ? c.file : c.message), std::string::npos);
        EXPECT_EQ(local.Messages().front().icon, MsgIcon::Error);
        EXPECT_EQ(local.BeepCount(), 1);
        EXPECT_TRUE(Commands("REQ").empty());
        EXPECT_TRUE(PcEntries().empty());
    }
}

// Failures made without file modes (the tests may run as root): both files stay as copied,
// byte for byte, and no temporary is left.
TEST_F(CalibratedCopySim, FailuresLeaveTheCopiedFilesAndNoTemporary)
{
    // A file-size limit while the data converts; only for that time, and after the copy.
    {
        StartWithRecording("127.0.16.62", 4000);  // 32,000 converted bytes
        struct sigaction ignore {}, old {};
        // Going over the file-size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, the write fails with an error the conversion can report.
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        bool limited = false;
        InjectAfterConversionStarts([&](EFileStep step, const std::string&) {
            // Lowers the limit at the first write of the conversion, so the 32,000 bytes break off
            // at 8192. The limit applies to the whole process, so it is raised again at the next
            // step that isn't a write; putting the copied files back must not run into it. Just
            // the soft limit changes, which a process may raise again up to the hard one.
            if (!limited && step == EFileStep::Write) {
                rlimit small = saved;
                small.rlim_cur = 8192;
                EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
                limited = true;
            } else if (limited && step != EFileStep::Write) {
                ::setrlimit(RLIMIT_FSIZE, &saved);
            }
            return 0;
        });
        ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &old, nullptr);
        SetFileFaultHook({});
        EXPECT_TRUE(limited);
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"I/O Error!", "Can't convert file types"}));
        ExpectAsCopied();
        // Gives the next block a new folder and recorder inside the same test. The scripted UI is
        // a member that SetUp does not renew, so its messages are cleared separately.
        TearDown();
        SetUp();
        ui.ClearMessages();
    }
    // A write failure in the file layer.
    {
        StartWithRecording("127.0.16.63", 1000);
        // Every write from the start of the conversion on reports EIO. The download before it ran
        // with the hook still unarmed.
        InjectAfterConversionStarts(
            [](EFileStep step, const std::string&) { return step == EFileStep::Write ? EIO : 0; });
        ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
        SetFileFaultHook({});
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"I/O Error!", "Can't convert file types"}));
        ExpectAsCopied();
        TearDown();
        SetUp();
        ui.ClearMessages();
    }
    // A folder at the header's path once the data has been converted: the header cannot go
    // into place and the copied data comes back.
    {
        StartWithRecording("127.0.16.64", 1000);
        const std::string hdr = Path("pc/test0001.hdr");
        InjectAfterConversionStarts([&](EFileStep step, const std::string& path) {
            // Moves the copied header aside just before the new one is renamed over it and puts a
            // folder in its place. The hook then returns 0, so the real rename runs and fails by
            // itself, since a file can't replace a folder. At that point the converted data is
            // already in place and has to be exchanged for the copied data again.
            if (step == EFileStep::Rename && path == hdr) {
                EXPECT_EQ(::rename(hdr.c_str(), Path("aside.hdr").c_str()), 0);
                EXPECT_EQ(::mkdir(hdr.c_str(), 0700), 0);
            }
            return 0;
        });
        ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
        SetFileFaultHook({});
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Remove or Rename failed !", "Can't convert file types"}));
        // The entry test0001.hdr is the folder made by the hook here, not the header.
        EXPECT_EQ(PcEntries(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
        ExpectSameAsCard("pc/test0001.dat", "DATA\\TEST0001.dat");
        // rmdir succeeds only on an empty folder, so this also shows that nothing was moved into
        // it. With the header back in place, the pair must equal the copy.
        ASSERT_EQ(::rmdir(hdr.c_str()), 0);
        ASSERT_EQ(::rename(Path("aside.hdr").c_str(), hdr.c_str()), 0);
        ExpectAsCopied();
    }
}

// A Cancel of the command while the copy's data converts: one message, the recording as it
// was copied (header and data byte for byte), no temporary, and the log tells the Cancel.
TEST_F(CalibratedCopySim, CancelDuringTheConversionLeavesTheCopy)
{
    // 200000 rows convert to 1.6 million bytes, enough for the data to be written in several
    // pieces, so that a Cancel at the second write falls in the middle of the conversion.
    StartWithRecording("127.0.16.66", 200000);
    std::vector<std::string> log;
    ctl->SetLog([&](const std::string& line) { log.push_back(line); });
    int writes = 0;
    InjectAfterConversionStarts([&](EFileStep step, const std::string&) {
        // Cancels through the command that is current while Transfer runs and lets the write
        // itself succeed. The conversion has to notice the Cancel on its own, without a file error
        // to stop it.
        if (step == EFileStep::Write && ++writes == 2) {
            EXPECT_NE(CRecorderCommand::Current(), nullptr);
            if (CRecorderCommand::Current()) CRecorderCommand::Current()->Cancel();
        }
        return 0;
    });
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    SetFileFaultHook({});
    EXPECT_GE(writes, 2);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"The calibration of " + Path("pc/test0001.hdr") +
                                                   " was cancelled: the recording is left as it was copied."});
    // Information, not Error: the user asked for the stop, and the copied recording is complete.
    EXPECT_EQ(ui.Messages().at(0).icon, MsgIcon::Information);
    ExpectAsCopied();
    EXPECT_TRUE(qvtest::HiddenEntries(Path("pc")).empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "File Transfer was cancelled."), log.end());
    EXPECT_FALSE(ctl->IsBusy());
}

// The first recorder ./run.sh starts holds a recording of INT16, INT32 and FLOAT32 channels;
// the shipped sample template calibrates its copy, which becomes DOUBLE.
TEST_F(FileTransferSim, RunScriptRecordingCopiesWithTheSampleTemplate)
{
    std::string text, err;
    ASSERT_TRUE(qvsim::SimReadTextFile(QV_RUN_RECORDERS, text, err)) << err;
    qvsim::SimJson json;
    ASSERT_TRUE(qvsim::SimJson::Parse(text, json, err)) << err;
    Start("127.0.16.65");
    qvsim::SimCardPreload card;
    ASSERT_TRUE(qvsim::SimParseCardConfig(json, 0, card, err)) << err;
    ASSERT_TRUE(qvsim::SimApplyCardPreload(Card(), card, err)) << err;
    InstallCopyCalibrator();
    // Comes after the calibrator is installed, because without one the controller ignores this
    // setting.
    ctl->SetCalibrationOn(true);
    ctl->SetCalibrationFile(std::string(QV_SAMPLES_DIR) + "/calibration_sample.cal");
    OpenAt({"DATA"});
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    EXPECT_EQ(ui.MessageCount(), 0u) << (ui.Texts().empty() ? "" : ui.Texts().front());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"TEST0001_1.wav", "test0001.dat", "test0001.hdr"}));
    Attribute a;
    ASSERT_EQ(a.Read(Path("test0001.hdr")), "");
    EXPECT_TRUE(a.IsValid());
    // With a FLOAT32 channel among the integers, the data becomes DOUBLE; integer channels alone
    // became LONG in the tests above.
    EXPECT_EQ(a.m_DataType, EFileType::Double);
    EXPECT_EQ(a.m_ChNumbers, (std::vector<std::uint16_t>{10, 11, 12, 13}));
    EXPECT_EQ(a.m_Names, (StringArray{"Load", "Pressure", "Speed", "Oil temperature"}));
    EXPECT_EQ(a.m_Units, (StringArray{"kN", "MPa", "km/h", "degC"}));
    EXPECT_EQ(a.m_Marks.size(), 1u);  // the voice memo's mark stays
}

} // namespace

// An overwrite killed between its renames is finished when the dialog opens the folder
// again: the old recording is back and nothing of the interrupted copy is left.
TEST_F(FileTransferSim, OpeningFinishesAnOverwriteThatWasKilled)
{
    Start("127.0.16.11");
    PutRec("DATA", "TEST0001");
    Put("test0001.hdr", "old header");
    Put("test0001.dat", "old data");
    // The huge step number leaves the killing to the hook in the body. The body has to run in a
    // process of its own, since the SIGKILL goes to getpid() and the test carries on afterwards.
    // The hook set there doesn't reach this process either.
    const auto r = killstep::RunKilledBefore(1 << 30, [&] {
        SetFileFaultHook([&](EFileStep step, const std::string& path) {
            // Strikes when the header is about to be renamed into place. The data file has been
            // replaced by then, so the folder holds new data without its new header, a mixed pair
            // that recovery must undo.
            if (step == EFileStep::Rename && path == Path("test0001.hdr")) ::kill(::getpid(), SIGKILL);
            return 0;
        });
        CStagedCopy s;
        if (s.Create(m_Dir) != 0) return false;
        std::ofstream(s.PathOf("test0001.hdr")) << "new header";
        std::ofstream(s.PathOf("test0001.dat")) << "new data";
        return s.Place(s.Files("test0001.hdr", "test0001.dat")) == 0;
    });
    ASSERT_EQ(r, killstep::EOutcome::Killed);
    EXPECT_EQ(Get("test0001.dat"), "new data");   // cut off half way
    // More than the two recording files: what the killed copy set aside is still there, and
    // recovery needs it to bring the old pair back.
    EXPECT_GT(Entries().size(), 2u);
    OpenAt({"DATA"});
    EXPECT_EQ(qvtest::VisibleEntries(m_Dir), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    EXPECT_EQ(Get("test0001.hdr"), "old header");
    EXPECT_EQ(Get("test0001.dat"), "old data");
    // The PC list must be read after the recovery, or it would show names that have just been
    // removed.
    EXPECT_EQ(TargetNames(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    // The new data file, put back under its temporary name, goes at the next look.
    for (const std::string& e : qvtest::HiddenEntries(m_Dir)) {
        // A nonzero owner means the name follows the program's own scheme for temporaries. That is
        // how a later RecoverFolder can tell it from a file of the user and delete it.
        EXPECT_NE(ownfiles::OwnerOf(e), 0) << e;
        EXPECT_EQ(Get(e), "new data");
    }
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
}

// A copy over an existing recording whose recorder stops answering: the old pair stays
// byte for byte, no private folder is left, and the same controller copies, lists and
// deletes again once the recorder answers.
TEST_F(FileTransferSim, CommandsWorkAgainAfterTheRecorderFellSilent)
{
    // Replaces the 5 seconds from SetUp, to keep the waits short; it has to be set before Start
    // opens the device. The value appears again in the expected message, "within 1 s". TearDown
    // still restores the value from before SetUp.
    CDevice::SetOpenTimeout(1);
    Start("127.0.16.70");
    PutRec("DATA", "TEST0001");
    PutRec("DATA", "TEST0002");
    PutRec("DATA\\SUB", "TEST0003");
    OpenAt({"DATA"});
    Put("test0001.hdr", "old header");
    Put("test0001.dat", "old data");
    const std::string question = Path("test0001.hdr") + " already exist. Overwrite ? ";
    const std::string silent = "127.0.16.70 did not answer within 1 s";

    // Leaves every REQ unanswered until the faults are cleared, so trying again would not help the
    // copy. Yes has been given to overwriting by then, yet the old pair may go only once the new
    // one is complete.
    rec->faults().add(SimFault::On(SimFaultKind::Silence, "REQ ").Permanent());
    ui.Answer(question, MsgResult::Yes);
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{question, "Copy failed !\n" + silent}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    EXPECT_EQ(Get("test0001.hdr"), "old header");
    EXPECT_EQ(Get("test0001.dat"), "old data");
    EXPECT_FALSE(ctl->IsBusy());

    // The recorder answers again: the same controller copies over a link opened anew.
    rec->faults().clear();
    ui.ClearMessages();
    // A failed copy changes nothing on the card, so the listing stays usable and needs no new
    // scan, unlike after the failed delete further down.
    ASSERT_EQ(SourceNames(), (std::vector<std::string>{"TEST0001.dat", "TEST0002.dat"}));
    ui.Answer(question, MsgResult::Yes);
    ctl->Transfer(ETransferKind::Copy, Items({"TEST0001.dat"}));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(Entries(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    ExpectSameAsCard("test0001.dat", "DATA\\TEST0001.dat");
    // The listing of another folder.
    Select({"DATA", "SUB"});
    EXPECT_EQ(SourceNames(), std::vector<std::string>{"TEST0003.dat"});
    Select({"DATA"});
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{"TEST0001.dat", "TEST0002.dat"}));
    EXPECT_FALSE(ctl->CardUnknown());

    // A DEL whose recorder falls silent (it removed the header, the answer never came): the
    // listing stays, and the card is read before the next command, which goes by name.
    rec->faults().add(SimFault::On(SimFaultKind::Silence, "DUD DATA\\test0002.hdr").Permanent());
    ui.ClearMessages();
    ui.Answer("Do you want to delete selected files ?", MsgResult::Ok);
    ctl->Transfer(ETransferKind::Delete, Items({"TEST0002.dat"}));
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"Do you want to delete selected files ?", "Delete failed !\n" + silent}));
    EXPECT_EQ(SelectedText(), "DATA");
    EXPECT_EQ(SourceNames(), (std::vector<std::string>{"TEST0001.dat", "TEST0002.dat"}));
    // Set because the recorder may or may not have carried out the delete. Until the card is read
    // again, the shown listing is just the last known state.
    EXPECT_TRUE(ctl->CardUnknown());
    rec->faults().clear();
    ui.ClearMessages();
    rec->clearLog();
    ui.Answer("Do you want to delete selected files ?", MsgResult::Ok);
    // The item comes from the old listing. The rescan that precedes the delete can give entries
    // other numbers, since a header has gone in the meantime, so the recording has to be found
    // again by its name.
    ctl->Transfer(ETransferKind::Delete, Items({"TEST0001.dat"}));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Do you want to delete selected files ?"});
    EXPECT_FALSE(Commands("GFI").empty());
    EXPECT_EQ(Commands("DUD "), (std::vector<std::string>{"DUD DATA\\test0001.hdr", "DUD DATA\\test0001.dat"}));
    EXPECT_FALSE(Card().exists("DATA\\TEST0001.dat"));
    EXPECT_FALSE(ctl->CardUnknown());
    EXPECT_EQ(SelectedText(), "DATA");
    // What the silent DEL left on the card.
    EXPECT_EQ(SourceNames(), std::vector<std::string>{"TEST0002.dat"});
    // The silent command had removed the header before its answer was lost, and the delete of the
    // data file was never sent. That is why TEST0002.dat is still listed without a header.
    EXPECT_FALSE(Card().exists("DATA\\TEST0002.hdr"));
    Select({"DATA", "SUB"});
    EXPECT_EQ(SourceNames(), std::vector<std::string>{"TEST0003.dat"});
    EXPECT_TRUE(qvtest::HiddenEntries(m_Dir).empty());
}
