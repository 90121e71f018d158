// One simulated recorder: a command listener on <address>:11111 and a data listener on
// <address>:11112, with its own threads. Start with start(), stop with stop() or the
// destructor (both join every thread and close every socket).
//
//   qvsim::SimRecorder rec("127.0.0.90");
//   rec.start();                                   // throws on bind failure
//   rec.faults().add(SimFault::On(SimFaultKind::ReplyNg, "RMT"));
//   ... rec.log(1) ... rec.armings() ...
#pragma once

#include "sim/SimCommandRegistry.h"
#include "sim/SimConfig.h"
#include "sim/SimFaults.h"
#include "sim/SimRemoteInput.h"
#include "sim/SimState.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvsim {

constexpr uint16_t kSimCommandPort = 11111;
constexpr uint16_t kSimDataPort = 11112;

// One command exchange on a link: the bytes received (without the framing NUL) and the
// bytes sent back (including every NUL actually sent).
struct SimLogEntry {
    int link = 0;
    std::chrono::steady_clock::time_point received;
    std::string command;
    std::string sent;
    bool complete = true;    // false: the connection ended before the NUL
    std::string fault;       // name of the fault that shaped the reply, if any
    uint64_t binaryBytes = 0;  // raw bytes sent before the text (file transfers)
};

// Counters of one arming (from the armed edge to the end of the stream).
struct SimArmingStats {
    int link = 0;                  // link that armed
    int frameWords = 0;            // words per frame
    int framesPerBlock = 0;
    int rateCode = 0;
    uint64_t frames = 0;           // frames sent in full
    uint64_t blocks = 0;           // data blocks sent (not counting the end block)
    uint64_t bytes = 0;            // data bytes sent (without length fields)
    bool endBlockSent = false;
    bool streamFailed = false;     // the data connection failed or was absent
    bool finished = false;         // the stream of this arming is over
};

class SimRecorder {
public:
    explicit SimRecorder(std::string address, SimRecorderConfig cfg = DefaultConfig());
    ~SimRecorder();
    SimRecorder(const SimRecorder&) = delete;
    SimRecorder& operator=(const SimRecorder&) = delete;

    static SimRecorderConfig DefaultConfig();

    void start();   // binds both ports; throws std::runtime_error on failure
    void stop();
    bool running() const { return m_running; }
    const std::string& address() const { return m_address; }

    // Shared state (lock state().mutex() to read or change it from a test).
    SimState& state() { return m_state; }
    SimFaultPlan& faults() { return m_faults; }
    // Run-time settings also held in the configuration.
    void setMaxLinks(int n);
    void setArmDelay(std::chrono::milliseconds d);
    void setPaced(bool paced);
    void setPattern(SimPattern p);
    void setCardSet(std::vector<SimSlot> slots);

    // Handler for a verb on this recorder only; takes precedence over everything else.
    void setHandler(std::string verb, SimHandler h);

    // Remote inputs, honoured only while online control is on ("SOL 0"). Under online
    // control the recorder stays idle until an input arms it: ARM arms it (state 1),
    // START records (state 2; arming first when idle), STOP ends the recording (back to
    // state 1, still streaming), DISARM disarms it (state 0, the stream ends with its end
    // block). False when the input has no effect in the current state. The same inputs
    // arrive by the simulator-only command "SIMREMOTE ARM|START|STOP|DISARM" on the
    // command port ("OK" when it took effect, "NG" otherwise).
    bool remoteInput(SimRemoteInput input);
    bool remote_arm() { return remoteInput(SimRemoteInput::Arm); }
    bool remote_start() { return remoteInput(SimRemoteInput::Start); }
    bool remote_stop() { return remoteInput(SimRemoteInput::Stop); }
    bool remote_disarm() { return remoteInput(SimRemoteInput::Disarm); }

    // Observation
    std::vector<SimLogEntry> log() const;              // all links, in order
    std::vector<SimLogEntry> log(int link) const;      // one link
    std::vector<std::string> commands(int link = 0) const;  // command texts (0: all links)
    void clearLog();
    std::vector<SimArmingStats> armings() const;
    uint32_t statusWord() const;
    int linkCount() const;          // command links open now
    int totalLinks() const;         // command links accepted so far (ids 1..n)
    int dataConnections() const;    // data connections accepted so far
    bool isPaired(int link) const;
    bool dataPortListening() const;  // false: a connect to the data port is refused
    // Waits (bounded) until pred() holds, re-checking on every change of the recorder.
    bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const;

    // Internal: implementation types shared by the recorder's source files.
    struct Impl;

private:
    std::string m_address;
    SimState m_state;
    SimFaultPlan m_faults;
    std::atomic<bool> m_running{false};
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qvsim
