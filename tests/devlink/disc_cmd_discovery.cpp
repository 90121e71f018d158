// Discovery over the loopback broadcast with simulated recorders answering on UDP port 23284
// (addresses 127.0.0.85-89). These tests run one at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devlink/discovery.h"
#include "devlink/inventory.h"
#include "devlink/qv580dll.h"
#include "devlink/trace.h"
#include "devlink/wire_text.h"
#include "sim/SimDiscovery.h"
#include "sim/SimRecorder.h"

namespace {

// Runs KbtFindQv580 against simulated recorders and checks both results of a find: the text list
// in the caller's buffer and the protocol flag kept for each address. Recorders owns the started
// simulators and lends plain pointers to the responder that answers for them, so it is declared
// before the responder and destroyed after it. parse_output takes the list apart. The flags
// outlive a find, so the fixture clears them before and after each test.
struct Recorders {
    explicit Recorders(std::vector<std::pair<std::string, std::string>> addr_version) {
        for (auto& [a, v] : addr_version) {
            qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
            // The version is the input that matters here, since the protocol flags checked in the
            // tests are derived from it.
            cfg.version = v;
            list.push_back(std::make_unique<qvsim::SimRecorder>(a, cfg));
            list.back()->start();
        }
    }
    std::vector<qvsim::SimRecorder*> ptrs() {
        std::vector<qvsim::SimRecorder*> out;
        for (auto& r : list) out.push_back(r.get());
        return out;
    }
    // Held by pointer, so the addresses given out by ptrs() stay valid even if the vector moves
    // its elements.
    std::vector<std::unique_ptr<qvsim::SimRecorder>> list;
};

// Entries of a find output: the count, then the listed replies.
struct FindOutput {
    // Number of replies the library counted; it can be larger than replies.size() when the buffer
    // has no room for them all.
    int count = 0;
    std::vector<std::string> replies;
};
FindOutput parse_output(const char* out) {
    FindOutput f;
    auto parts = qvwire::split(out, ';');
    f.count = qvwire::to_int(parts[0]);
    // "2;a;b;" splits into "2", "a", "b" and an empty last part. The loop starts after the count
    // and stops before that empty part, giving a and b.
    for (size_t i = 1; i + 1 < parts.size(); ++i) f.replies.push_back(parts[i]);
    EXPECT_EQ(parts.back(), "") << out;  // every entry ends with ';'
    return f;
}

class CmdDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        const char* env = std::getenv("QV580_NET_INTERFACES");
        // A fatal failure in SetUp keeps the test body from running, so no broadcast goes out on
        // another interface.
        ASSERT_TRUE(env && std::string(env) == "lo") << "discovery tests run on loopback only";
        forget_found_recorders();
    }
    void TearDown() override { forget_found_recorders(); }
};

TEST_F(CmdDiscovery, FindsTwoRecordersAndTheirProtocolFlags) {
    Recorders recs({{"127.0.0.85", "1.2"}, {"127.0.0.86", "1.0"}});
    qvsim::SimDiscoveryResponder responder(recs.ptrs());
    devlink::trace_capture trace;
    char out[256];
    ASSERT_EQ(KbtFindQv580(out), 1u);
    FindOutput f = parse_output(out);
    EXPECT_EQ(f.count, 2);
    ASSERT_EQ(f.replies.size(), 2u);
    // The order in which the answers arrive is not fixed, so both lists are sorted before they are
    // compared.
    std::vector<std::string> expected = {qvsim::SimDiscoveryReplyText(*recs.list[0]),
                                         qvsim::SimDiscoveryReplyText(*recs.list[1])};
    std::sort(f.replies.begin(), f.replies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(f.replies, expected);
    // The flag is the part of the version after the dot: 1.2 gives 2 and 1.0 gives 0.
    EXPECT_EQ(protocol_flag_for("127.0.0.85"), 2);
    EXPECT_EQ(protocol_flag_for("127.0.0.86"), 0);
    EXPECT_EQ(responder.requests(), std::vector<std::string>{"QV580"});
    EXPECT_TRUE(trace.contains("KbtFindQv580()\n"));
    EXPECT_TRUE(trace.contains("searching for [100007F] [FF]\n"));  // lo, as stored

    // A link opened to a found address takes its flag: inquiries by slot number.
    QvHandle h = KbtOpenQv580("127.0.0.85", 2);
    ASSERT_NE(h, 0u);
    char inq[256];
    // Drops whatever opening the link sent, so the log holds just the inquiry.
    recs.list[0]->clearLog();
    ASSERT_EQ(KbtGetINQ(h, 2, "PN,TY,NCH", inq), 1);
    EXPECT_EQ(recs.list[0]->commands(0), std::vector<std::string>{"2INQ PN,TY,NCH"});
    KbtCloseQv580(h);
    h = KbtOpenQv580("127.0.0.86", 2);
    ASSERT_NE(h, 0u);
    recs.list[1]->clearLog();
    ASSERT_EQ(KbtGetINQ(h, 2, "PN,TY,NCH", inq), 1);
    // With flag 0 the same slot goes out as five digits with leading zeros, where flag 2 sent a
    // bare 2.
    EXPECT_EQ(recs.list[1]->commands(0), std::vector<std::string>{"00002INQ PN,TY,NCH"});
    KbtCloseQv580(h);
}

TEST_F(CmdDiscovery, FindsThreeRecordersOnceEach) {
    Recorders recs({{"127.0.0.87", "1.1"}, {"127.0.0.88", "3"}, {"127.0.0.89", "2.5"}});
    for (auto* r : recs.ptrs()) {
        qvsim::SimDiscoveryReplyOptions o;
        o.copies = 2;  // every answer arrives twice
        qvsim::SimSetDiscoveryReply(*r, o);
    }
    qvsim::SimDiscoveryResponder responder(recs.ptrs());
    char out[256];
    ASSERT_EQ(KbtFindQv580(out), 1u);
    FindOutput f = parse_output(out);
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.replies.size(), 3u);
    EXPECT_EQ(protocol_flag_for("127.0.0.87"), 1);
    // A version without a dot is used whole, so "3" gives 3, while 2.5 gives 5.
    EXPECT_EQ(protocol_flag_for("127.0.0.88"), 3);
    EXPECT_EQ(protocol_flag_for("127.0.0.89"), 5);
    // An address that was never found also reads as 0, so 0 does not tell an unknown recorder from
    // one with version 1.0.
    EXPECT_EQ(protocol_flag_for("127.0.0.90"), 0);

    // A later find overwrites the flag of an address it finds again.
    recs.list[0]->stop();
    {
        // The simulator shares its state with its own threads, so the version is changed under the
        // state's mutex. The block ends the lock before the next find needs an answer.
        std::lock_guard<std::mutex> g(recs.list[1]->state().mutex());
        recs.list[1]->state().config.version = "3.0";
    }
    ASSERT_EQ(KbtFindQv580(out), 1u);
    // Version 3.0 now gives 0, which replaces the 3 stored by the first find.
    EXPECT_EQ(protocol_flag_for("127.0.0.88"), 0);
    EXPECT_EQ(protocol_flag_for("127.0.0.87"), 1);  // not forgotten
}

TEST_F(CmdDiscovery, NoAnswerLeavesTheOutputAlone) {
    Recorders recs({std::pair<std::string, std::string>{"127.0.0.85", "1.1"}});
    qvsim::SimDiscoveryReplyOptions o;
    o.silent = true;
    qvsim::SimSetDiscoveryReply(*recs.list[0], o);
    qvsim::SimDiscoveryResponder responder(recs.ptrs());
    char out[256];
    std::strcpy(out, "untouched");
    EXPECT_EQ(KbtFindQv580(out), 0u);
    EXPECT_STREQ(out, "untouched");
    // One interface is searched, so one find sends one request.
    EXPECT_EQ(responder.requests().size(), 1u);

    // A reply that comes after the collection ended is not taken.
    o.silent = false;
    o.delayMs = 3500;
    qvsim::SimSetDiscoveryReply(*recs.list[0], o);
    EXPECT_EQ(KbtFindQv580(out), 0u);
    EXPECT_STREQ(out, "untouched");
}

TEST_F(CmdDiscovery, MalformedAndOversizedReplies) {
    Recorders recs({std::pair<std::string, std::string>{"127.0.0.86", "1.1"}});
    qvsim::SimDiscoveryOptions opts;
    opts.extraReplies = {"QV580,1.2,ONLY,FIVE,FIELDS", "QV580,x.y,S,M,255.0.0.0,0.0.0.0,127.0.0.99",
                         std::string(300, 'L')};
    qvsim::SimDiscoveryResponder responder(recs.ptrs(), opts);
    // Larger than the 256 bytes the library may fill, so that out[256], the first byte past them,
    // can serve as a marker.
    char out[300];
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(KbtFindQv580(out), 1u);
    EXPECT_LE(std::strlen(out), 255u);
    EXPECT_EQ(out[256], 'x');  // the library writes no more than 256 bytes
    FindOutput f = parse_output(out);
    // The recorder's own reply and the three extra ones. The 300-character reply is counted
    // although it cannot be listed whole.
    EXPECT_EQ(f.count, 4);
    // The short and the non-numeric replies are listed, but record nothing.
    EXPECT_NE(std::string(out).find("QV580,1.2,ONLY,FIVE,FIELDS;"), std::string::npos);
    EXPECT_EQ(protocol_flag_for("127.0.0.99"), 0);
    EXPECT_EQ(protocol_flag_for("127.0.0.86"), 1);
}

TEST_F(CmdDiscovery, ManyRecordersOverflowTheOutput) {
    Recorders recs({std::pair<std::string, std::string>{"127.0.0.87", "1.1"}});
    qvsim::SimDiscoveryOptions opts;
    // Each of these replies is 66 characters long and takes 67 with its ';', so four of them need
    // 268 bytes and already exceed the output. Reply i carries version 1.i and address 127.0.1.i,
    // which ties each expected flag to its own address.
    for (int i = 0; i < 7; ++i)
        opts.extraReplies.push_back("QV580,1." + std::to_string(i) + ",SERIAL000" + std::to_string(i) +
                                    ",00:00:5E:00:53:0" + std::to_string(i) + ",255.0.0.0,0.0.0.0,127.0.1." +
                                    std::to_string(i));
    qvsim::SimDiscoveryResponder responder(recs.ptrs(), opts);
    char out[256];
    ASSERT_EQ(KbtFindQv580(out), 1u);
    FindOutput f = parse_output(out);
    // The seven extra replies and the recorder's own; the count covers those that did not fit.
    EXPECT_EQ(f.count, 8);
    EXPECT_LT(f.replies.size(), 8u);
    // A whole reply has seven comma-separated fields, so one cut off before its last field would
    // split into fewer.
    for (const auto& r : f.replies) EXPECT_EQ(qvwire::split(r, ',').size(), 7u) << r;  // only whole replies
    // Every reply is recorded, listed or not.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(protocol_flag_for("127.0.1." + std::to_string(i)), i);
}

TEST_F(CmdDiscovery, ModelNameFromTheSettingsFile) {
    Recorders recs({std::pair<std::string, std::string>{"127.0.0.88", "1.1"}});
    qvsim::SimDiscoveryOptions opts;
    opts.matchModel = true;
    qvsim::SimDiscoveryResponder responder(recs.ptrs(), opts);

    char dir[] = "/tmp/qv580disc.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // With a null buffer getcwd allocates the string itself, hence the free below.
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir), 0);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the find reads it.
    std::ofstream(std::string(dir) + "/qv580dll.ini") << "[PRODUCT]\r\nNAME=OTHER\r\n";
    char out[256];
    std::strcpy(out, "untouched");
    uint32_t other = KbtFindQv580(out);
    // Removing the file between the two finds shows that the name is looked up at each call: the
    // second request falls back to QV580.
    std::filesystem::remove(std::string(dir) + "/qv580dll.ini");
    uint32_t standard = KbtFindQv580(out);
    // The working directory belongs to the whole process, so it is restored before later tests run
    // and before dir is deleted.
    ASSERT_EQ(chdir(old), 0);
    std::free(old);
    std::filesystem::remove_all(dir);

    EXPECT_EQ(other, 0u);  // the recorder answers only its own model name
    EXPECT_EQ(standard, 1u);
    EXPECT_EQ(responder.requests(), (std::vector<std::string>{"OTHER", "QV580"}));
}

}  // namespace
