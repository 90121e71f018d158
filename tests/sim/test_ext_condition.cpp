// Acquisition condition (GDC/SDC/UAI), clock (STM/GTM) and network setting (SIP).
#include "sim/SimAcqCondition.h"
#include "sim/SimCardSets.h"
#include "sim/SimClock.h"
#include "sim/SimDiscovery.h"
#include "sim/SimIpSetting.h"
#include "sim/SimRecorder.h"
#include "tests/sim/ext_client.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace qvsim;
using exttest::Client;

// Sends text commands through a client to a simulated recorder and checks both the replies and the
// state the recorder holds. A condition write is only staged and becomes current at the apply
// command, while the clock is read back right after it is set and the network setting is stored
// without moving the recorder. The refusal checks compare state afterwards, so a bad command must
// fail without leaving a partial change. Each test starts its own recorder on its own loopback
// address.
TEST(SimExtCondition, SdcTakesEffectAtUai) {
    // A decimal-comma locale would print 2.5 as "2,5" and break the comma-separated replies. If
    // the host lacks it, setlocale changes nothing and the test runs in the current locale.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    auto rec = exttest::StartRecorder("127.0.0.124", *SimCardSetPreset("mixed"));
    Client c("127.0.0.124");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("GDC"), "9,0,10,3,0,");
    EXPECT_EQ(c.q("SDC 12,2.500000,10.000000,3,0,TEST"), "OK");
    EXPECT_EQ(c.q("GDC"), "9,0,10,3,0,");  // not yet current
    EXPECT_TRUE(SimPendingAcqCondition(*rec).pending);
    EXPECT_EQ(c.q("UAI"), "OK");
    EXPECT_EQ(c.q("GDC"), "12,2.5,10,3,0,TEST");
    EXPECT_EQ(SimCurrentAcqCondition(*rec).rateCode, 12);
    // The stream geometry follows the new rate.
    EXPECT_EQ(c.q("GDI").substr(c.q("GDI").rfind(',') + 1), "12");
    // The name may be empty, but its comma must be sent to make six fields.
    EXPECT_EQ(c.q("SDC 38,0.000000,1.000000,7,-2,"), "OK");
    EXPECT_EQ(c.q("UAI"), "OK");
    EXPECT_EQ(c.q("GDC"), "38,0,1,7,-2,");
    EXPECT_EQ(c.q("UAI"), "OK");  // nothing pending: no change
    EXPECT_EQ(c.q("GDC"), "38,0,1,7,-2,");
    // The locale belongs to the whole process, so later tests would inherit it.
    std::setlocale(LC_ALL, "C");
}

TEST(SimExtCondition, SdcRefusesWhatNamesNoCondition) {
    auto rec = exttest::StartRecorder("127.0.0.138", *SimCardSetPreset("default"));
    Client c("127.0.0.138");
    ASSERT_TRUE(c.ok());
    const char* bad[] = {
        "SDC 21,0.000000,10.000000,3,0,A",   // code without a rate
        "SDC 27,0.000000,10.000000,3,0,A",
        "SDC 46,0.000000,10.000000,3,0,A",
        "SDC -1,0.000000,10.000000,3,0,A",
        "SDC 9,0.000000,10.000000,3,0",       // five fields
        "SDC 9,0.000000,10.000000,3,0,A,B",   // a comma in the name
        "SDC 9,0,5,10.000000,3,0,A",          // decimal comma
        "SDC 9,x,10.000000,3,0,A",
        "SDC 9,-1.000000,10.000000,3,0,A",
        "SDC",
    };
    for (const char* cmd : bad) EXPECT_EQ(c.q(cmd), "NG") << cmd;
    // UAI still answers OK with nothing staged. A partly stored refusal would show up in the GDC
    // that follows.
    EXPECT_EQ(c.q("UAI"), "OK");
    EXPECT_EQ(c.q("GDC"), "9,0,10,3,0,");
    EXPECT_EQ(SimPendingAcqCondition(*rec).sdcCount, 0);
}

TEST(SimExtCondition, ClockKeepsWhatStmSet) {
    auto rec = exttest::StartRecorder("127.0.0.127", *SimCardSetPreset("default"));
    Client c("127.0.0.127");
    ASSERT_TRUE(c.ok());
    // Arguments are hexadecimal and replies decimal: 7C is 124 years after 1900, month 2 counts
    // from 0, F is 15, A is 10, 14 is 20 and 1E is 30.
    EXPECT_EQ(c.q("STM 7C,2,F,A,14,1E,5"), "OK");  // 15 March 2024 10:20:30, Friday
    auto t = c.q("GTM");
    // The clock keeps running, so one second may pass between the two commands.
    EXPECT_TRUE(t == "124,2,15,10,20,30,5" || t == "124,2,15,10,20,31,5") << t;
    // The weekday is the date's own, whatever was sent.
    EXPECT_EQ(c.q("STM 7C,0,1,0,0,0,0"), "OK");  // 1 January 2024 was a Monday
    // Ten characters cover year, month, day and hour; minutes and seconds are left out because
    // they move on.
    EXPECT_EQ(c.q("GTM").substr(0, 10), "124,0,1,0,");
    EXPECT_EQ(c.q("GTM").back(), '1');
    EXPECT_NE(SimClockOffset(*rec), 0);
    // In order: 30 February, month 12 when 11 is the highest, day 0, hour 24 (hex 18), six fields,
    // eight fields, weekday 7, a non-hex digit, no arguments.
    const char* bad[] = {"STM 7C,1,1E,0,0,0,0", "STM 7C,C,1,0,0,0,0", "STM 7C,0,0,0,0,0,0",
                         "STM 7C,0,1,18,0,0,0", "STM 7C,0,1,0,0,0", "STM 7C,0,1,0,0,0,0,0",
                         "STM 7C,0,1,0,0,0,7", "STM 7C,0,1,0,0,0,G", "STM"};
    for (const char* cmd : bad) EXPECT_EQ(c.q(cmd), "NG") << cmd;
    EXPECT_EQ(c.q("GTM").substr(0, 10), "124,0,1,0,");
}

TEST(SimExtCondition, SipStoresAValidSetting) {
    auto rec = exttest::StartRecorder("127.0.0.128", *SimCardSetPreset("default"));
    {
        Client c("127.0.0.128");
        ASSERT_TRUE(c.ok());
        // In order: an octet above 255, a missing gateway, a mask with a gap in its ones, three
        // octets, a trailing space, an all-zero address, a fourth field, no arguments.
        const char* bad[] = {"SIP 192.168.1.300,255.255.255.0,192.168.1.1",
                             "SIP 192.168.1.201,255.255.255.0",
                             "SIP 192.168.1.201,255.0.255.0,192.168.1.1",
                             "SIP 192.168.1,255.255.255.0,192.168.1.1",
                             "SIP 192.168.1.201 ,255.255.255.0,192.168.1.1",
                             "SIP 0.0.0.0,255.255.255.0,192.168.1.1",
                             "SIP 192.168.1.201,255.255.255.0,192.168.1.1,x",
                             "SIP"};
        for (const char* cmd : bad) EXPECT_EQ(c.q(cmd), "NG") << cmd;
        EXPECT_EQ(SimIpSettingOf(*rec).changes, 0);
        EXPECT_EQ(c.q("SIP 192.168.1.201,255.255.255.0,192.168.1.1"), "OK");
    }
    auto ip = SimIpSettingOf(*rec);
    EXPECT_EQ(ip.address, "192.168.1.201");
    EXPECT_EQ(ip.mask, "255.255.255.0");
    EXPECT_EQ(ip.gateway, "192.168.1.1");
    // Until a reset the recorder stays where it is; discovery shows the stored mask and gateway.
    EXPECT_EQ(SimDiscoveryReplyText(*rec), "QV580,1.1,QV128,00:00:5E:00:53:80,255.255.255.0,192.168.1.1,127.0.0.128");
    auto cmds = rec->commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back(), "SIP 192.168.1.201,255.255.255.0,192.168.1.1");
}
