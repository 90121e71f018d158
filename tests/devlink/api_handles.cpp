// Every export of the shared library with no handle and with a handle that is not open.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "devlink/qv580dll.h"

namespace {

// Passes one handle value through the exports and checks the refusal of each, so the tests below
// differ only in the value they supply: zero, or numbers that belong to no open link. Refusal is
// not one common value. Commands return 0, while status, count and stream queries return -1,
// because 0 can be a valid count. Arguments are otherwise plausible, which leaves the handle as
// the reason for the refusal.
void expect_all_refuse(QvHandle h)
{
    SCOPED_TRACE(::testing::Message() << "handle " << h);
    char buf[3000];
    char flags[256];
    // A known pattern, so that a write to flags by the refused call would show in its first byte.
    std::memset(flags, 0x55, sizeof flags);
    SAcqInfo acq{};
    SSigConInfo sc{};
    SDataInfo di{};
    struct tm t{};
    // A complete date, so that KbtSetRtc has no reason but the handle to refuse.
    t.tm_year = 2024;
    t.tm_mon = 1;
    t.tm_mday = 1;
    int mode = 0;
    unsigned char ack = 0x55;
    int size = 500;

    EXPECT_EQ(KbtCloseQv580(h), 0);
    EXPECT_EQ(KbtQv580Exist(h, flags), 0);
    EXPECT_EQ(flags[0], 0x55);
    EXPECT_EQ(KbtGetINQ(h, 1, "PN,TY,NCH", buf), 0);
    EXPECT_EQ(KbtGetScCondition(h, 1, &sc), 0);
    EXPECT_EQ(KbtSetScCondition(h, 1, &sc), 0);
    EXPECT_EQ(KbtGetAcqCondition(h, &acq), 0);
    EXPECT_EQ(KbtSetAcqCondition(h, &acq), 0);
    // The sync mode pair is the exception: both calls return 1 without a link, and the getter
    // overwrites mode with QV_SYNC_SINGLE.
    EXPECT_EQ(KbtGetSyncMode(h, mode), 1);
    EXPECT_EQ(mode, QV_SYNC_SINGLE);
    EXPECT_EQ(KbtSetSyncMode(h, QV_SYNC_MASTER), 1);
    EXPECT_EQ(KbtGetStatus(h), -1);
    EXPECT_EQ(KbtGotoArmed(h, 1000), 0);
    EXPECT_EQ(KbtStopArmed(h), 0);
    EXPECT_EQ(KbtStartAcq(h, nullptr, 0), 0);
    EXPECT_EQ(KbtStopAcq(h), 0);
    EXPECT_EQ(KbtSetOnlineCtrl(h, 1, 1000), 0);
    EXPECT_EQ(KbtGetRealDataCount(h), -1);
    EXPECT_EQ(KbtGetRealData(h, buf, 100), -1);
    EXPECT_EQ(KbtGetRealDataLost(h), -1);
    std::strcpy(buf, "kept");
    EXPECT_EQ(KbtGetStreamStatus(h, buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "kept");
    // A null buffer of size 0 must give the same -1 as a real one.
    EXPECT_EQ(KbtGetStreamStatus(h, nullptr, 0), -1);
    EXPECT_EQ(KbtGetReplyTimeouts(h), -1);
    EXPECT_EQ(KbtGetDataStatus(h, &di), 0);
    EXPECT_EQ(KbtCardExist(h), 0);
    EXPECT_EQ(KbtCopy(h, "/nonexistent/x.hdr", "DATA\\X.hdr"), 0);
    EXPECT_EQ(KbtMove(h, "/nonexistent/x.hdr", "DATA\\X.hdr"), 0);
    EXPECT_EQ(KbtDelete(h, "DATA\\X.hdr"), 0);
    EXPECT_EQ(KbtFormat(h), 0);
    EXPECT_EQ(KbtDoBalanceAll(h, buf, sizeof buf), 0);
    EXPECT_EQ(KbtDoBalanceSpecifyCh(h, "3-1", buf, sizeof buf), 0);
    EXPECT_EQ(KbtStartDoBalanceAll(h), 0);
    EXPECT_EQ(KbtStartDoBalanceSpecifyCh(h, "3-1"), 0);
    EXPECT_EQ(KbtGetBalanceAll(h, buf, sizeof buf), 0);
    EXPECT_EQ(KbtGetBalanceAllFromMem(h, buf, sizeof buf), 0);
    EXPECT_EQ(KbtSetRtc(h, &t), 0);
    EXPECT_EQ(KbtGetRtc(h, &t), 0);
    EXPECT_EQ(KbtMark(h), 0);
    EXPECT_EQ(KbtSetCommand(h, "GST", 0, ack), 0);
    EXPECT_EQ(KbtGetCommand(h, "GST", 0, buf, size), 0);
    EXPECT_EQ(KbtSetCtrlMode(h, 1), 0);
    EXPECT_EQ(KbtGetADValueSCW(h, 0, buf, 10), 0);
}

} // namespace

TEST(ApiHandles, NoHandleIsRefusedByEveryFunction)
{
    expect_all_refuse(0);
}

TEST(ApiHandles, UnknownHandleBehavesAsNoHandle)
{
    // A small number, a large one and the value with all bits set must all fail the lookup in the
    // same way as 0.
    expect_all_refuse(1);
    expect_all_refuse(0xDEADBEEFu);
    expect_all_refuse(0xFFFFFFFFu);
}

TEST(ApiHandles, OpenWithoutAddressFails)
{
    EXPECT_EQ(KbtOpenQv580(nullptr, 1), 0u);
    EXPECT_EQ(KbtOpenQv580("", 1), 0u);
}
