// Command framing, link pairing and the status machine of the simulated recorder.
#include "sim/SimRecorder.h"
#include "tests/sim/sim_test_client.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qvsim;
using namespace simtest;

namespace {

std::vector<std::string> Cmds(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

SimRecorderConfig OneSlotConfig(int channels, int rateCode = 9) {
    SimRecorderConfig c;
    SimSlot s;
    s.position = 1;
    s.id = 1;
    s.cardType = 1;
    s.channels.resize(static_cast<size_t>(channels));
    c.slots.push_back(s);
    c.rateCode = rateCode;
    return c;
}

}  // namespace

TEST(SimFraming, GstRepliesNulTerminatedHex) {
    SimRecorder rec("127.0.0.90");
    rec.start();
    RawConn c("127.0.0.90", kSimCommandPort);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.sendCommand("GST"));
    EXPECT_EQ(c.readExact(2), Nul("0"));
    // Nothing unsolicited follows.
    EXPECT_EQ(c.readAll(150ms), "");
    auto log = rec.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].command, "GST");
    EXPECT_EQ(log[0].sent, Nul("0"));
    EXPECT_EQ(log[0].link, 1);
    EXPECT_TRUE(log[0].complete);
}

TEST(SimFraming, PipelinedAndSplitCommandsGetOneReplyEachInOrder) {
    SimRecorder rec("127.0.0.91", OneSlotConfig(2));
    rec.start();
    RawConn c("127.0.0.91", kSimCommandPort);
    ASSERT_TRUE(c.sendRaw(Nul("GST") + Nul("GDI") + Nul("SFN T1,3")));
    EXPECT_EQ(c.readExact(2 + 8 + 3), Nul("0") + Nul("2,200,9") + Nul("OK"));
    // One command sent in three pieces.
    ASSERT_TRUE(c.sendRaw("RM"));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(c.sendRaw("T 8"));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(c.sendRaw(Nul("0")));
    EXPECT_EQ(c.readReply(), "OK");
    EXPECT_EQ(rec.commands(1), Cmds({"GST", "GDI", "SFN T1,3", "RMT 80"}));
    auto log = rec.log(1);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].sent, Nul("2,200,9"));
    EXPECT_LE(log[0].received, log[3].received);
}

TEST(SimFraming, UnknownMalformedAndUnterminatedCommands) {
    SimRecorder rec("127.0.0.92");
    rec.start();
    {
        RawConn c("127.0.0.92", kSimCommandPort);
        struct Case {
            const char* cmd;
            const char* reply;
        } cases[] = {
            {"XYZ 1", "NG"}, {"", "NG"},       {"RMT", "NG"},    {"RMT 7", "NG"}, {"RMT zz", "NG"},
            {"SOL 2", "NG"}, {"SFN noparam", "NG"}, {"GST 1", "NG"}, {"RMT 40", "NG"}, {"RMT 20", "NG"},
            {"SMK", "NG"},   {"gst", "NG"},    {"GST", "0"},
        };
        for (const auto& k : cases) EXPECT_EQ(c.exchange(k.cmd), k.reply) << k.cmd;
        ASSERT_TRUE(c.sendRaw("GS"));  // no NUL, then the client goes away
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(rec.waitFor([&] { return rec.linkCount() == 0; }, kReplyWait));
    auto log = rec.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().command, "GS");
    EXPECT_FALSE(log.back().complete);
    EXPECT_EQ(log.back().sent, "");
    EXPECT_EQ(rec.statusWord(), SimStatus::Idle);
}

TEST(SimPairing, DataConnectionPairsWithLatestUnpairedLinkOfItsClient) {
    SimRecorder rec("127.0.0.93", OneSlotConfig(1));
    rec.start();
    // The recorder reads its two listeners in its own order, not in the order of the
    // connects: each data connection is made once the links it may pair with are there.
    RawConn c1("127.0.0.93", kSimCommandPort);
    RawConn c2("127.0.0.93", kSimCommandPort);
    ASSERT_TRUE(rec.waitFor([&] { return rec.linkCount() == 2; }, kReplyWait));
    RawConn d2("127.0.0.93", kSimDataPort);
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(2); }, kReplyWait));
    EXPECT_FALSE(rec.isPaired(1));
    RawConn d1("127.0.0.93", kSimDataPort);
    ASSERT_TRUE(c1.ok() && d1.ok() && c2.ok() && d2.ok());
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, kReplyWait));
    EXPECT_TRUE(rec.isPaired(2));
    EXPECT_EQ(rec.dataConnections(), 2);

    // Link 2 arms: the stream goes to d2 and nothing to d1.
    ASSERT_EQ(c2.exchange("RMT 80"), "OK");
    auto b = d2.readBlock();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->length, 200u);
    EXPECT_EQ(d1.readAll(150ms), "");
    ASSERT_EQ(c1.exchange("RMT 80"), "OK");  // any link may disarm
    ASSERT_TRUE(rec.waitFor([&] { return !rec.armings().empty() && rec.armings()[0].finished; }, 2s));
    EXPECT_EQ(rec.armings()[0].link, 2);
    EXPECT_TRUE(rec.armings()[0].endBlockSent);

    // A link whose data connection went away is unpaired; a new data connection pairs again.
    d1.close();
    ASSERT_TRUE(rec.waitFor([&] { return !rec.isPaired(1); }, kReplyWait));
    RawConn d1b("127.0.0.93", kSimDataPort);
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, kReplyWait));
    // Closing a command link closes its data connection.
    c2.close();
    std::string rest = d2.readAll(kReplyWait);  // the remaining blocks and the end block, then FIN
    ASSERT_GE(rest.size(), 4u);
    EXPECT_EQ(rest.substr(rest.size() - 4), std::string(4, '\0'));
    EXPECT_TRUE(d2.closed());
}

TEST(SimPairing, LinkLimitClosesExtraCommandConnections) {
    SimRecorder rec("127.0.0.94");
    rec.start();
    std::vector<RawConn> links;
    for (int i = 0; i < 4; ++i) {
        links.emplace_back("127.0.0.94", kSimCommandPort);
        ASSERT_EQ(links.back().exchange("GST"), "0");
    }
    RawConn fifth("127.0.0.94", kSimCommandPort);
    ASSERT_TRUE(fifth.ok());  // the kernel accepts, the recorder closes at once
    fifth.sendCommand("GST");
    EXPECT_EQ(fifth.readAll(kReplyWait), "");
    EXPECT_TRUE(fifth.closed() || fifth.error() == ECONNRESET);
    EXPECT_EQ(rec.linkCount(), 4);
    // A closed link frees its place.
    links[0].close();
    ASSERT_TRUE(rec.waitFor([&] { return rec.linkCount() == 3; }, kReplyWait));
    RawConn again("127.0.0.94", kSimCommandPort);
    EXPECT_EQ(again.exchange("GST"), "0");

    rec.setMaxLinks(1);
    RawConn over("127.0.0.94", kSimCommandPort);
    over.sendCommand("GST");
    EXPECT_EQ(over.readAll(kReplyWait), "");
}

TEST(SimStatus, ArmRecordStopAndDisarmTranscript) {
    SimRecorder rec("127.0.0.95", OneSlotConfig(4, 6));  // 100 Hz: 10 frames per block
    rec.start();
    RawConn c("127.0.0.95", kSimCommandPort);
    RawConn d("127.0.0.95", kSimDataPort);
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, kReplyWait));
    EXPECT_EQ(c.exchange("GST"), "0");
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    EXPECT_EQ(c.exchange("GST"), "1");
    EXPECT_EQ(c.exchange("GDI"), "4,40,6");
    EXPECT_EQ(c.exchange("SMK"), "NG");
    EXPECT_EQ(c.exchange("SFN ,3"), "OK");
    EXPECT_EQ(c.exchange("RMT 40"), "OK");
    EXPECT_EQ(c.exchange("GST"), "3");
    EXPECT_EQ(c.exchange("RMT 40"), "NG");
    EXPECT_EQ(c.exchange("SMK"), "OK");
    EXPECT_EQ(c.exchange("RMT 20"), "OK");
    EXPECT_EQ(c.exchange("GST"), "1");
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    EXPECT_EQ(c.exchange("GST"), "0");
    EXPECT_EQ(rec.commands(), Cmds({"GST", "RMT 80", "GST", "GDI", "SMK", "SFN ,3", "RMT 40", "GST",
                                    "RMT 40", "SMK", "RMT 20", "GST", "RMT 80", "GST"}));
    {
        std::lock_guard lk(rec.state().mutex());
        EXPECT_EQ(rec.state().sfnName, "");
        EXPECT_EQ(rec.state().sfnParam, 3u);
    }
    // The stream ends with the end block.
    for (;;) {
        auto b = d.readBlock();
        ASSERT_TRUE(b);
        if (b->length == 0) break;
        EXPECT_EQ(b->length, 80u);
    }
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings().size() == 1 && rec.armings()[0].finished; }, 2s));
    auto a = rec.armings()[0];
    EXPECT_TRUE(a.endBlockSent);
    EXPECT_EQ(a.frameWords, 4);
    EXPECT_EQ(a.framesPerBlock, 10);
    EXPECT_EQ(a.frames, a.blocks * 10);
    EXPECT_EQ(a.bytes, a.frames * 8);
}

TEST(SimStatus, OnlineControlWaitsIdleForTheRemoteInputs) {
    SimRecorder rec("127.0.0.96", OneSlotConfig(1, 6));
    rec.start();
    RawConn c("127.0.0.96", kSimCommandPort);
    RawConn d("127.0.0.96", kSimDataPort);
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, kReplyWait));
    EXPECT_FALSE(rec.remote_start());  // online control is off
    EXPECT_EQ(c.exchange("GST"), "0");
    EXPECT_EQ(c.exchange("SOL 0"), "OK");
    // Online: idle until an input arms it; nothing is streamed meanwhile.
    EXPECT_EQ(c.exchange("GST"), "0");
    EXPECT_TRUE(rec.armings().empty());
    EXPECT_FALSE(rec.remote_stop());
    EXPECT_FALSE(rec.remote_disarm());
    EXPECT_TRUE(rec.remote_arm());
    EXPECT_FALSE(rec.remote_arm());
    EXPECT_EQ(c.exchange("GST"), "1");
    EXPECT_TRUE(rec.remote_start());
    EXPECT_EQ(c.exchange("GST"), "3");
    EXPECT_FALSE(rec.remote_start());
    EXPECT_TRUE(rec.remote_stop());
    EXPECT_EQ(c.exchange("GST"), "1");
    EXPECT_TRUE(rec.remote_disarm());
    EXPECT_EQ(c.exchange("GST"), "0");
    // The stream of that arming ended with its end block.
    for (const auto until = std::chrono::steady_clock::now() + 30s;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the stream did not end";
        auto b = d.readBlock();
        ASSERT_TRUE(b);
        if (b->length == 0) break;
    }
    // START on an idle recorder arms it and records at once; SOL 1 ends it all.
    EXPECT_TRUE(rec.remote_start());
    EXPECT_EQ(c.exchange("GST"), "3");
    EXPECT_EQ(c.exchange("SOL 1"), "OK");
    EXPECT_EQ(c.exchange("GST"), "0");
    EXPECT_FALSE(rec.remote_stop());
    EXPECT_FALSE(rec.remote_arm());
    for (const auto until = std::chrono::steady_clock::now() + 30s;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the stream did not end";
        auto b = d.readBlock();
        ASSERT_TRUE(b);
        if (b->length == 0) break;
    }
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings().size() == 2 && rec.armings()[1].finished; }, 2s));
    // SOL 0 on a recorder armed by RMT 80 keeps it armed; SOL 1 disarms it.
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    EXPECT_EQ(c.exchange("SOL 0"), "OK");
    EXPECT_EQ(c.exchange("GST"), "1");
    EXPECT_TRUE(rec.waitFor([&] { return rec.armings().size() == 3; }, 2s));
    EXPECT_EQ(c.exchange("SOL 1"), "OK");
    EXPECT_EQ(c.exchange("GST"), "0");
}

// The inputs as a user gives them to a running simulator: "SIMREMOTE <input>" on a
// connection of its own, while the program's link holds online control.
TEST(SimStatus, RemoteInputCommandFromASecondConnection) {
    SimRecorder rec("127.0.0.89", OneSlotConfig(1, 6));
    rec.start();
    RawConn program("127.0.0.89", kSimCommandPort);
    RawConn data("127.0.0.89", kSimDataPort);
    ASSERT_TRUE(rec.waitFor([&] { return rec.isPaired(1); }, kReplyWait));
    // Each input on a connection of its own, once the recorder has seen the last one close
    // (it holds a few links at a time and refuses one more).
    auto input = [&rec](const char* text) -> std::optional<std::string> {
        if (!rec.waitFor([&] { return rec.linkCount() == 1; }, 10s)) return std::nullopt;
        RawConn user("127.0.0.89", kSimCommandPort);
        return user.exchange(text);
    };
    EXPECT_EQ(input("SIMREMOTE START"), "NG");  // not under online control
    EXPECT_EQ(program.exchange("SOL 0"), "OK");
    struct Step {
        const char* command;
        const char* reply;
        const char* status;
    } steps[] = {
        {"SIMREMOTE arm", "OK", "1"},   {"SIMREMOTE ARM", "NG", "1"},    {"SIMREMOTE START", "OK", "3"},
        {"SIMREMOTE STOP", "OK", "1"},  {"SIMREMOTE STOP", "NG", "1"},   {"SIMREMOTE PAUSE", "NG", "1"},
        {"SIMREMOTE", "NG", "1"},       {"SIMREMOTE DISARM", "OK", "0"}, {"SIMREMOTE DISARM", "NG", "0"},
    };
    for (const auto& k : steps) {
        EXPECT_EQ(input(k.command), k.reply) << k.command;
        EXPECT_EQ(program.exchange("GST"), k.status) << k.command;
    }
    // The arming streamed on the program's data connection and ended with its end block.
    uint64_t blocks = 0;
    for (const auto until = std::chrono::steady_clock::now() + 30s;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the stream did not end";
        auto b = data.readBlock();
        ASSERT_TRUE(b);
        if (b->length == 0) break;
        ++blocks;
    }
    ASSERT_EQ(rec.armings().size(), 1u);
    EXPECT_EQ(rec.armings()[0].link, 1);
    EXPECT_TRUE(rec.waitFor([&] { return rec.armings()[0].finished; }, 2s));
    EXPECT_EQ(rec.armings()[0].blocks, blocks);
}

TEST(SimStatus, ArmingDelayHoldsTheArmedBitBack) {
    SimRecorder rec("127.0.0.97", OneSlotConfig(1));
    rec.setArmDelay(300ms);
    rec.start();
    RawConn c("127.0.0.97", kSimCommandPort);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    EXPECT_EQ(c.exchange("GST"), "0");
    std::string s;
    while ((s = *c.exchange("GST")) == "0") std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s, "1");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
    // RMT 80 while the arming is pending cancels it.
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    EXPECT_EQ(c.exchange("RMT 80"), "OK");
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(c.exchange("GST"), "0");
}
