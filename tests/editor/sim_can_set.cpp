// The CAN setting dialogs' sequences through the recorder object and the device
// library to a simulated recorder. "can" card set: 1 voltage, 2 CAN-P, 3 CAN-Q,
// 4 CAN FD; "type10": 1 voltage, 2 and 3 CAN-Q.
#include "editor/logic/CanSetPresenter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "model/CDevice.h"
#include "sim/SimCardSets.h"
#include "sim/SimPassThrough.h"
#include "sim/SimRecorder.h"
#include "tests/support/CScriptedUi.h"

namespace fs = std::filesystem;
using namespace canset;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// The preset must be a name SimCardSetPreset knows, because its result is dereferenced at once.
// The recorder is already running when it is returned, and the test has to hold the pointer for as
// long as its CDevice talks to that address.
std::unique_ptr<qvsim::SimRecorder> Start(const std::string& address, const char* preset)
{
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    cfg.slots = *qvsim::SimCardSetPreset(preset);
    auto rec = std::make_unique<qvsim::SimRecorder>(address, cfg);
    rec->start();
    return rec;
}

// Gives the presenter non-owning pointers to the device's own databases. That is why a read-back
// made through the presenter shows up in dev.m_CanPDB, and why the CDevice has to outlive the
// presenter.
template <class Db>
std::vector<Db*> Pointers(const std::vector<std::unique_ptr<Db>>& list)
{
    std::vector<Db*> out;
    for (const auto& d : list) out.push_back(d.get());
    return out;
}

class CanSetSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name together keep test programs that run side by side out
        // of each other's files.
        m_Dir = fs::temp_directory_path() / ("qv_cansetsim_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed can leave a directory behind under a process id that is later used
        // again, so the test starts from an empty one.
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override
    {
        // With the error_code overload a failed removal is ignored instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    // Binary mode keeps the \r\n of the DCD texts as written. The temporary stream is closed at
    // the end of its statement, so the file is complete before its path is handed on.
    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path p = m_Dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    fs::path m_Dir;
};

// CRO and DTO supply the two ids, and Engine supplies the signals. SIG_VALTYPE_ turns the 32-bit
// Force into a float. Force takes two channels, so the three signals get the channel numbers 1, 2
// and 4.
const char* const kDbc = "BO_ 1234 CRO: 8 ECU\n"
                         "BO_ 1235 DTO: 8 ECU\n"
                         "BO_ 100 Engine: 8 ECU\n"
                         " SG_ Temp : 0|8@1- (1,-40) [-40|215] \"degC\" ECU\n"
                         " SG_ Force : 8|32@1- (0.5,0) [0|0] \"N\" ECU\n"
                         " SG_ Speed : 40|16@1+ (0.1,0) [0|6553.5] \"km/h\" ECU\n"
                         "SIG_VALTYPE_ 100 Force : 1;\n";

} // namespace

// Runs one CAN-P database through refused clear, send, read-back and confirmed clear. The command
// log is emptied before a step so that it holds just that step's commands.
TEST_F(CanSetSimTest, CanPSendDbReadsBackAndClearAnsweredNoSendsNothing)
{
    auto rec = Start("127.0.1.30", "can");
    CScriptedUi ui;
    CDevice dev("127.0.1.30");
    ASSERT_TRUE(dev.GetScInfo());
    CDeviceCan<CDBCData> can(dev);
    CCanSetPresenter<CDBCData> p(&can, Pointers(dev.m_CanPDB), nullptr);
    EXPECT_EQ(p.SlotNumbers(), (std::vector<int>{2}));
    EXPECT_EQ(p.RowCount(), 6); // the card's database
    // GetScInfo has already talked to the card. Without this the log would not be empty after the
    // refused clear.
    rec->clearLog();
    ui.Answer("Clear CAN DB ?", MsgResult::No);
    p.ClearDb();
    EXPECT_TRUE(rec->commands().empty());
    EXPECT_FALSE(p.DbChanged());

    p.SetSource(Source::DbcFile);
    ASSERT_TRUE(p.LoadDbc(Write("e.dbc", kDbc)));
    p.CheckAll(true);
    // DBW 0 comes first, then the ids, one record per signal and XCR, and after that the
    // read-back. Written records carry channel numbers (1, 2, 4), while the read-back counts
    // stored records (1, 2, 3). The start bit becomes a byte counted from 1: Speed at bit 40 gives
    // 40 / 8 + 1 = 6.
    p.SendDb();
    EXPECT_TRUE(p.DbChanged());
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Clear CAN DB ?", "Writing CAN DB OK!"}));
    const std::vector<std::string> expected = {
        "2DBW 0",
        "2CR0 1234",
        "2DT0 1235",
        "2DBW 1,100,,8,1,1,8,1,1.000,-40.000,Temp,degC,0",
        "2DBW 2,100,,8,2,1,32,1,0.500,0.000,Force,N,4",
        "2DBW 4,100,,8,6,0,16,1,0.100,0.000,Speed,km/h,1",
        "2XCR",
        "2CRD 0",
        "2DBR 1",
        "2DBR 2",
        "2DBR 3",
    };
    EXPECT_EQ(rec->commands(), expected);
    // The device's database now holds what the card holds.
    ASSERT_EQ(dev.m_CanPDB[0]->m_Items.size(), 3u);
    EXPECT_EQ(dev.m_CanPDB[0]->m_Items[2]->m_Name, "Speed");
    EXPECT_EQ(dev.m_CanPDB[0]->m_Slot, 2);
    p.SetSource(Source::Slot);
    EXPECT_EQ(p.RowCount(), 3);
    EXPECT_EQ(p.DbInfoText(), "DB Data at SlotNo_2");

    // Clear answered Yes: cleared and read back empty.
    rec->clearLog();
    ui.Answer("Clear CAN DB ?", MsgResult::Yes);
    // After the clear the read-back asks for the ids and sends no DBR, as the card holds no
    // records.
    p.ClearDb();
    EXPECT_EQ(rec->commands(), (std::vector<std::string>{"2DBW 0", "2CRD 0"}));
    EXPECT_EQ(p.RowCount(), 0);
}

// Sends a DCD file's records as they stand in the file, then repeats the send with a card that
// refuses one record halfway.
TEST_F(CanSetSimTest, CanPDcdSendAndRefusedRecord)
{
    auto rec = Start("127.0.1.31", "can");
    CScriptedUi ui;
    CDevice dev("127.0.1.31");
    ASSERT_TRUE(dev.GetScInfo());
    CDeviceCan<CDBCData> can(dev);
    CCanSetPresenter<CDBCData> p(&can, Pointers(dev.m_CanPDB), nullptr);
    ASSERT_TRUE(p.OpenDcd(Write("d.dcd", "CAN_P\r\nCRO0,1234\r\nDTO0,1235\r\n"
                                         "Ch1,100,,8,1,1,8,1,1.000,-40.000,Temp,degC,0\r\n"
                                         "Ch2,100,,8,2,1,32,1,0.500,0.000,Force,N,4\r\n")));
    p.SetSource(Source::DcdFile);
    ASSERT_TRUE(p.Controls().sendDb);
    rec->clearLog();
    p.SendDb();
    const auto cmds = rec->commands();
    ASSERT_GE(cmds.size(), 6u);
    // Compares the write part alone, since the read-back follows in the same log. The size check
    // above keeps begin() + 6 inside the vector.
    EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 6),
              (std::vector<std::string>{"2DBW 0", "2CR0 1234", "2DT0 1235",
                                        "2DBW 1,100,,8,1,1,8,1,1.000,-40.000,Temp,degC,0",
                                        "2DBW 2,100,,8,2,1,32,1,0.500,0.000,Force,N,4", "2XCR"}));
    EXPECT_TRUE(ui.Saw("Writing CAN DB OK!"));

    // The card refuses the second record: half written, still to be scanned again.
    CCanSetPresenter<CDBCData> q(&can, Pointers(dev.m_CanPDB), nullptr);
    // Opens the file that the first presenter's step wrote into the test directory.
    ASSERT_TRUE(q.OpenDcd((m_Dir / "d.dcd").string()));
    q.SetSource(Source::DcdFile);
    ui.ClearMessages();
    // The prefix matches DBW 0, DBW 1 and DBW 2 in that order, so the third match is the record of
    // Force. Two commands of the write have been accepted by then, which is why the database
    // counts as changed. The NAK text comes from below the presenter, which adds its own failure
    // message after it.
    rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2DBW ").Nth(3));
    q.SendDb();
    EXPECT_TRUE(q.DbChanged());
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"2DBW 2,100,,8,2,1,32,1,0.500,0.000,Force,N,4:NAK!",
                                                    "Writing CAN DB failed!"}));
}

// The CAN-Q send has one more step than CAN-P: the bus setting goes out between the records and
// the read-back.
TEST_F(CanSetSimTest, CanQSendDbSetsTheBusThenReadsBack)
{
    auto rec = Start("127.0.1.32", "can");
    CScriptedUi ui;
    CDevice dev("127.0.1.32");
    ASSERT_TRUE(dev.GetScInfo());
    CDeviceCan<CDBCData_Q> can(dev);
    CCanSetPresenter<CDBCData_Q> p(&can, Pointers(dev.m_CanQDB), nullptr, false);
    EXPECT_EQ(p.SlotNumbers(), (std::vector<int>{3}));
    EXPECT_EQ(p.RateIndex(), 2); // "500K" as the card reported
    EXPECT_TRUE(p.AckOn());
    // The new rate and termination stay in the slot's database until SendDb sends them as the ACK
    // command.
    p.SetRateIndex(4);           // "125K"
    p.SetTermOn(true);
    p.SetSource(Source::DbcFile);
    ASSERT_TRUE(p.LoadDbc(Write("q.dbc", "BO_ 200 Wheel: 8 ECU\n"
                                         " SG_ WheelSpeed : 8|16@1+ (0.00390625,0) [0|250] \"km/h\" ECU\n")));
    p.CheckAll(true);
    rec->clearLog();
    p.SendDb();
    // This file has no CRO or DTO message, and both id commands go out empty. The CAN-Q record
    // carries the start bit itself (8) and the full factor 0.00390625, where CAN-P sends a byte
    // number and three decimals. The closing 3ACK without arguments reads the bus setting back.
    EXPECT_EQ(rec->commands(), (std::vector<std::string>{
                                   "3DBW 0", "3CR0 ", "3DT0 ",
                                   "3DBW 1,200,-1,8,8,0,16,1,0.00390625,0,WheelSpeed,km/h,1", "3XCR",
                                   "3ACK ON,125K,ON", "3CRD 0", "3DBR 1", "3ACK"}));
    EXPECT_TRUE(p.DbChanged());
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Writing CAN DB OK!"}));
    // The read-back took the card's settings.
    EXPECT_EQ(p.RateIndex(), 4);
    EXPECT_TRUE(p.TermOn());
    // Asks the simulated card itself, so the check does not rest on what the dialog still
    // remembers.
    const auto params = qvsim::SimCardParamsOf(*rec, 3);
    EXPECT_EQ(params.bitRate, "125K");
    EXPECT_TRUE(params.termination);
}

// The "type10" set has two CAN-Q cards, which lets the test see whether Quit goes on to slot 3
// after slot 2 has refused.
TEST_F(CanSetSimTest, CanQQuitStopsAtTheFirstRefusedBusSetting)
{
    auto rec = Start("127.0.1.33", "type10");
    CScriptedUi ui;
    CDevice dev("127.0.1.33");
    ASSERT_TRUE(dev.GetScInfo());
    ASSERT_EQ(dev.m_CanQDB.size(), 2u);
    CDeviceCan<CDBCData_Q> can(dev);
    CCanSetPresenter<CDBCData_Q> p(&can, Pointers(dev.m_CanQDB), nullptr, false);
    rec->clearLog();
    EXPECT_TRUE(p.Quit());
    EXPECT_EQ(rec->commands(), (std::vector<std::string>{"2ACK ON,500K,OFF", "3ACK ON,500K,OFF"}));
    rec->clearLog();
    rec->faults().add(SimFault::On(SimFaultKind::ReplyNg, "2ACK "));
    // Quit still returns true after the refusal, so a card that rejects its setting does not keep
    // the dialog open. Slot 3 gets no command.
    EXPECT_TRUE(p.Quit());
    EXPECT_EQ(rec->commands(), (std::vector<std::string>{"2ACK ON,500K,OFF"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"2ACK ON,500K,OFF:NAK!", "Sending ACKON failed!"}));
}
