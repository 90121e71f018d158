// The command channel after a reply time-out, against scripted peers (127.0.0.233 - 234): a
// reply that comes late is never taken for the reply of a later command.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "devlink/qv580ctrl.h"
#include "devlink/trace.h"
#include "tests/devlink/scripted_peer.h"
#include "tests/devlink/sim_fixture.h"

using testpeer::fake_recorder;

namespace {

const std::vector<std::string> kFollowing = {"GSI 1", "GSI 2", "SCI 0000,0000 1,10V", "GST", "GCF"};

} // namespace

TEST(LinkStep, LateReplyWithoutAStreamReopensTheCommandConnection)
{
    // The peer answers "GSI 0" after 1.5 s (the link waits 1 s per byte), the rest at once.
    std::atomic<bool> slow{true};
    fake_recorder peer("127.0.0.233", [&](const std::string& c) {
        if (c == "GSI 0" && slow.exchange(false))
            testpeer::sleep_ms(1500);
        return fake_recorder::nul("R:" + c);
    });
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.233", 1));
    devlink::trace_capture cap;
    EXPECT_EQ(link.command_base_qv580("GSI 0"), "");
    EXPECT_TRUE(cap.contains("command connection to [127.0.0.233] closed after a reply time-out.\n"));
    for (const std::string& c : kFollowing)
        EXPECT_EQ(link.command_base_qv580(c), "R:" + c);
    EXPECT_TRUE(cap.contains("command connection to [127.0.0.233] reopened after a reply time-out.\n"));
    EXPECT_EQ(cap.count("reopened after a reply time-out"), 1u);
    EXPECT_EQ(peer.command_connections(), 2);
    // Every command reached the peer once, whole.
    std::vector<std::string> all{"GSI 0"};
    all.insert(all.end(), kFollowing.begin(), kFollowing.end());
    EXPECT_EQ(peer.commands(), all);
}

TEST(LinkStep, LateReplyWhileStreamingIsAwaitedAndDropped)
{
    // The data connection carries counter words in blocks of 512 bytes until the test stops
    // it; then the end block.
    std::atomic<bool> slow{true};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    fake_recorder peer(
        "127.0.0.234",
        [&](const std::string& c) {
            if (c == "GDI")
                return fake_recorder::nul("1,256,9");
            if (c == "GSI 0" && slow.exchange(false))
                testpeer::sleep_ms(1500);
            return fake_recorder::nul("R:" + c);
        },
        [&](int& fd) {
            std::vector<uint16_t> block(256);
            uint16_t w = 0;
            while (!stop.load()) {
                for (auto& x : block)
                    x = w++;
                if (!testpeer::send_u32le(fd, 512) || !testpeer::send_all(fd, block.data(), 512))
                    return;
                sent += 512;
                testpeer::sleep_ms(5);
            }
            testpeer::send_u32le(fd, 0);
            char b[64];
            while (::recv(fd, b, sizeof b, 0) > 0) {
            }
        });
    qv580ctrldll link;
    ASSERT_TRUE(link.open_qv580("127.0.0.234", 1));
    link.set_ring_size(4u << 20);
    link.set_status(1);  // the armed edge: "GDI", then the stream
    ASSERT_TRUE(link.stream_running());

    devlink::trace_capture cap;
    EXPECT_EQ(link.command_base_qv580("GSI 0"), "");
    EXPECT_FALSE(cap.contains("closed after a reply time-out"));
    for (const std::string& c : kFollowing)
        EXPECT_EQ(link.command_base_qv580(c), "R:" + c);
    EXPECT_TRUE(cap.contains("command_base_qv580() late reply [R:GSI 0] discarded before [GSI 1]\n"));
    EXPECT_EQ(peer.command_connections(), 1);  // a new connection could end the stream
    EXPECT_TRUE(link.stream_running());

    stop = true;
    ASSERT_TRUE(link.wait_stream_end(10000));
    int code = -1;
    link.last_acquire_end(&code);
    EXPECT_EQ(code, 0);
    simtest::counter_check check;
    std::vector<char> buf(1 << 16);
    for (int n; (n = link.read_real_data(buf.data(), static_cast<int>(buf.size()))) > 0;)
        check.feed(buf.data(), static_cast<size_t>(n));
    EXPECT_EQ(check.bytes, sent.load());
    EXPECT_EQ(check.jumps, 0u);
    EXPECT_EQ(link.real_data_lost(), 0u);
}
