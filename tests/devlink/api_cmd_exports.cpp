// The inventory, condition, balance, clock, pass-through, discovery and card exports through
// the shared library: failure values for a missing handle and null pointers, and one whole
// session against a simulated recorder (addresses 127.0.0.77-78).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "devlink/qv580dll.h"
#include "sim/SimCardSets.h"
#include "sim/SimCardStore.h"
#include "sim/SimRecorder.h"

namespace {

// Calls the exports in three settings of growing reach. With a handle that names no link, the
// calls must return their failure value and leave the caller's buffers as they were, which seeded
// values reveal. With an open link, it is the null arguments that must cause the refusal. The
// session then chains calls on one handle, and a step whose result a later one reads uses ASSERT,
// so that a failure stops the test there.
constexpr QvHandle kUnknown = 0x7FFF1234u;

TEST(CmdApi, MissingHandleGivesTheFailureValue) {
    for (QvHandle h : {QvHandle{0}, kUnknown}) {
        SCOPED_TRACE(h);
        char buf[3000];
        // The text here, ack 77 and size 500 are seeds. The comparisons at the end of the loop
        // show whether a refused call wrote to an output argument anyway.
        std::strcpy(buf, "keep");
        SSigConInfo sc{};
        SAcqInfo acq{};
        SDataInfo data{};
        std::tm t{};
        unsigned char ack = 77;
        int size = 500;
        EXPECT_EQ(KbtQv580Exist(h, buf), 0);
        EXPECT_EQ(KbtGetINQ(h, 1, "PN", buf), 0);
        EXPECT_EQ(KbtGetScCondition(h, 1, &sc), 0);
        EXPECT_EQ(KbtSetScCondition(h, 1, &sc), 0);
        EXPECT_EQ(KbtGetAcqCondition(h, &acq), 0);
        EXPECT_EQ(KbtSetAcqCondition(h, &acq), 0);
        EXPECT_EQ(KbtCardExist(h), 0);
        EXPECT_EQ(KbtGetDataStatus(h, &data), 0);
        EXPECT_EQ(KbtCopy(h, "/tmp/a.hdr", "a.hdr"), 0);
        EXPECT_EQ(KbtMove(h, "/tmp/a.hdr", "a.hdr"), 0);
        EXPECT_EQ(KbtDelete(h, "a.hdr"), 0);
        EXPECT_EQ(KbtFormat(h), 0);
        EXPECT_EQ(KbtDoBalanceAll(h, buf, sizeof buf), 0);
        EXPECT_EQ(KbtDoBalanceSpecifyCh(h, "1-1", buf, sizeof buf), 0);
        EXPECT_EQ(KbtStartDoBalanceAll(h), 0);
        EXPECT_EQ(KbtStartDoBalanceSpecifyCh(h, "1-1"), 0);
        EXPECT_EQ(KbtGetBalanceAll(h, buf, sizeof buf), 0);
        EXPECT_EQ(KbtGetBalanceAllFromMem(h, buf, sizeof buf), 0);
        EXPECT_EQ(KbtSetRtc(h, &t), 0);
        EXPECT_EQ(KbtGetRtc(h, &t), 0);
        EXPECT_EQ(KbtMark(h), 0);
        EXPECT_EQ(KbtSetCommand(h, "GST", 0, ack), 0);
        EXPECT_EQ(KbtGetCommand(h, "GST", 0, buf, size), 0);
        EXPECT_EQ(ack, 77);
        EXPECT_EQ(size, 500);
        EXPECT_STREQ(buf, "keep");
        EXPECT_EQ(sc.valid, 0);
        EXPECT_EQ(acq.valid, 0);
        EXPECT_EQ(data.valid, 0);
    }
    // These exports take no handle, so they stand outside the loop; the two searching and
    // addressing calls get null pointers instead.
    EXPECT_EQ(KbtFindQv580(nullptr), 0u);
    EXPECT_EQ(KbtSetQv580IP(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(KbtGetVersion(), 0x01000001u);
}

TEST(CmdApi, NullPointersWithAnOpenLink) {
    qvsim::SimRecorder rec("127.0.0.77");
    rec.start();
    QvHandle h = KbtOpenQv580("127.0.0.77", 2);
    // Has to stop the test: with handle 0 nearly every call below would return 0 for the missing
    // handle, and the null checks would pass without being exercised.
    ASSERT_NE(h, 0u);
    unsigned char ack = 0;
    int size = 10;
    EXPECT_EQ(KbtQv580Exist(h, nullptr), 0);
    EXPECT_EQ(KbtGetINQ(h, 1, nullptr, nullptr), 0);
    EXPECT_EQ(KbtGetScCondition(h, 1, nullptr), 0);
    EXPECT_EQ(KbtSetScCondition(h, 1, nullptr), 0);
    SSigConInfo no_items{};
    no_items.channel_count = 8;  // and no array: nothing is written
    EXPECT_EQ(KbtSetScCondition(h, 1, &no_items), 0);
    EXPECT_EQ(KbtGetAcqCondition(h, nullptr), 0);
    EXPECT_EQ(KbtSetAcqCondition(h, nullptr), 0);
    EXPECT_EQ(KbtGetDataStatus(h, nullptr), 0);
    EXPECT_EQ(KbtCopy(h, nullptr, nullptr), 0);
    EXPECT_EQ(KbtMove(h, nullptr, nullptr), 0);
    EXPECT_EQ(KbtDelete(h, nullptr), 0);
    EXPECT_EQ(KbtDoBalanceAll(h, nullptr, 0), 0);
    EXPECT_EQ(KbtDoBalanceSpecifyCh(h, nullptr, nullptr, 0), 0);
    EXPECT_EQ(KbtStartDoBalanceSpecifyCh(h, nullptr), 0);
    EXPECT_EQ(KbtGetBalanceAll(h, nullptr, 0), 0);
    EXPECT_EQ(KbtSetRtc(h, nullptr), 0);
    EXPECT_EQ(KbtGetRtc(h, nullptr), 0);
    EXPECT_EQ(KbtSetCommand(h, nullptr, 0, ack), 0);
    EXPECT_EQ(KbtGetCommand(h, nullptr, 0, nullptr, size), 0);
    // A zero-size result buffer receives nothing.
    char one = 'z';
    // Size 0 alone is no error. The same call with a null pointer returned 0 above, while a valid
    // pointer with size 0 returns 1.
    EXPECT_EQ(KbtGetBalanceAll(h, &one, 0), 1);
    EXPECT_EQ(one, 'z');
    EXPECT_EQ(KbtCloseQv580(h), 1);
}

TEST(CmdApi, WholeSessionThroughTheSharedLibrary) {
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    // The results expected below, such as 4 from KbtQv580Exist and card type 7 for slot 1, are
    // written for this card set.
    cfg.slots = *qvsim::SimCardSetPreset("bridge");
    qvsim::SimRecorder rec("127.0.0.78", cfg);
    rec.start();
    auto& card = qvsim::SimCardStoreOf(rec);
    // The MARK line names m1.wav, so copying this header later is expected to bring the sound file
    // along as well as T1.dat.
    card.addFile("DATA\\T1.hdr", "MARK 1,00:00:01,m1.wav,memo\r\n");
    card.addFile("DATA\\T1.dat", std::string(4096, 'd'));
    card.addFile("DATA\\m1.wav", "RIFF....WAVE");

    QvHandle h = KbtOpenQv580("127.0.0.78", 2);
    ASSERT_NE(h, 0u);
    char flags[256] = {};
    ASSERT_EQ(KbtQv580Exist(h, flags), 4);
    char inq[256];
    ASSERT_EQ(KbtGetINQ(h, 1, "PN,TY,NCH", inq), 1);

    SSigConInfo sc{};
    ASSERT_EQ(KbtGetScCondition(h, 1, &sc), 1);
    ASSERT_EQ(sc.card_type, 7);
    // Writes back the block just read, so the values are ones the recorder itself reported.
    ASSERT_EQ(KbtSetScCondition(h, 1, &sc), 1);

    SAcqInfo acq{};
    ASSERT_EQ(KbtGetAcqCondition(h, &acq), 1);
    // Only the rate changes; the other fields go back as they were read.
    std::strcpy(acq.rate, "100Hz");
    ASSERT_EQ(KbtSetAcqCondition(h, &acq), 1);
    ASSERT_EQ(KbtGetAcqCondition(h, &acq), 1);
    EXPECT_STREQ(acq.rate, "100Hz");

    char bal[3000];
    ASSERT_EQ(KbtGetBalanceAll(h, bal, sizeof bal), 1);
    // rfind with start position 0 can match only at the front, so this requires the text to begin
    // with channel 1-1.
    EXPECT_EQ(std::string(bal).rfind("1-1:", 0), 0u);

    std::tm t{};
    ASSERT_EQ(KbtGetRtc(h, &t), 1);
    // This interface puts the full year and a month from 1 to 12 into the tm, unlike the C
    // library's years since 1900 and months from 0. Such a value needs converting before mktime.
    EXPECT_GE(t.tm_year, 2000);
    EXPECT_GE(t.tm_mon, 1);
    EXPECT_LE(t.tm_mon, 12);

    SDataInfo data{};
    ASSERT_EQ(KbtGetDataStatus(h, &data), 1);
    ASSERT_EQ(data.dir_count, 2u);
    // Three files were put under DATA, but only the .dat is counted here.
    ASSERT_EQ(data.dirs[1].file_count, 1u);
    EXPECT_STREQ(data.dirs[1].files[0].name, "T1.dat");

    char dir[] = "/tmp/qv580api.XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, which is why dir is a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string pc = std::string(dir) + "/t1.hdr";
    // The card holds T1.hdr and the request says t1.hdr, so the name must match without regard to
    // case. The companions land beside the header: t1.dat with all 4096 bytes, and m1.wav under
    // its own name.
    ASSERT_EQ(KbtCopy(h, pc.c_str(), "DATA\\t1.hdr"), 1);
    EXPECT_EQ(std::filesystem::file_size(std::string(dir) + "/t1.dat"), 4096u);
    EXPECT_TRUE(std::filesystem::exists(std::string(dir) + "/m1.wav"));
    std::filesystem::remove_all(dir);

    EXPECT_EQ(KbtCloseQv580(h), 1);
    EXPECT_EQ(KbtQv580Exist(h, flags), 0);  // the handle is gone
}

}  // namespace
