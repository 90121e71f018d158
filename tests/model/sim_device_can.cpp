// Writing CAN signal databases, DCD files and XCP procedures to the CAN cards
// of a simulated recorder, checked against the commands the recorder received.
// The "can" card set: 1 voltage, 2 CAN-P (11), 3 CAN-Q (10), 4 CAN FD (12).
#include "model/CDevice.h"
#include "model/CRecCnd.h"
#include "sim/SimPassThrough.h"
#include "tests/model/device_sim_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace devtest;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// Builds a CAN-P page from database text and marks all its signals as selected. The lines are
// copied first, because ParseLines takes a vector it may change and the page texts are constants
// shared by several tests.
std::unique_ptr<CDBCData> PageP(const std::vector<std::string>& text)
{
    auto db = std::make_unique<CDBCData>();
    std::vector<std::string> lines = text;
    EXPECT_TRUE(db->ParseLines(lines));
    for (auto& item : db->m_Items) item->m_Selected = 1;
    return db;
}

// The same for a CAN-Q page, whose items keep factor and offset as text.
std::unique_ptr<CDBCData_Q> PageQ(const std::vector<std::string>& text)
{
    auto db = std::make_unique<CDBCData_Q>();
    std::vector<std::string> lines = text;
    EXPECT_TRUE(db->ParseLines(lines));
    for (auto& item : db->m_Items) item->m_Selected = 1;
    return db;
}

// Page 0: INT16, FLOAT32 (32-bit made FLOAT32), UINT16; page 1: one INT16.
const std::vector<std::string> kPage0 = {
    "BO_ 1234 CRO: 8 ECU",
    "BO_ 1235 DTO: 8 ECU",
    "BO_ 100 Engine: 8 ECU",
    " SG_ Temp : 0|8@1- (1,-40) [-40|215] \"degC\" ECU",
    " SG_ Force : 8|32@1- (0.5,0) [0|0] \"N\" ECU",
    " SG_ Speed : 40|16@1+ (0.1,0) [0|6553.5] \"km/h\" ECU",
    "SIG_VALTYPE_ 100 Force : 1;",
};
// The second page has ids of its own, which go out as CR1 and DT1, while its signal continues the
// record numbers of the first page.
const std::vector<std::string> kPage1 = {
    "BO_ 2000 CRO: 8 ECU",
    "BO_ 2001 DTO: 8 ECU",
    "BO_ 300 Body: 8 ECU",
    " SG_ Door : 0|16@1- (1,0) [0|1] \"\" ECU",
};

// The clear comes first, then the ids and records of each page, and XCR closes the download.
// Record numbers count 16-bit channels: Force has 32 bits and takes 2 and 3, so Speed is 4 and
// Door 5. Start bits become bytes counted from 1: bit 8 is byte 2, bit 40 is byte 6. The last
// field is the data type, such as 4 for the FLOAT32.
const std::vector<std::string> kTwoPageCommands = {
    "2DBW 0",
    "2CR0 1234",
    "2DT0 1235",
    "2DBW 1,100,,8,1,1,8,1,1.000,-40.000,Temp,degC,0",
    "2DBW 2,100,,8,2,1,32,1,0.500,0.000,Force,N,4",
    "2DBW 4,100,,8,6,0,16,1,0.100,0.000,Speed,km/h,1",
    "2CR1 2000",
    "2DT1 2001",
    "2DBW 5,300,,8,1,1,16,1,1.000,0.000,Door,,0",
    "2XCR",
};

// A temporary program folder (the XCP log's place) for one test.
class CTempFolder {
public:
    // Saves the current program folder before replacing it. The path contains the process id and
    // the test name, so tests running at the same time do not share a folder.
    CTempFolder()
        : m_Saved(CRecCnd::GetProgramFolder()),
          m_Path(std::filesystem::temp_directory_path() /
                 ("qv_devcan_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        // Removes what an earlier run with the same process id may have left, so that no old log
        // is read.
        std::filesystem::remove_all(m_Path);
        CRecCnd::SetProgramFolder(m_Path.string() + "/");
    }
    // Puts the old folder back first and then deletes the temporary one. The error_code form is
    // used because an exception leaving a destructor would end the program.
    ~CTempFolder()
    {
        CRecCnd::SetProgramFolder(m_Saved);
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::string m_Saved;
    std::filesystem::path m_Path;
};

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, so a missing
// log shows up as a failed comparison.
std::string FileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Writes two pages in one download and then looks at the result in three ways: the commands
// received, the database read back over the same link, and the channels seen by a second device.
TEST(DeviceCan, SendDbFromTwoPagesThenTheRescanShowsTheSignals)
{
    auto rec = StartRecorder("127.0.1.20", "can");
    CScriptedUi ui;
    CDevice dev("127.0.1.20");
    ASSERT_TRUE(dev.Open());
    auto p0 = PageP(kPage0);
    auto p1 = PageP(kPage1);
    ASSERT_EQ(p0->m_Items.size(), 3u);
    // Holds plain pointers; p0 and p1 keep ownership and must live until the write is done.
    CDBCData* pages[] = {p0.get(), p1.get()};
    rec->clearLog();
    const int before = dev.CanDbWriteCount();
    ASSERT_TRUE(dev.WriteCanPDB(2, pages));
    EXPECT_EQ(rec->commands(), kTwoPageCommands);
    // The count goes up once for a download, not once for each page.
    EXPECT_EQ(dev.CanDbWriteCount(), before + 1);
    EXPECT_EQ(ui.MessageCount(), 0u);
    const auto progress = ui.Progresses();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].messages.back(), "Writing CAN_P DB to QV580 ... ");
    EXPECT_FALSE(progress[0].cancelShown);
    EXPECT_EQ(progress[0].positions.back(), 100); // 4 records of 4 items

    CDBCData back;
    ASSERT_TRUE(dev.ReadCanPDB(2, back));
    ASSERT_EQ(back.m_Items.size(), 4u);
    EXPECT_EQ(back.m_Items[1]->m_Channel, 2);
    EXPECT_EQ(back.m_Items[1]->m_Name, "Force");
    EXPECT_EQ(back.m_Items[1]->m_DataType, 4);
    // The channel read back is the record number, so the third signal has 4, not 3, because Force
    // before it takes two.
    EXPECT_EQ(back.m_Items[2]->m_Channel, 4);
    EXPECT_DOUBLE_EQ(back.m_Items[2]->m_Factor, 0.1);

    // A new link reads the card's new size: exactly the written signals.
    CDevice again("127.0.1.20");
    ASSERT_TRUE(again.GetScInfo());
    // Five channels for four signals, because Force takes two of them.
    EXPECT_EQ(again.GetSlot(2)->m_ChCount, 5);
    CRecCnd cnd;
    ASSERT_TRUE(again.LoadCondition(cnd));
    std::vector<std::string> names;
    for (const auto& ch : cnd.m_Channels)
        if (ch->m_Slot == 2) names.push_back(ch->NAME);
    EXPECT_EQ(names, (std::vector<std::string>{"Temp", "Force", "Speed", "Door"}));
    // FindChannel counts from 0, so index 1 is record 2, Force, with its two words.
    EXPECT_EQ(cnd.FindChannel(2, 1)->m_Words, 2);
}

// Has two parts: pages that must be refused as a whole, and a page with more signals than the card
// has channels, which is cut off without a message.
TEST(DeviceCan, RefusalsAndLimits)
{
    auto rec = StartRecorder("127.0.1.21", "can");
    CDevice dev("127.0.1.21");
    ASSERT_TRUE(dev.Open());

    // Texts that would shift a record's fields, or that cannot travel: nothing is sent.
    struct SCase {
        const char* what;
        // Damages a page that has already been parsed, so the bad text reaches the write itself
        // and not the parser.
        std::function<void(CDBCData&)> spoil;
        const char* message;
    };
    const SCase cases[] = {
        {"comma in unit", [](CDBCData& d) { d.m_Items[2]->m_Unit = "km,h"; },
         "Signal Speed can not be sent: its texts hold \",\" or a control character."},
        {"line break in name", [](CDBCData& d) { d.m_Items[0]->m_Name = "Te\nmp"; },
         "Signal Te?mp can not be sent: its texts hold \",\" or a control character."},
        {"over-long", [](CDBCData& d) { d.m_Items[1]->m_Unit = std::string(1100, 'u'); },
         "Signal Force can not be sent: the command is longer than 1022 characters."},
        {"control in id", [](CDBCData& d) { d.m_DtoId = "12\r35"; },
         "DTO id of CAN channel 0 can not be sent: it holds a control character."},
    };
    for (const SCase& c : cases) {
        CScriptedUi ui;
        // Each case gets a new page and a new UI, so neither the damage nor the message of one
        // case carries over to the next.
        auto page = PageP(kPage0);
        c.spoil(*page);
        CDBCData* pages[] = {page.get()};
        rec->clearLog();
        const int before = dev.CanDbWriteCount();
        EXPECT_FALSE(dev.WriteCanPDB(2, pages)) << c.what;
        // Not even the clear may go out, so a refused page leaves the card's database as it was.
        // In the first case the bad signal is the third one, so all texts have to be checked
        // before the first command.
        EXPECT_TRUE(rec->commands().empty()) << c.what;
        EXPECT_EQ(dev.CanDbWriteCount(), before) << c.what;
        ASSERT_EQ(ui.MessageCount(), 1u) << c.what;
        EXPECT_EQ(ui.Messages()[0].text, c.message);
        EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    }

    // 70 UINT32 signals: records 1, 3, ..., 127 (64 signals); the rest stay out.
    {
        CScriptedUi ui;
        CDBCData page;
        for (int i = 0; i < 70; ++i) {
            auto item = std::make_unique<CDBCItem>();
            item->m_MsgId = "100";
            // 32 bits take two channels, so signal i gets record 2 * i + 1. Signal 63 has 127 and
            // fills the card up to 128; signal 64 would need 129.
            item->m_BitLength = 32;
            item->m_DataType = DbcUInt32;
            item->m_Name = "U" + std::to_string(i);
            item->m_Selected = 1;
            page.m_Items.push_back(std::move(item));
        }
        CDBCData* pages[] = {&page};
        rec->clearLog();
        // The write still counts as a success and shows no message, although six signals were left
        // out.
        ASSERT_TRUE(dev.WriteCanPDB(2, pages));
        const auto records = CommandsStarting(*rec, "2DBW ");
        ASSERT_EQ(records.size(), 65u); // the clear and 64 records
        EXPECT_EQ(records[1].substr(0, 11), "2DBW 1,100,");
        EXPECT_EQ(records[64].substr(0, 13), "2DBW 127,100,");
        EXPECT_EQ(rec->commands().back(), "2XCR");
        EXPECT_EQ(ui.MessageCount(), 0u);
        EXPECT_EQ(qvsim::SimCardParamsOf(*rec, 2).records.size(), 64u);
    }
}

// Walks through the commands of a download and refuses or drops one at a time. The faults are used
// up by the command they hit, so the blocks can share one recorder and one page.
TEST(DeviceCan, RefusedAndFailedCommands)
{
    auto rec = StartRecorder("127.0.1.22", "can");
    CDevice dev("127.0.1.22");
    ASSERT_TRUE(dev.Open());
    auto p0 = PageP(kPage0);
    CDBCData* pages[] = {p0.get()};

    // A NAK on the second record stops the download there.
    {
        CScriptedUi ui;
        rec->clearLog();
        // The clear also starts with "2DBW ", so the third match is the second record.
        rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2DBW ").Nth(3));
        const int before = dev.CanDbWriteCount();
        EXPECT_FALSE(dev.WriteCanPDB(2, pages));
        // The count also goes up for a download that broke off, as the card has already been
        // cleared and partly written.
        EXPECT_EQ(dev.CanDbWriteCount(), before + 1);
        // The clear, the two ids, the first record and the refused second one. No further record
        // and no closing XCR follow.
        const std::vector<std::string> sent(kTwoPageCommands.begin(), kTwoPageCommands.begin() + 5);
        EXPECT_EQ(rec->commands(), sent);
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"2DBW 2,100,,8,2,1,32,1,0.500,0.000,Force,N,4:NAK!"}));
        EXPECT_TRUE(ui.Progresses().back().alive == false);
    }
    // The CRO/DTO ids count by their call alone; a NAK of the closing XCR is ignored.
    {
        CScriptedUi ui;
        rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2CR0"));
        rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2XCR"));
        EXPECT_TRUE(dev.WriteCanPDB(2, pages));
        EXPECT_EQ(ui.MessageCount(), 0u);
    }
    // A call that gets no reply: the id command names itself.
    {
        CScriptedUi ui;
        // The ids above got through with a NAK, but a missing reply is a failure and names the
        // command in its message.
        rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "2DT0"));
        EXPECT_FALSE(dev.WriteCanPDB(2, pages));
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"KbtSetCommand:(2DT0 1235) failed!"}));
    }
    // A refused clear: its NAK is reported, nothing follows.
    {
        CScriptedUi ui;
        rec->clearLog();
        // Matches only the clear, as record numbers start at 1.
        rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2DBW 0"));
        EXPECT_FALSE(dev.WriteCanPDB(2, pages));
        EXPECT_EQ(rec->commands(), (std::vector<std::string>{"2DBW 0"}));
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"2DBW 0:NAK!"}));
        rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2DBW 0"));
        EXPECT_FALSE(dev.ClearCanDB(2));
        rec->faults().add(SimFault::On(SimFaultKind::EmptyReply, "2DBW 0"));
        EXPECT_FALSE(dev.ClearCanDB(2));
        // One message is from the refused write and one from the refused ClearCanDB. The call
        // without a reply adds none.
        EXPECT_EQ(ui.MessageCount(), 2u); // no message for a call without reply
        EXPECT_TRUE(dev.ClearCanDB(2));
        EXPECT_TRUE(qvsim::SimCardParamsOf(*rec, 2).records.empty());
    }
}

TEST(DeviceCan, ShortRecordRepliesOnRead)
{
    auto rec = StartRecorder("127.0.1.23", "can");
    CDevice dev("127.0.1.23");
    ASSERT_TRUE(dev.Open());
    {
        // Short once: the second attempt is taken silently.
        CScriptedUi ui;
        // The fault hits one reply only, so the repeated request gets a full one. The two requests
        // counted below prove the retry.
        rec->faults().add(SimFault::On(SimFaultKind::FewerFields, "2DBR 2"));
        CDBCData db;
        ASSERT_TRUE(dev.ReadCanPDB(2, db));
        EXPECT_EQ(db.m_Items.size(), 6u);
        EXPECT_EQ(ui.MessageCount(), 0u);
        EXPECT_EQ(CommandsStarting(*rec, "2DBR 2").size(), 2u);
    }
    {
        // Short twice: the command and the reply are shown, the database is emptied.
        CScriptedUi ui;
        // Permanent makes the second attempt fail as well; it would otherwise succeed as in the
        // block above. The fault is removed again at the end of the block.
        rec->faults().add(SimFault::On(SimFaultKind::FewerFields, "2DBR 2").Permanent());
        CDBCData db;
        db.m_CroId = "old";
        EXPECT_FALSE(dev.ReadCanPDB(2, db));
        EXPECT_TRUE(db.m_Items.empty());
        EXPECT_EQ(db.m_Slot, -1);
        ASSERT_EQ(ui.MessageCount(), 1u);
        EXPECT_EQ(ui.Texts()[0], "2DBR 2 Read DBC Error: 2,2,100,0,8,2,1,16,0,0.010,-40.000,CoolantTemp,C");
        rec->faults().clear();
    }
}

// CAN-Q numbers travel as written in the database, not rounded to three decimals as for CAN-P.
// With those, the factor 0.00390625 would become 0.004.
TEST(DeviceCan, CanQRecordsKeepTheirTexts)
{
    auto rec = StartRecorder("127.0.1.24", "can");
    CScriptedUi ui;
    CDevice dev("127.0.1.24");
    ASSERT_TRUE(dev.Open());
    auto page = PageQ({
        "BO_ 0x18FEF100 Wheel: 8 ECU",
        " SG_ WheelSpeed m3 : 8|16@1+ (0.00390625,0) [0|250.996] \"km/h\" ECU",
        " SG_ Wide : 24|24@1+ (1,0) [0|16777215] \"\" ECU",
    });
    CDBCData_Q* pages[] = {page.get()};
    rec->clearLog();
    ASSERT_TRUE(dev.WriteCanQDB(4, pages));
    // The page has no CRO or DTO message, so both ids go out empty. The multiplexer m3 is sent as
    // 3 and a signal without one as -1. The start stays in bits here, 8 and 24, where CAN-P sends
    // bytes.
    EXPECT_EQ(rec->commands(), (std::vector<std::string>{
                                   "4DBW 0",
                                   "4CR0 ",
                                   "4DT0 ",
                                   "4DBW 1,0x18FEF100,3,8,8,0,16,1,0.00390625,0,WheelSpeed,km/h,1",
                                   "4DBW 2,0x18FEF100,-1,8,24,0,24,1,1,0,Wide,,3",
                                   "4XCR",
                               }));
    EXPECT_EQ(ui.Progresses().back().messages.back(), "Writing CAN_Q DB to QV580 ... ");
    CDBCData_Q back;
    ASSERT_TRUE(dev.ReadCanQDB(4, back));
    ASSERT_EQ(back.m_Items.size(), 2u);
    EXPECT_EQ(back.m_Items[0]->m_Factor, "0.00390625");
    EXPECT_EQ(back.m_BitRate, "500K");
}

// The ids come as two separate lists for a DCD and are sent in pairs. The signals carry their own
// channel numbers, and those beyond 128 are reported, unlike in WriteCanPDB.
TEST(DeviceCan, DcdSendStopsAtTheFirstEmptyDtoAndAt128Channels)
{
    auto rec = StartRecorder("127.0.1.25", "can");
    CDevice dev("127.0.1.25");
    ASSERT_TRUE(dev.Open());
    CDBCData dcd;
    std::vector<std::string> lines = {"Ch1,100,,8,1,1,8,1,1.000,-40.000,Temp,degC,0",
                                      "Ch2,100,,8,2,1,32,1,0.500,0.000,Force,N,4"};
    for (const auto& l : lines) {
        auto item = std::make_unique<CDBCItem>();
        ASSERT_TRUE(item->SetText(l));
        dcd.m_Items.push_back(std::move(item));
    }
    {
        // Three CRO ids, two DTO ids, the second empty: one channel's ids go out.
        CScriptedUi ui;
        rec->clearLog();
        // The first pair, 1234 and 1235, is sent. The second DTO is empty, which ends the ids, so
        // neither 2000 nor 3000 goes out, but the records still follow.
        ASSERT_TRUE(dev.WriteCanPDCD(2, {"1234", "2000", "3000"}, {"1235", ""}, dcd));
        EXPECT_EQ(rec->commands(), (std::vector<std::string>{"2DBW 0", "2CR0 1234", "2DT0 1235",
                                                             "2DBW 1,100,,8,1,1,8,1,1.000,-40.000,Temp,degC,0",
                                                             "2DBW 2,100,,8,2,1,32,1,0.500,0.000,Force,N,4",
                                                             "2XCR"}));
        EXPECT_EQ(ui.MessageCount(), 0u);
        EXPECT_EQ(ui.Progresses().back().messages.back(), "Writing CAN_P DCD to QV580 ... ");
        // More CRO than DTO ids: the missing DTO counts as empty.
        rec->clearLog();
        ASSERT_TRUE(dev.WriteCanPDCD(2, {"1234", "2000"}, {"1235"}, dcd));
        EXPECT_EQ(CommandsStarting(*rec, "2CR").size(), 1u);
    }
    {
        // 130 INT16 items after the two: 125 of them fit, 5 are reported after the end.
        CDBCData big;
        big.Copy(dcd);
        for (int i = 0; i < 130; ++i) {
            auto item = std::make_unique<CDBCItem>();
            // Numbering goes on at 4, because Force takes channels 2 and 3. Item i = 124 gets 128,
            // the last channel, so 125 of the 130 fit and 5 are left.
            item->m_Channel = 4 + i;
            item->m_MsgId = "200";
            item->m_BitLength = 16;
            item->m_Name = "S" + std::to_string(i);
            big.m_Items.push_back(std::move(item));
        }
        CScriptedUi ui;
        rec->clearLog();
        // Signals left out do not make the download fail; the user only gets a message with an
        // exclamation icon.
        ASSERT_TRUE(dev.WriteCanPDCD(2, {"1234"}, {"1235"}, big));
        const auto cmds = rec->commands();
        EXPECT_EQ(CommandsStarting(*rec, "2DBW ").size(), 1u + 2u + 125u);
        EXPECT_EQ(cmds.back(), "2XCR");
        // The last command is the closing XCR, so the one before it is the last record.
        EXPECT_EQ(cmds[cmds.size() - 2].substr(0, 13), "2DBW 128,200,");
        ASSERT_EQ(ui.MessageCount(), 1u);
        EXPECT_EQ(ui.Messages()[0].text, "5 signal(s) were not sent (128-channel limit).");
        EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Exclamation);
    }
}

// Lines are split at single blanks. The second token is the command, the third is dropped, the
// fourth is the number of parameters, and that many tokens follow, joined by commas.
TEST(DeviceCan, XcpDownloadCommandsAndLog)
{
    CTempFolder folder;
    auto rec = StartRecorder("127.0.1.26", "can");
    CDevice dev("127.0.1.26");
    ASSERT_TRUE(dev.Open());
    {
        CScriptedUi ui;
        rec->clearLog();
        // In the first line the count 2 lets x and y through and drops z. The last line ends with
        // a blank, which gives an empty fourth token, so it is accepted and sent without a count.
        ASSERT_TRUE(dev.WriteXcp(2, {"a b c 2 x y z", "1 FF CONNECT 1 00", "2 FD GET_STATUS 0", "p q r "}));
        const std::vector<std::string> sent = {"2XCP b 2,x,y", "2XCP FF 1,00", "2XCP FD 0", "2XCP q "};
        // The reset goes out before the lines. It is not in the log, which holds the four XCP
        // commands one after the other without line breaks.
        std::vector<std::string> expect = {"2XCR"};
        expect.insert(expect.end(), sent.begin(), sent.end());
        EXPECT_EQ(rec->commands(), expect);
        EXPECT_EQ(FileBytes(folder.Path() / "WriteXCPData.txt"), "2XCP b 2,x,y2XCP FF 1,002XCP FD 02XCP q ");
        EXPECT_EQ(CDevice::XcpLogPath(), folder.Path().string() + "/WriteXCPData.txt");
        EXPECT_EQ(ui.Progresses().back().messages.back(), "Writing XCP to QV580 ... ");
        EXPECT_EQ(ui.Progresses().back().positions.back(), 100);
        EXPECT_TRUE(dev.StartXcp(2));
        EXPECT_EQ(rec->commands().back(), "2XSN");
        EXPECT_EQ(qvsim::SimCardParamsOf(*rec, 2).xsnCount, 1);
    }
    {
        // Each download empties the log first.
        CScriptedUi ui;
        ASSERT_TRUE(dev.WriteXcp(2, {"1 AA x 0"}));
        EXPECT_EQ(FileBytes(folder.Path() / "WriteXCPData.txt"), "2XCP AA 0");
    }
    {
        // A short line, a blank line, a tab that is no separator: nothing is sent.
        CScriptedUi ui;
        // "a b c" has only three tokens and is refused, whereas "p q r " above had an empty
        // fourth. The good first line in two of the cases is not sent either, so all lines are
        // checked before the reset.
        for (const std::vector<std::string>& lines : {std::vector<std::string>{"1 FF CONNECT 1 00", "a b c"},
                                                      std::vector<std::string>{"1 FF CONNECT 1 00", ""},
                                                      std::vector<std::string>{"1\tFF CONNECT 1"}}) {
            rec->clearLog();
            EXPECT_FALSE(dev.WriteXcp(2, lines));
            EXPECT_TRUE(rec->commands().empty());
        }
        EXPECT_EQ(ui.MessageCount(), 0u);
        // A control character in a sent token is refused with the line number.
        EXPECT_FALSE(dev.WriteXcp(2, {"1 FF CONNECT 1 00", "2 F\x01 X 0"}));
        EXPECT_TRUE(rec->commands().empty());
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"XCP line 2 can not be sent: it holds a control character."}));
    }
    {
        // A refused reset is reported; a refused line stops the download.
        CScriptedUi ui;
        // This fault is used up by the first download, so the second one gets past its reset and
        // stops at the refused FD line instead.
        rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2XCR"));
        EXPECT_FALSE(dev.WriteXcp(2, {"1 FF CONNECT 1 00"}));
        rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2XCP FD"));
        rec->clearLog();
        EXPECT_FALSE(dev.WriteXcp(2, {"1 FF CONNECT 1 00", "2 FD GET_STATUS 0", "3 D6 FREE_DAQ 0"}));
        // The D6 line is missing because nothing is sent after a refused line.
        EXPECT_EQ(rec->commands(), (std::vector<std::string>{"2XCR", "2XCP FF 1,00", "2XCP FD 0"}));
        rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2XSN"));
        EXPECT_FALSE(dev.StartXcp(2));
        // One message for each of the three failed calls, in the order they were made.
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"2XCR:NAK!", "2XCP FD 0:NAK!", "2XSN:NAK!"}));
    }
    {
        // A symbolic link in the log's place is not followed; the download goes on.
        CScriptedUi ui;
        const auto target = folder.Path() / "elsewhere.txt";
        { std::ofstream(target) << "keep"; }
        // The log of the earlier downloads has to go first, as a link cannot be created under a
        // name that exists.
        std::filesystem::remove(folder.Path() / "WriteXCPData.txt");
        std::filesystem::create_symlink(target, folder.Path() / "WriteXCPData.txt");
        // The log is only a record of what was sent, so the download succeeds even when it cannot
        // be written.
        EXPECT_TRUE(dev.WriteXcp(2, {"1 FF CONNECT 1 00"}));
        EXPECT_EQ(FileBytes(target), "keep");
    }
}
