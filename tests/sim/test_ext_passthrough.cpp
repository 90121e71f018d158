// Card pass-through commands: databases, XCP ids and procedures, ACK and BB information.
#include "sim/SimCardSets.h"
#include "sim/SimPassThrough.h"
#include "sim/SimRecorder.h"
#include "tests/sim/ext_client.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

using namespace qvsim;
using exttest::Client;

// The "can" preset: 1 voltage, 2 CAN-P (11), 3 CAN-Q (10), 4 CAN-Q FD (12), 16 items each.

TEST(SimExtPassThrough, DatabaseReadsBackWhatWasWritten) {
    auto rec = exttest::StartRecorder("127.0.0.129", *SimCardSetPreset("can"));
    Client c("127.0.0.129");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("2CRD 0"), "0,16,6");
    EXPECT_EQ(c.q("2DBR 1"), "1,1,100,0,8,0,0,16,0,0.125,0.000,EngineSpeed,rpm,1");
    EXPECT_EQ(c.q("2DBR 3"), "3,3,200,0,8,0,0,32,0,0.001,0.000,Odometer,km,3");
    EXPECT_EQ(c.q("2DBR 4"), "4,5,201,0,8,4,1,16,0,0.100,0.000,Torque,Nm,0");
    EXPECT_EQ(c.q("3DBR 2"), "2,2,100,0,8,2,1,16,0,0.01,-40,CoolantTemp,C,0");
    EXPECT_EQ(c.q("2DBR 7"), "NG");
    EXPECT_EQ(c.q("2DBR 0"), "NG");

    // A download as the program makes it: clear, ids per CAN channel, records, end.
    EXPECT_EQ(c.q("2DBW 0"), "OK");
    EXPECT_EQ(c.q("2CRD 0"), "0,16,0");
    EXPECT_EQ(c.q("2CR0 1536"), "OK");
    EXPECT_EQ(c.q("2DT0 1537"), "OK");
    EXPECT_EQ(c.q("2CR1 0x7E0"), "OK");
    EXPECT_EQ(c.q("2DT1 0x7E8"), "OK");
    EXPECT_EQ(c.q("2DBW 1,100,0,8,0,0,16,0,0.125,0.000,Speed,km/h,1"), "OK");
    EXPECT_EQ(c.q("2DBW 2,101,0,8,2,1,32,1,1.000,-1.500,Dist,m,3"), "OK");
    EXPECT_EQ(c.q("2DBW 4,102,0,8,0,0,16,0, 0.500,0.000,,,0"), "OK");
    EXPECT_EQ(c.q("2XCR"), "OK");
    // The download is over: the card holds the four items its database occupies.
    EXPECT_EQ(c.q("2CRD 0"), "0,4,3");
    EXPECT_EQ(c.q("GSI 1"), "211,CANP,11,4");
    EXPECT_EQ(c.q("2DBR 1"), "1,1,100,0,8,0,0,16,0,0.125,0.000,Speed,km/h,1");
    EXPECT_EQ(c.q("2DBR 2"), "2,2,101,0,8,2,1,32,1,1.000,-1.500,Dist,m,3");
    EXPECT_EQ(c.q("2DBR 3"), "3,4,102,0,8,0,0,16,0,0.500,0.000,,,0");
    // CAN-Q records carry factor and offset as the texts sent.
    EXPECT_EQ(c.q("3DBW 0"), "OK");
    EXPECT_EQ(c.q("3DBW 1,18FEF100,0,8,1,0,16,0,0.00390625,0,WheelSpeed,km/h,1"), "OK");
    EXPECT_EQ(c.q("3DBR 1"), "1,1,18FEF100,0,8,1,0,16,0,0.00390625,0,WheelSpeed,km/h,1");

    auto p = SimCardParamsOf(*rec, 2);
    EXPECT_EQ(p.cro.at(0), "1536");
    EXPECT_EQ(p.dto.at(1), "0x7E8");
    EXPECT_EQ(p.xcrCount, 1);
    EXPECT_EQ(p.records.size(), 3u);

    const char* bad[] = {
        "2DBW 1,100,0,8,0,0,16,0,0.125,0.000,Speed,1",           // 12 fields
        "2DBW 1,100,0,8,0,0,16,0,0.125,0.000,Speed,km,h,1",      // 14 fields
        "2DBW 1,100,0,8,0,0,16,0,0.125,0.000,Speed,km/h,5",      // no such sample type
        "2DBW 0,100,0,8,0,0,16,0,0.125,0.000,Speed,km/h,1",
        "2DBW 1,100,0,8,0,0,16,0,abc,0.000,Speed,km/h,1",
        "2DBW 1,100,0,x,0,0,16,0,0.125,0.000,Speed,km/h,1",
        "1DBW 0",                                                // not a CAN card
        "1DBR 1",
        "1CR0 1536",
        "2CR0",
        "2CR 1536",
        "DBW 0",
    };
    for (const char* cmd : bad) EXPECT_EQ(c.q(cmd), "NG") << cmd;
    EXPECT_EQ(c.q("2CRD 0"), "0,4,3");
}

TEST(SimExtPassThrough, AckCalAndXcpProcedures) {
    auto rec = exttest::StartRecorder("127.0.0.130", *SimCardSetPreset("can"));
    Client c("127.0.0.130");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("3ACK"), "ON,500K,OFF");
    EXPECT_EQ(c.q("3ACK off,250K,on"), "OK");
    EXPECT_EQ(c.q("3ACK"), "OFF,250K,ON");
    EXPECT_EQ(c.q("4ACK"), "ON,500K,OFF");
    EXPECT_EQ(c.q("2ACK"), "NG");  // CAN-P has no such setting
    EXPECT_EQ(c.q("1ACK"), "NG");
    EXPECT_EQ(c.q("3ACK ON,,ON"), "NG");
    EXPECT_EQ(c.q("3ACK ON,1M"), "NG");
    EXPECT_EQ(c.q("3ACK MAYBE,1M,ON"), "NG");
    EXPECT_EQ(c.q("3ACK"), "OFF,250K,ON");

    EXPECT_EQ(c.q("1CAL"), "CAL 4,1");
    EXPECT_EQ(c.q("1CAL 0123,M"), "OK");
    EXPECT_EQ(c.q("1CAL"), "CAL 0123,M");
    EXPECT_EQ(c.q("1CAL 0123"), "NG");
    EXPECT_EQ(c.q("1CAL ,M"), "NG");
    EXPECT_EQ(c.q("9CAL"), "NG");

    EXPECT_EQ(c.q("3XCR"), "OK");
    EXPECT_EQ(c.q("3XCP b 2,x,y"), "OK");
    EXPECT_EQ(c.q("3XCP c 1,z"), "OK");
    EXPECT_EQ(c.q("3XSN"), "OK");
    auto p = SimCardParamsOf(*rec, 3);
    EXPECT_EQ(p.xcpLines, (std::vector<std::string>{"b 2,x,y", "c 1,z"}));
    EXPECT_EQ(p.xsnCount, 1);
    EXPECT_EQ(c.q("3XCR"), "OK");
    EXPECT_TRUE(SimCardParamsOf(*rec, 3).xcpLines.empty());
    EXPECT_EQ(c.q("1XCP b 2,x"), "NG");
    EXPECT_EQ(c.q("3XCP"), "NG");

    // A replaced database and a new card set.
    SimCanRecord r;
    r.number = 1;
    r.msgId = "300";
    r.name = "Only";
    r.unit = "V";
    EXPECT_TRUE(SimSetCanDatabase(*rec, 4, {r}));
    EXPECT_FALSE(SimSetCanDatabase(*rec, 1, {r}));
    EXPECT_EQ(c.q("4CRD 0"), "0,16,1");
    EXPECT_EQ(c.q("4DBR 1"), "1,1,300,,8,0,0,16,0,1.000,0.000,Only,V,0");
    rec->setCardSet(*SimCardSetPreset("type10"));
    EXPECT_EQ(c.q("3CRD 0"), "0,8,6");
    EXPECT_EQ(c.q("3ACK"), "ON,500K,OFF");
}

TEST(SimExtPassThrough, DownloadEndSizesTheCardToItsDatabase) {
    auto rec = exttest::StartRecorder("127.0.1.11", *SimCardSetPreset("can"));
    Client c("127.0.1.11");
    ASSERT_TRUE(c.ok());
    // An XCP download alone (no database write) leaves the card as it is.
    EXPECT_EQ(c.q("3XCR"), "OK");
    EXPECT_EQ(c.q("3CRD 0"), "0,16,6");

    // CAN-Q (type 10): 70 records of UINT32 would take 140 items; the card holds 128.
    EXPECT_EQ(c.q("3DBW 0"), "OK");
    for (int r = 1; r <= 70; ++r)
        EXPECT_EQ(c.q("3DBW " + std::to_string(r) + ",100,0,8,0,0,32,1,1,0,S" + std::to_string(r) + ",,3"), "OK");
    EXPECT_EQ(c.q("3CRD 0"), "0,16,70"); // not before the download's end
    EXPECT_EQ(c.q("3XCR"), "OK");
    EXPECT_EQ(c.q("3CRD 0"), "0,128,70");
    EXPECT_EQ(c.q("GSI 2"), "310,CANQ,10,128");
    EXPECT_EQ(c.q("3INQ NCH"), "NCH 128");
    const std::string on = c.q("3CRD 1");
    EXPECT_EQ(on.substr(0, 6), "1,1,2,");
    EXPECT_EQ(on.substr(on.size() - 4), ",128");

    // CAN FD: one INT16 and one FLOAT32 record -> three items, each a 16-bit word of the frame.
    EXPECT_EQ(c.q("4DBW 0"), "OK");
    EXPECT_EQ(c.q("4DBW 1,100,0,8,0,1,16,1,1,0,A,,0"), "OK");
    EXPECT_EQ(c.q("4DBW 2,100,0,8,16,1,32,1,1,0,B,,4"), "OK");
    EXPECT_EQ(c.q("4XCR"), "OK");
    EXPECT_EQ(c.q("4CRD 0"), "0,3,2");
    EXPECT_EQ(c.q("GSI 3"), "412,CANFD,12,3");
    EXPECT_EQ(c.q("GCI 0003,0002").substr(0, 2), "1,"); // on, and its condition exists
    EXPECT_EQ(c.q("GCI 0003,0003"), "NG");
    {
        std::lock_guard<std::mutex> lk(rec->state().mutex());
        const SimSlot* s = rec->state().slotAt(4);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->channels.size(), 3u);
        for (const auto& ch : s->channels) EXPECT_EQ(ch.words(), 1);
    }
    // The database is kept through the resize.
    EXPECT_EQ(c.q("4DBR 2"), "2,2,100,0,8,16,1,32,1,1,0,B,,4");

    // An emptied database leaves a card without items.
    EXPECT_EQ(c.q("2DBW 0"), "OK");
    EXPECT_EQ(c.q("2XCR"), "OK");
    EXPECT_EQ(c.q("2CRD 0"), "0,0,0");
    EXPECT_EQ(c.q("GSI 1"), "211,CANP,11,0");
}
