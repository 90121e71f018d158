// UDP discovery responder (serial: it binds 0.0.0.0:23284).
#include "sim/SimCardSets.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimDiscovery.h"
#include "sim/SimRecorder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace qvsim;
using namespace std::chrono;

namespace {

// One received datagram. The text stops at the first NUL while bytes keeps the full size, so a
// test can tell whether a terminator was sent: 300 characters plus NUL give 301.
struct Reply {
    std::string text;  // up to the NUL
    size_t bytes = 0;  // datagram size
    milliseconds after{0};
};

// Broadcasts the model name on loopback and collects replies until `quiet` passes without one.
std::vector<Reply> Find(const std::string& model, milliseconds quiet = 400ms) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Linux refuses a send to a broadcast address with EACCES unless SO_BROADCAST is set, and the
    // sendto below would then fail.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(23284);
    ::inet_pton(AF_INET, "127.255.255.255", &to.sin_addr);
    // The request ends with a NUL, so "QV580" goes out as 6 bytes. Appending the literal "\0"
    // would add nothing.
    std::string req = model + std::string(1, '\0');
    auto t0 = steady_clock::now();
    std::vector<Reply> out;
    if (::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        ::close(fd);
        // ADD_FAILURE lets a function with a return value report and go on; the caller then gets
        // an empty list.
        ADD_FAILURE() << "broadcast refused";
        return out;
    }
    // Larger than any UDP payload, so recv never cuts a reply and bytes is its true size.
    char buf[70000];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The wait starts afresh after each reply, so quiet must exceed the longest gap between
        // replies, not their total time.
        if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
        ssize_t k = ::recv(fd, buf, sizeof buf, 0);
        if (k < 0) break;
        Reply r;
        r.bytes = static_cast<size_t>(k);
        r.text.assign(buf, strnlen(buf, static_cast<size_t>(k)));
        r.after = duration_cast<milliseconds>(steady_clock::now() - t0);
        out.push_back(r);
    }
    ::close(fd);
    return out;
}

std::vector<std::string> Texts(const std::vector<Reply>& r) {
    std::vector<std::string> t;
    for (auto& x : r) t.push_back(x.text);
    return t;
}

}  // namespace

TEST(SimExtDiscovery, OneReplyOfSevenFieldsPerRecorder) {
    auto cfg = SimRecorder::DefaultConfig();
    SimRecorder a("127.0.0.140", cfg);
    cfg.version = "1.0";  // old protocol
    SimRecorder b("127.0.0.141", cfg);
    cfg.version = "2.3";
    SimRecorder c("127.0.0.142", cfg);
    a.start();
    b.start();
    c.start();
    // The responder gets pointers to the recorders. Declared last, it is destroyed first, while
    // they still exist.
    SimDiscoveryResponder disc({&a, &b, &c});
    auto r = Find("QV580");
    ASSERT_EQ(r.size(), 3u);
    // The order is that of the responder's list. The last address byte returns in the name and, in
    // hex, in the fourth field: 140 gives QV140 and 8C.
    EXPECT_EQ(Texts(r), (std::vector<std::string>{
                            "QV580,1.1,QV140,00:00:5E:00:53:8C,255.0.0.0,0.0.0.0,127.0.0.140",
                            "QV580,1.0,QV141,00:00:5E:00:53:8D,255.0.0.0,0.0.0.0,127.0.0.141",
                            "QV580,2.3,QV142,00:00:5E:00:53:8E,255.0.0.0,0.0.0.0,127.0.0.142"}));
    for (auto& x : r) {
        EXPECT_EQ(x.bytes, x.text.size() + 1);
        EXPECT_LE(x.bytes, 256u);
        EXPECT_EQ(std::count(x.text.begin(), x.text.end(), ','), 6);
    }
    EXPECT_EQ(disc.requests(), std::vector<std::string>{"QV580"});
    // Any model word is answered unless the responder matches it.
    EXPECT_EQ(Find("OTHER").size(), 3u);
    // Two searches with three replies each.
    EXPECT_EQ(disc.repliesSent(), 6);
}

TEST(SimExtDiscovery, FaultsOfDiscovery) {
    auto cfg = SimRecorder::DefaultConfig();
    SimRecorder a("127.0.0.143", cfg);
    SimRecorder b("127.0.0.144", cfg);
    cfg.model = "QV999";
    SimRecorder c("127.0.0.145", cfg);
    SimDiscoveryOptions opt;
    opt.matchModel = true;
    opt.extraReplies = {std::string(300, 'L'), "QV580,x.y,1,2,3,4,127.0.0.146", "QV580,1.1,short"};
    SimDiscoveryResponder disc({&a, &b, &c}, opt);

    SimDiscoveryReplyOptions slow;
    slow.delayMs = 300;
    slow.copies = 2;
    SimSetDiscoveryReply(a, slow);
    SimDiscoveryReplyOptions silent;
    silent.silent = true;
    SimSetDiscoveryReply(b, silent);

    // The 500 ms wait outlasts the 300 ms delay; a shorter one could end before the delayed copies
    // arrive. Recorder b is silent and c has another model, so neither adds a reply.
    auto r = Find("QV580", 500ms);
    ASSERT_EQ(r.size(), 5u);  // three extra texts, then two copies of the delayed one
    EXPECT_EQ(r[0].text, std::string(300, 'L'));
    EXPECT_EQ(r[0].bytes, 301u);
    EXPECT_EQ(r[1].text, "QV580,x.y,1,2,3,4,127.0.0.146");
    EXPECT_EQ(r[2].text, "QV580,1.1,short");
    EXPECT_EQ(r[3].text, r[4].text);
    EXPECT_EQ(r[3].text, SimDiscoveryReplyText(a));
    EXPECT_GE(r[3].after, 300ms);
    // Only the recorder of that model answers its name (besides the extra texts).
    auto q = Texts(Find("QV999"));
    // One answer from c plus the three extra texts, which are sent for this model too. Undelayed,
    // c comes before them, whereas a came after.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q.front(), "QV999,1.1,QV145,00:00:5E:00:53:91,255.0.0.0,0.0.0.0,127.0.0.145");

    SimDiscoveryReplyOptions raw;
    raw.replyText = "QV580,1.1,only,five,fields";
    SimSetDiscoveryReply(b, raw);
    // Reply options stay with the recorder, not the responder, so a must be set back to the
    // defaults before the next responder uses it.
    SimSetDiscoveryReply(a, {});
    // Frees the port, which the next responder needs.
    disc.stop();
    SimDiscoveryResponder plain({&a, &b});
    EXPECT_EQ(Texts(Find("QV580")), (std::vector<std::string>{SimDiscoveryReplyText(a), "QV580,1.1,only,five,fields"}));
}

TEST(SimExtDiscovery, StartedAsAService) {
    SimRecorder a("127.0.0.147", SimRecorder::DefaultConfig());
    auto names = SimCommandRegistry::Global().serviceNames();
    ASSERT_NE(std::find(names.begin(), names.end(), "discovery"), names.end());
    auto svc = SimCommandRegistry::Global().startService("discovery", {&a});
    ASSERT_TRUE(svc);
    EXPECT_EQ(Texts(Find("QV580")), std::vector<std::string>{SimDiscoveryReplyText(a)});
}
