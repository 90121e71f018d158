// Acquisition condition, clock, marks, pass-through and the IP setting against simulated
// recorders (addresses 127.0.0.58-62).
#include <cstring>
#include <ctime>

#include "devlink/trace.h"
#include "sim/SimAcqCondition.h"
#include "sim/SimIpSetting.h"
#include "tests/devlink/cmd_test_support.h"

using cmdtest::Recorder;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// Checks the condition, clock, raw command, mark and IP calls by comparing the exact command text
// that reaches a simulated recorder with the values handed back to the caller. A test usually
// clears the recorder's log just before a call and reads it just after. Faults are queued ahead of
// the call they should disturb and are used up by one matching command, so their order matters.
// The helper copies without a length check, so rate and name must fit their arrays.
SAcqInfo acq(const char* rate, int pre, int post, const char* name) {
    SAcqInfo a{};
    std::strcpy(a.rate, rate);
    a.pre_time = pre;
    a.post_time = post;
    std::strcpy(a.base_file_name, name);
    a.cond_param4 = 3;
    a.cond_param5 = 0;
    return a;
}

TEST(CmdConditionSim, AcquisitionConditionWriteAndRead) {
    cmdtest::DecimalCommaLocale de;
    Recorder r("127.0.0.58");
    ASSERT_NE(r.open(), 0u);

    SAcqInfo a = acq("1kHz", 2, 10, "TEST");
    r.clear_log();
    ASSERT_EQ(KbtSetAcqCondition(r.handle, &a), 1);
    // The write first reads the current condition, then sends the new one, then UAI. Rate 1kHz
    // goes out as code 9, and the whole numbers 2 and 10 as text with six decimals, whatever the
    // locale guard above sets.
    EXPECT_EQ(r.commands(), (std::vector<std::string>{"GDC", "SDC 9,2.000000,10.000000,3,0,TEST", "UAI"}));
    qvsim::SimAcqCondition cur = qvsim::SimCurrentAcqCondition(r.sim());
    EXPECT_EQ(cur.rateCode, 9);
    EXPECT_EQ(cur.baseName, "TEST");

    SAcqInfo back;
    std::memset(&back, 0x55, sizeof back);
    ASSERT_EQ(KbtGetAcqCondition(r.handle, &back), 1);
    EXPECT_EQ(back.valid, 1);
    EXPECT_STREQ(back.rate, "1kHz");
    EXPECT_EQ(back.pre_time, 2);
    EXPECT_EQ(back.post_time, 10);
    EXPECT_STREQ(back.base_file_name, "TEST");
    EXPECT_EQ(back.cond_param4, 3u);
    EXPECT_EQ(back.cond_param5, 0u);

    // Rate texts are matched by case: 1kHz gave code 9 above, but 1KHz goes out as 38, like
    // 1.28kHz and the empty text. An unmatched rate is not refused.
    struct Case {
        const char* rate;
        const char* sdc_rate;
    } cases[] = {{"1.28kHz", "SDC 38,"}, {"1KHz", "SDC 38,"}, {"", "SDC 38,"}, {"0.1Hz", "SDC 24,"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SAcqInfo x = acq(c.rate, 2, 10, "TEST");
        r.clear_log();
        ASSERT_EQ(KbtSetAcqCondition(r.handle, &x), 1);
        auto sdc = r.commands_starting("SDC ");
        ASSERT_EQ(sdc.size(), 1u);
        EXPECT_EQ(sdc[0].substr(0, std::strlen(c.sdc_rate)), c.sdc_rate);
    }
}

TEST(CmdConditionSim, AcquisitionConditionRepliesAndRefusals) {
    Recorder r("127.0.0.59");
    ASSERT_NE(r.open(), 0u);
    SAcqInfo got{};

    // The record holds whole numbers, and decimals are cut, not rounded: 1.9 gives 1 and 10.7
    // gives 10.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "GDC").WithText("9,1.9,10.7,3,0,NAME"));
    ASSERT_EQ(KbtGetAcqCondition(r.handle, &got), 1);
    EXPECT_EQ(got.pre_time, 1);
    EXPECT_EQ(got.post_time, 10);

    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "GDC").WithText("50,1,1,3,0,N"));
    ASSERT_EQ(KbtGetAcqCondition(r.handle, &got), 1);
    EXPECT_STREQ(got.rate, "");

    // A refusal is parsed like any other answer. NG holds no number, so the times become 0,
    // replacing the 1 from the previous reply, and the rate reads 1Hz.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "GDC").WithText("NG"));
    ASSERT_EQ(KbtGetAcqCondition(r.handle, &got), 1);
    EXPECT_STREQ(got.rate, "1Hz");
    EXPECT_EQ(got.pre_time, 0);

    // The name array has 260 bytes, so 259 of the 300 characters are kept and the NUL takes the
    // last byte.
    std::string longname = "9,0,1,3,0," + std::string(300, 'N');
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "GDC").WithText(longname));
    ASSERT_EQ(KbtGetAcqCondition(r.handle, &got), 1);
    EXPECT_EQ(std::strlen(got.base_file_name), 259u);

    // No reply at all: a failure, and the record stays as it was.
    std::memset(&got, 0x11, sizeof got);
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "GDC"));
    EXPECT_EQ(KbtGetAcqCondition(r.handle, &got), 0);
    // Two bytes of the 0x11 fill read as 0x1111, so the failed call did not write this field.
    EXPECT_EQ(got.valid, 0x1111);

    SAcqInfo a = acq("1kHz", 2, 10, "TEST");
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "GDC"));
    r.clear_log();
    EXPECT_EQ(KbtSetAcqCondition(r.handle, &a), 0);
    EXPECT_EQ(r.commands(), std::vector<std::string>{"GDC"});

    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "SDC"));
    r.clear_log();
    EXPECT_EQ(KbtSetAcqCondition(r.handle, &a), 0);
    EXPECT_EQ(r.count_starting("UAI"), 0u);

    // The recorder refusing the condition is not examined.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "SDC"));
    EXPECT_EQ(KbtSetAcqCondition(r.handle, &a), 1);

    // A comma would split the name into a further SDC field; control characters are refused too.
    // The check comes before the GDC, hence the empty log.
    for (const char* bad : {"A,B", "TAB\tNAME", "NL\n"}) {
        SAcqInfo b = acq("1kHz", 2, 10, bad);
        r.clear_log();
        EXPECT_EQ(KbtSetAcqCondition(r.handle, &b), 0) << bad;
        EXPECT_TRUE(r.commands().empty());
    }
    // A base name that fills its array without a NUL is read to the array's end only.
    SAcqInfo full = acq("1kHz", 2, 10, "");
    std::memset(full.base_file_name, 'F', sizeof full.base_file_name);
    r.clear_log();
    EXPECT_EQ(KbtSetAcqCondition(r.handle, &full), 1);
    auto sdc = r.commands_starting("SDC ");
    ASSERT_EQ(sdc.size(), 1u);
    EXPECT_EQ(sdc[0], "SDC 9,2.000000,10.000000,3,0," + std::string(260, 'F'));

    EXPECT_EQ(KbtGetAcqCondition(r.handle, nullptr), 0);
    EXPECT_EQ(KbtSetAcqCondition(r.handle, nullptr), 0);
}

TEST(CmdConditionSim, ClockSetAndRead) {
    cmdtest::DecimalCommaLocale de;
    Recorder r("127.0.0.60");
    ASSERT_NE(r.open(), 0u);
    std::tm t{};
    // The clock calls take calendar values, not the C library's offsets: the full year, and months
    // counted from 1. A tm filled by localtime would need converting.
    t.tm_year = 2024;
    t.tm_mon = 3;
    t.tm_mday = 15;
    t.tm_hour = 10;
    t.tm_min = 20;
    t.tm_sec = 30;
    t.tm_wday = 5;
    r.clear_log();
    ASSERT_EQ(KbtSetRtc(r.handle, &t), 1);
    // The fields are hexadecimal, with year and month offset: 2024 - 1900 = 124 = 7C, month 3 - 1
    // = 2, day 15 = F, then A, 14 and 1E for 10:20:30. The weekday goes out unchanged.
    EXPECT_EQ(r.commands(), std::vector<std::string>{"STM 7C,2,F,A,14,1E,5"});

    std::tm got{};
    ASSERT_EQ(KbtGetRtc(r.handle, &got), 1);
    EXPECT_EQ(got.tm_year, 2024);
    EXPECT_EQ(got.tm_mon, 3);
    EXPECT_EQ(got.tm_mday, 15);
    EXPECT_EQ(got.tm_hour, 10);
    // The recorder's clock may run on between the two calls, so a reading of 10:20:33, which gives
    // 3, passes.
    EXPECT_LE(got.tm_sec - 30 + 60 * (got.tm_min - 20), 5);

    // The answer to a read is decimal, unlike the hexadecimal write: 124 + 1900 = 2024 and 2 + 1 =
    // 3.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "GTM").WithText("124,2,15,10,20,30,5"));
    ASSERT_EQ(KbtGetRtc(r.handle, &got), 1);
    EXPECT_EQ(got.tm_year, 2024);
    EXPECT_EQ(got.tm_mon, 3);
    EXPECT_EQ(got.tm_wday, 5);

    std::tm untouched{};
    untouched.tm_year = 77;
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "GTM"));
    EXPECT_EQ(KbtGetRtc(r.handle, &untouched), 0);
    EXPECT_EQ(untouched.tm_year, 77);
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "STM"));
    EXPECT_EQ(KbtSetRtc(r.handle, &t), 0);
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "STM"));
    EXPECT_EQ(KbtSetRtc(r.handle, &t), 1);  // any reply
    EXPECT_EQ(KbtSetRtc(r.handle, nullptr), 0);
    EXPECT_EQ(KbtGetRtc(r.handle, nullptr), 0);
}

TEST(CmdConditionSim, PassThroughAndMark) {
    Recorder r("127.0.0.61", "can");
    ASSERT_NE(r.open(), 0u);
    devlink::trace_capture trace;
    unsigned char ack = 0;
    ASSERT_EQ(KbtSetCommand(r.handle, "2DBW 0", 0, ack), 1);
    EXPECT_EQ(ack, 6);
    ack = 0;
    // A refused command still returns 1, because an answer came. The difference shows in ack: 6
    // after acceptance, 21 after a refusal.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "2DBW"));
    ASSERT_EQ(KbtSetCommand(r.handle, "2DBW 0", 0, ack), 1);
    EXPECT_EQ(ack, 21);
    // The 99 survives the unanswered call, so ack means nothing when the call returns 0.
    ack = 99;
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "2DBW"));
    EXPECT_EQ(KbtSetCommand(r.handle, "2DBW 0", 0, ack), 0);
    EXPECT_EQ(ack, 99);
    EXPECT_TRUE(trace.contains("KbtSetCommand()\n"));

    // Caller text is sent as it is, never read as a format.
    r.clear_log();
    KbtSetCommand(r.handle, "3XCP %s%n%d", 0, ack);
    EXPECT_EQ(r.commands(), std::vector<std::string>{"3XCP %s%n%d"});
    // A command longer than the recorder's buffer is not sent.
    r.clear_log();
    std::string huge(1023, 'C');
    EXPECT_EQ(KbtSetCommand(r.handle, huge.c_str(), 0, ack), 0);
    EXPECT_TRUE(r.commands().empty());

    char out[500];
    int size = 500;
    ASSERT_EQ(KbtGetCommand(r.handle, "3ACK", 0, out, size), 1);
    EXPECT_EQ(size, static_cast<int>(std::strlen(out)));
    EXPECT_GT(size, 0);

    // size goes in as capacity and comes back as text length. OK and its NUL fill the three bytes;
    // ABC would need four, so that call fails and leaves buffer and size alone instead of cutting
    // the answer.
    char small[3] = {'x', 'x', 'x'};
    size = 3;
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "3ACK").WithText("OK"));
    ASSERT_EQ(KbtGetCommand(r.handle, "3ACK", 0, small, size), 1);
    EXPECT_EQ(size, 2);
    EXPECT_STREQ(small, "OK");
    std::memset(small, 'x', sizeof small);
    size = 3;
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "3ACK").WithText("ABC"));
    EXPECT_EQ(KbtGetCommand(r.handle, "3ACK", 0, small, size), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(small[0], 'x');
    r.sim().faults().add(SimFault::On(SimFaultKind::EmptyReply, "3ACK"));
    size = 500;
    EXPECT_EQ(KbtGetCommand(r.handle, "3ACK", 0, out, size), 0);
    size = -1;
    EXPECT_EQ(KbtGetCommand(r.handle, "3ACK", 0, out, size), 0);

    // A mark while not recording is refused by the recorder.
    r.clear_log();
    EXPECT_EQ(KbtMark(r.handle), 0);
    EXPECT_EQ(r.commands(), std::vector<std::string>{"SMK"});
    // Unlike the clock and condition writes, the mark call examines the answer: a refusal gives 0,
    // OK gives 1.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyText, "SMK").WithText("OK"));
    EXPECT_EQ(KbtMark(r.handle), 1);

    EXPECT_EQ(KbtGetVersion(), 0x01000001u);
}

TEST(CmdConditionSim, IpSetting) {
    Recorder r("127.0.0.62");
    devlink::trace_capture trace;
    // The recorder is not opened first: the call takes its address and makes a connection of its
    // own for the SIP command, whose fields follow the order of the arguments.
    ASSERT_EQ(KbtSetQv580IP("127.0.0.62", "192.168.1.201", "255.255.255.0", "192.168.1.1"), 1);
    EXPECT_TRUE(trace.contains("KbtSetMZ640IP()\n"));
    EXPECT_EQ(r.commands(), std::vector<std::string>{"SIP 192.168.1.201,255.255.255.0,192.168.1.1"});
    qvsim::SimIpSetting ip = qvsim::SimIpSettingOf(r.sim());
    EXPECT_EQ(ip.address, "192.168.1.201");
    // The short link is closed again.
    EXPECT_TRUE(r.sim().waitFor([&] { return r.sim().linkCount() == 0; }, std::chrono::seconds(2)));

    // A refused SIP is a failure, where a refused SDC or STM is not.
    r.sim().faults().add(SimFault::On(SimFaultKind::ReplyNg, "SIP"));
    EXPECT_EQ(KbtSetQv580IP("127.0.0.62", "192.168.1.201", "255.255.255.0", "192.168.1.1"), 0);

    r.clear_log();
    EXPECT_EQ(KbtSetQv580IP("127.0.0.62", "192.168.1.201", "255.255.255", "192.168.1.1"), 0);
    EXPECT_EQ(KbtSetQv580IP("127.0.0.62", "192.168.1.201,1", "255.255.255.0", "192.168.1.1"), 0);
    EXPECT_EQ(KbtSetQv580IP("127.0.0.62", nullptr, "255.255.255.0", "192.168.1.1"), 0);
    EXPECT_EQ(KbtSetQv580IP(nullptr, "192.168.1.201", "255.255.255.0", "192.168.1.1"), 0);
    // The two links are the accepted call and the one answered NG.
    EXPECT_EQ(r.sim().totalLinks(), 2);  // none of the refused calls connected
    EXPECT_TRUE(r.commands().empty());

    r.sim().stop();
    EXPECT_EQ(KbtSetQv580IP("127.0.0.62", "192.168.1.201", "255.255.255.0", "192.168.1.1"), 0);
}

}  // namespace
