// Internal tunables of the device library (time-outs and wait bounds). Not exported: tests
// that link the internal core shorten them; the shared library keeps the defaults.
#pragma once

namespace devlink {

struct tunables {
    int arm_wait_ms = 30000;     // KbtGotoArmed: longest wait for the armed bit
    int arm_poll_ms = 100;       // KbtGotoArmed: status poll interval
    int data_timeout_s = 0;      // data connection receive time-out; 0: from the block geometry
    int join_wait_ms = 5000;     // a new arming waits this long for the previous stream to end
    int connect_timeout_s = 1;   // connect time-out of both connections
    int default_reply_timeout_s = 5;  // per-byte reply time-out when the open passes 0
};

tunables get_tunables();
void set_tunables(const tunables& t);

// Sets tunables for a scope and restores the previous ones afterwards.
class scoped_tunables {
public:
    explicit scoped_tunables(const tunables& t) : saved(get_tunables()) { set_tunables(t); }
    ~scoped_tunables() { set_tunables(saved); }
    scoped_tunables(const scoped_tunables&) = delete;
    scoped_tunables& operator=(const scoped_tunables&) = delete;

private:
    tunables saved;
};

} // namespace devlink
