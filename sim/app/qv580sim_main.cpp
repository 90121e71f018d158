// qv580sim: simulated QV580 recorders on consecutive loopback addresses, in the foreground
// until SIGINT or SIGTERM.
#include "sim/SimCardConfig.h"
#include "sim/SimCardSets.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimConfigFile.h"
#include "sim/SimRecorder.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

void Usage(FILE* f) {
    std::fprintf(f,
                 "usage: qv580sim [--count N] [--first ADDR] [--config FILE] [--faults FILE]\n"
                 "                [--unpaced] [--udp | --no-udp]\n"
                 "  --count N      number of recorders (default 1)\n"
                 "  --first ADDR   address of the first recorder (default 127.0.0.2); the others\n"
                 "                 take the following addresses\n"
                 "  --config FILE  card sets and settings (JSON)\n"
                 "  --faults FILE  fault plan (JSON)\n"
                 "  --unpaced      stream blocks as fast as the client reads them\n"
                 "  --udp/--no-udp discovery responder on UDP 23284 (default on)\n"
                 "Under online control (\"SOL 0\") a recorder waits, idle, for its remote inputs:\n"
                 "send \"SIMREMOTE ARM|START|STOP|DISARM\" to its command port (11111).\n");
}

// from_chars stops at the first character it can't use, so the check for the terminating NUL is
// what rejects "5x". An empty string fails with an error code. A value such as 300 is written to
// out before the range check fails, so out is meaningful only when this returns true.
bool ParseCount(const char* s, int& out) {
    auto r = std::from_chars(s, s + std::strlen(s), out);
    return r.ec == std::errc() && *r.ptr == '\0' && out >= 1 && out <= 254;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 1;
    std::string first = "127.0.0.2";
    std::string configFile, faultsFile;
    bool unpaced = false;
    bool udp = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option. It captures i by reference and advances it,
        // so the loop doesn't read the value as an option of its own. When nothing follows, the
        // process exits at once with code 2.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qv580sim: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--count") {
            if (!ParseCount(value("--count"), count)) {
                std::fprintf(stderr, "qv580sim: --count wants a number from 1 to 254\n");
                return 2;
            }
        } else if (a == "--first") {
            first = value("--first");
        } else if (a == "--config") {
            configFile = value("--config");
        } else if (a == "--faults") {
            faultsFile = value("--faults");
        } else if (a == "--unpaced") {
            unpaced = true;
        } else if (a == "--udp") {
            udp = true;
        } else if (a == "--no-udp") {
            udp = false;
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "qv580sim: unknown option %s\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    in_addr base{};
    // inet_pton takes dotted-decimal text only, so a host name such as "localhost" ends here.
    if (inet_pton(AF_INET, first.c_str(), &base) != 1) {
        std::fprintf(stderr, "qv580sim: not an IPv4 address: %s\n", first.c_str());
        return 2;
    }
    if ((ntohl(base.s_addr) & 0xFF) + static_cast<uint32_t>(count) - 1 > 254) {
        std::fprintf(stderr, "qv580sim: %d recorders from %s run past .254\n", count, first.c_str());
        return 2;
    }

    std::string err;
    qvsim::SimJson config;
    if (!configFile.empty()) {
        std::string text;
        if (!qvsim::SimReadTextFile(configFile, text, err) || !qvsim::SimJson::Parse(text, config, err)) {
            std::fprintf(stderr, "qv580sim: %s: %s\n", configFile.c_str(), err.c_str());
            return 2;
        }
    }
    std::vector<qvsim::SimProgramFault> faults;
    if (config.isObject() && !qvsim::SimParseFaults(config, faults, err)) {
        std::fprintf(stderr, "qv580sim: %s: %s\n", configFile.c_str(), err.c_str());
        return 2;
    }
    if (!faultsFile.empty()) {
        std::string text;
        qvsim::SimJson doc;
        if (!qvsim::SimReadTextFile(faultsFile, text, err) || !qvsim::SimJson::Parse(text, doc, err) ||
            !qvsim::SimParseFaults(doc, faults, err)) {
            std::fprintf(stderr, "qv580sim: %s: %s\n", faultsFile.c_str(), err.c_str());
            return 2;
        }
    }

    // Signals go to sigwait below; every recorder thread inherits the blocked mask.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    // Must come before the first start(), since a thread takes its signal mask from the thread
    // that creates it. A recorder thread with these signals unblocked could receive one and end
    // the process by the default action. A Ctrl+C during startup stays pending until sigwait picks
    // it up.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    std::vector<std::unique_ptr<qvsim::SimRecorder>> recs;
    for (int i = 0; i < count; ++i) {
        in_addr a{};
        // The addition needs host byte order; on the network-order value it would change the wrong
        // octet on a little-endian machine.
        a.s_addr = htonl(ntohl(base.s_addr) + static_cast<uint32_t>(i));
        char addr[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, addr, sizeof addr);
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        // Set before the configuration is applied, so it acts as this program's default.
        cfg.pattern = qvsim::SimPattern::Signals;
        if (config.isObject() && !qvsim::SimApplyConfig(config, i, cfg, err)) {
            std::fprintf(stderr, "qv580sim: %s: %s\n", configFile.c_str(), err.c_str());
            return 2;
        }
        // Applied after the configuration, so the command-line flag has the last word.
        if (unpaced) cfg.paced = false;
        qvsim::SimCardPreload card;
        if (!qvsim::SimParseCardConfig(config, i, card, err)) {
            std::fprintf(stderr, "qv580sim: %s: %s\n", configFile.c_str(), err.c_str());
            return 2;
        }
        auto r = std::make_unique<qvsim::SimRecorder>(addr, cfg);
        for (const auto& f : faults)
            if (f.recorder < 0 || f.recorder == i) r->faults().add(f.fault);
        // The card is filled before start(), so the first client to connect already finds its
        // contents.
        if (!card.empty() && !qvsim::SimApplyCardPreload(qvsim::SimCardStoreOf(*r), card, err)) {
            std::fprintf(stderr, "qv580sim: %s: %s\n", configFile.c_str(), err.c_str());
            return 2;
        }
        // Failure to listen exits with 1, while bad arguments or files exit with 2. Recorders
        // already started are stopped by their destructors as recs goes out of scope.
        try {
            r->start();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qv580sim: cannot listen on %s: %s\n", addr, e.what());
            return 1;
        }
        std::printf("recorder %d: commands %s:%u, data %s:%u\n", i + 1, addr,
                    unsigned(qvsim::kSimCommandPort), addr, unsigned(qvsim::kSimDataPort));
        for (const auto& line : qvsim::SimDescribeCardSet(cfg.slots)) std::printf("  %s\n", line.c_str());
        for (const auto& path : qvsim::SimCardStoreOf(*r).paths())
            std::printf("  card: %s\n", path.c_str());
        recs.push_back(std::move(r));
    }

    // Declared after recs, so that on any exit from here it is destroyed first, while the
    // recorders it was given still exist.
    std::unique_ptr<qvsim::SimService> discovery;
    if (udp) {
        std::vector<qvsim::SimRecorder*> list;
        // These plain pointers stay valid because recs owns each recorder on the heap and is not
        // changed again.
        for (auto& r : recs) list.push_back(r.get());
        // A failure here is reported but not fatal: discovery stays null and the recorders run on
        // without the responder.
        try {
            discovery = qvsim::SimCommandRegistry::Global().startService("discovery", list);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qv580sim: discovery responder: %s\n", e.what());
        }
        if (discovery)
            std::printf("discovery: UDP 0.0.0.0:23284\n");
        else
            std::printf("discovery: not available\n");
    }
    std::printf("remote inputs: SIMREMOTE ARM|START|STOP|DISARM on a recorder's command port\n");
    std::printf("running; Ctrl+C stops\n");
    // Output to a pipe or file is buffered, so without the flush a script waiting for these lines
    // could see nothing until the program ends.
    std::fflush(stdout);

    int sig = 0;
    // Blocks until one of the signals arrives and consumes it, so the shutdown below runs as
    // ordinary code, outside any signal handler.
    sigwait(&sigs, &sig);
    std::printf("stopping\n");
    // The discovery service goes first because it was handed pointers to the recorders that are
    // stopped next.
    discovery.reset();
    for (auto& r : recs) r->stop();
    return 0;
}
