// Internal tunables of the balance waits. Not exported: tests that link the internal core
// shorten them; the shared library keeps the defaults.
#pragma once

namespace devlink {

struct command_tunables {
    int balance_wait_ms = 120000;  // longest wait for the end of a balance
    int balance_poll_ms = 100;     // interval of the balance progress polls
};

command_tunables get_command_tunables();
void set_command_tunables(const command_tunables& t);

// Sets the tunables for a scope and restores the previous ones afterwards.
class scoped_command_tunables {
public:
    explicit scoped_command_tunables(const command_tunables& t) : saved(get_command_tunables()) {
        set_command_tunables(t);
    }
    ~scoped_command_tunables() { set_command_tunables(saved); }
    scoped_command_tunables(const scoped_command_tunables&) = delete;
    scoped_command_tunables& operator=(const scoped_command_tunables&) = delete;

private:
    command_tunables saved;
};

}  // namespace devlink
