// Command families, per-recorder handlers, binary replies and the recording sink.
#include "sim/SimCommandRegistry.h"
#include "sim/SimRecorder.h"
#include "tests/sim/sim_test_client.h"

#include <gtest/gtest.h>

using namespace qvsim;
using namespace simtest;

namespace {

// The recorder's state keeps one Counter for the family and hands the same object to each ZZQ
// command, so the count carries on from command to command.
struct Counter {
    int calls = 0;
};

// A family living in its own translation unit, as the real ones do.
SimReply OnZzq(SimContext& c) {
    auto& mine = c.state.family<Counter>();
    ++mine.calls;
    // The reply echoes what the parser made of the command: "00003ZZQ" as the second call on link
    // 1 gives "00003|ZZQ||2|1", with an empty field for the missing arguments.
    return SimReply::Text(c.command.prefix + "|" + c.command.verb + "|" + c.command.args + "|" +
                          std::to_string(mine.calls) + "|" + std::to_string(c.link.id));
}
QV_SIM_REGISTER_COMMAND("ZZQ", OnZzq);

SimReply OnBin(SimContext&) {
    SimReply r = SimReply::Text("OK");
    r.binary = [](SimSink& out) {
        // Built from a char list because the bytes contain NULs: a constructor taking a C string
        // would stop at the first one. The list is 11 bytes long, the binaryBytes count expected
        // below.
        std::string piece = {'\x03', '\0', '\0', '\0', 'a', 'b', 'c', '\0', '\0', '\0', '\0'};
        return out.write(piece);
    };
    return r;
}
// rfind with position 0 can match only at the start, so this is a prefix test on the whole text:
// "ZZB x" matches, while "3ZZB" would not, as text still holds the slot digits.
QV_SIM_REGISTER_MATCHER("binary", [](const SimCommand& c) { return c.text.rfind("ZZB", 0) == 0; }, OnBin);

class RecordingSpy : public SimRecordingSink {
public:
    void begin(const SimRecordingInfo& info) override {
        std::lock_guard lk(m);
        events.push_back("begin " + info.requestedName + "," + std::to_string(info.sfnParam));
        words = 0;
        for (const auto& c : info.channels) words += c.words();
    }
    void frames(const uint8_t*, size_t bytes, uint64_t count) override {
        std::lock_guard lk(m);
        frameCount += count;
        byteCount += bytes;
    }
    void mark(uint64_t, double seconds) override {
        std::lock_guard lk(m);
        // A negative or NaN time is stored under another name, so that the comparison of the event
        // list fails on it.
        events.push_back(seconds >= 0 ? "mark" : "bad mark");
    }
    void end() override {
        std::lock_guard lk(m);
        events.push_back("end");
    }
    // Guards the fields below. It is public because the test locks it too, in its wait and around
    // the final checks.
    std::mutex m;
    std::vector<std::string> events;
    uint64_t frameCount = 0, byteCount = 0;
    int words = 0;
};

}  // namespace

TEST(SimRegistry, ParsesSlotPrefixVerbAndArguments) {
    struct Case {
        const char* text;
        const char* prefix;
        const char* verb;
        const char* args;
        bool hasArgs;
    } cases[] = {
        {"GST", "", "GST", "", false},
        {"RMT 80", "", "RMT", "80", true},
        {"00007INQ PN,TY,NCH", "00007", "INQ", "PN,TY,NCH", true},
        {"3CRD 0", "3", "CRD", "0", true},
        {"SFN ,3", "", "SFN", ",3", true},
        {"GCI 0000,0001", "", "GCI", "0000,0001", true},
        {"12", "12", "", "", false},
        {"", "", "", "", false},
    };
    for (const auto& k : cases) {
        auto c = SimCommand::Parse(k.text);
        EXPECT_EQ(c.text, k.text);
        EXPECT_EQ(c.prefix, k.prefix) << k.text;
        EXPECT_EQ(c.verb, k.verb) << k.text;
        EXPECT_EQ(c.args, k.args) << k.text;
        EXPECT_EQ(c.hasArgs, k.hasArgs) << k.text;
    }
}

TEST(SimRegistry, FamiliesLocalHandlersAndBinaryReplies) {
    SimRecorder rec("127.0.0.118");
    rec.start();
    RawConn c("127.0.0.118", kSimCommandPort);
    EXPECT_EQ(c.exchange("ZZQ 1,2"), "|ZZQ|1,2|1|1");
    EXPECT_EQ(c.exchange("00003ZZQ"), "00003|ZZQ||2|1");
    {
        std::lock_guard lk(rec.state().mutex());
        EXPECT_EQ(rec.state().family<Counter>().calls, 2);
    }
    // A per-recorder handler takes precedence, also over the core commands.
    rec.setHandler("GST", [](SimContext&) { return SimReply::Text("8001"); });
    EXPECT_EQ(c.exchange("GST"), "8001");
    rec.setHandler("GST", nullptr);
    EXPECT_EQ(c.exchange("GST"), "0");
    rec.setHandler("ZZN", [](SimContext&) { return SimReply::None(); });
    // Sent without exchange, as no reply will come. The GST that follows shows that the connection
    // is still in step.
    ASSERT_TRUE(c.sendCommand("ZZN"));
    EXPECT_EQ(c.readAll(150ms), "");
    EXPECT_EQ(c.exchange("GST"), "0");
    // Binary bytes go before the text reply.
    ASSERT_TRUE(c.sendCommand("ZZB x"));
    // The 11 binary bytes, then "OK" and its NUL, make 14. The length is passed because the
    // literal itself holds NULs.
    EXPECT_EQ(c.readExact(14), std::string("\x03\0\0\0abc\0\0\0\0OK\0", 14));
    auto log = rec.log();
    EXPECT_EQ(log.back().command, "ZZB x");
    EXPECT_EQ(log.back().binaryBytes, 11u);
    EXPECT_EQ(log.back().sent, Nul("OK"));
    rec.setHandler("ZZC", [](SimContext&) { return SimReply::Close(); });
    ASSERT_TRUE(c.sendCommand("ZZC"));
    EXPECT_EQ(c.readAll(kReplyWait), "");
    EXPECT_TRUE(c.closed());
}

TEST(SimRecording, SinkGetsTheRecordedFramesAndMarks) {
    SimRecorderConfig cfg;
    SimSlot s;
    s.channels.resize(3);
    // A 32-bit channel takes two words, so a frame has 1 + 2 + 1 = 4 words, or 8 bytes.
    s.channels[1].kind = SimWordKind::Int32;
    cfg.slots.push_back(s);
    cfg.rateCode = 12;  // 10 kHz
    cfg.framesPerBlock = 100;
    SimRecorder rec("127.0.0.119", cfg);
    auto spy = std::make_shared<RecordingSpy>();
    {
        std::lock_guard lk(rec.state().mutex());
        rec.state().setRecordingSink(spy);
    }
    rec.start();
    RawConn c("127.0.0.119", kSimCommandPort);
    RawConn d("127.0.0.119", kSimDataPort);
    ASSERT_EQ(c.exchange("RMT 80"), "OK");
    ASSERT_EQ(c.exchange("SFN DATA\\T1,3"), "OK");
    ASSERT_EQ(c.exchange("RMT 40"), "OK");
    std::this_thread::sleep_for(60ms);
    ASSERT_EQ(c.exchange("SMK"), "OK");
    std::this_thread::sleep_for(60ms);
    ASSERT_EQ(c.exchange("RMT 20"), "OK");
    // The reply to RMT 20 does not prove that the sink has had its end call, so the test polls for
    // it.
    ASSERT_TRUE(rec.waitFor([&] {
        std::lock_guard lk(spy->m);
        return !spy->events.empty() && spy->events.back() == "end";
    }, 2s));
    // Disarm before taking the spy's lock: a sink call made while the test held it would have to
    // wait.
    ASSERT_EQ(c.exchange("RMT 80"), "OK");
    std::lock_guard lk(spy->m);
    EXPECT_EQ(spy->events, (std::vector<std::string>{"begin DATA\\T1,3", "mark", "end"}));
    EXPECT_EQ(spy->words, 4);
    EXPECT_GT(spy->frameCount, 0u);
    // Blocks have 100 frames, so a remainder would mean that part of a block was recorded.
    EXPECT_EQ(spy->frameCount % 100, 0u);
    EXPECT_EQ(spy->byteCount, spy->frameCount * 8);
}
