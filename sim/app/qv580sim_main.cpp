// qv580sim: runs simulated recorders in the foreground until SIGINT or SIGTERM.
#include "sim/SimRecorder.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    int count = 1;
    std::string first = "127.0.0.2";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--count" && i + 1 < argc) count = std::atoi(argv[++i]);
        else if (a == "--first" && i + 1 < argc) first = argv[++i];
    }
    in_addr base{};
    if (inet_pton(AF_INET, first.c_str(), &base) != 1) {
        std::fprintf(stderr, "qv580sim: bad address %s\n", first.c_str());
        return 2;
    }
    std::vector<std::unique_ptr<qvsim::SimRecorder>> recs;
    for (int i = 0; i < count; ++i) {
        in_addr a{};
        a.s_addr = htonl(ntohl(base.s_addr) + static_cast<uint32_t>(i));
        char buf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, buf, sizeof buf);
        auto r = std::make_unique<qvsim::SimRecorder>(buf);
        r->start();
        std::printf("recorder %d: commands %s:11111, data %s:11112\n", i + 1, buf, buf);
        recs.push_back(std::move(r));
    }
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) pause();
    return 0;
}
