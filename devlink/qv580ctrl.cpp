/*
 * Opens and closes the two connections to one recorder and runs text commands over the command
 * connection, one at a time under lock. A text formatted by command_qv580 goes to
 * command_base_qv580, which puts the send and the read between begin_exchange_locked and
 * end_exchange_locked. When a reply times out, the end step marks the channel out of step and the
 * next begin step repairs it before anything is sent. Status reads take the same path and hand
 * their word to the virtual set_status. Closing first wakes the waiting threads, then takes the
 * locks they held.
 */
#include "devlink/qv580ctrl.h"

#include <cstdarg>
#include <cstring>

#include "devlink/c_locale.h"
#include "devlink/mbcs.h"
#include "devlink/status_word.h"
#include "devlink/trace.h"
#include "devlink/tunables.h"

qv580ctrl::qv580ctrl() = default;

qv580ctrl::~qv580ctrl()
{
    // Destroying a std::thread that is still joinable terminates the program, so the acquisition
    // thread has to be joined before the members go.
    close_qv580();
}

std::string qv580ctrl::get_address() const
{
    // The address has its own mutex because it is also read while lock is held, as in
    // reconnect_command_locked; taking the non-recursive lock there again would deadlock.
    std::lock_guard<std::mutex> g(address_lock);
    return address;
}

void qv580ctrl::set_address(const std::string& a)
{
    std::lock_guard<std::mutex> g(address_lock);
    address = a;
}

int qv580ctrl::reply_timeout() const
{
    // This waits for a command exchange in progress, which holds the same mutex until its reply
    // came or timed out.
    std::lock_guard<std::mutex> g(lock);
    return reply_timeout_s;
}

int qv580ctrl::data_timeout() const
{
    return data_timeout_s.load();
}

bool qv580ctrl::previous_armed() const
{
    std::lock_guard<std::mutex> g(edge_lock);
    return prev_armed;
}

data_geometry qv580ctrl::geometry() const
{
    std::lock_guard<std::mutex> g(edge_lock);
    return geom;
}

bool qv580ctrl::open_qv580(const std::string& addr, int timeout_s)
{
    close_qv580();
    // close_qv580() has just set this flag; left set, it would make reconnect_command_locked()
    // refuse every later repair.
    closing.store(false);

    devlink::trace("connecting to [%s]\n", addr.c_str());
    const devlink::tunables t = devlink::get_tunables();

    auto cmd = std::make_unique<clientsock>(command_port, addr);
    cmd->ready_for_server();
    // Zero and negative values both select the default; 3 stays 3 seconds per byte.
    const int per_byte = timeout_s > 0 ? timeout_s : t.default_reply_timeout_s;
    cmd->set_timeout(per_byte);

    auto dat = std::make_unique<clientsock>(data_port, addr);
    dat->ready_for_server();
    dat->set_timeout(20);

    cmd->set_connect_timeout(t.connect_timeout_s);
    dat->set_connect_timeout(t.connect_timeout_s);

    // Both connections are still locals here, so a failure leaves the members as close_qv580()
    // left them. The data port is tried only once the command port has connected.
    if (!cmd->connect_server() || !dat->connect_server()) {
        // Both connections are closed as they go out of scope.
        devlink::trace("open_qv580() failed.\n");
        return false;
    }
    devlink::trace("connected to [%s]\n", addr.c_str());
    {
        // The three locks make the new pair and its reset flags appear as one step. Clearing
        // out_of_step keeps the first exchange from waiting for a late reply that belonged to the
        // previous connection.
        std::lock_guard<std::mutex> e(edge_lock);
        std::lock_guard<std::mutex> g(lock);
        std::lock_guard<std::mutex> c(conn_lock);
        command = std::move(cmd);
        data = std::move(dat);
        reply_timeout_s = per_byte;
        out_of_step = false;
        prev_armed = false;
        data_broken.store(false);
    }
    // Set last, because is_connected() goes by the address alone and must not report a link whose
    // connections are not in place.
    set_address(addr);
    return true;
}

void qv580ctrl::close_qv580()
{
    // Must come before the shutdown below: a reconnect running meanwhile either installs its
    // connection before conn_lock is taken here, and it is shut down too, or sees the flag and
    // drops it.
    closing.store(true);
    set_address(std::string());
    // Wake every thread that waits on either connection: a command exchange in flight and
    // the acquisition thread fail at once instead of waiting out their time-outs.
    {
        std::lock_guard<std::mutex> c(conn_lock);
        if (command)
            command->shutdown_both();
        if (data)
            data->shutdown_both();
    }
    // The thread is joined before the connections are freed, so it cannot be left reading from a
    // destroyed one. lock comes after edge_lock, as the lock order demands.
    std::lock_guard<std::mutex> e(edge_lock);
    join_stream_locked(0);
    prev_armed = false;
    std::lock_guard<std::mutex> g(lock);
    std::lock_guard<std::mutex> c(conn_lock);
    command.reset();
    data.reset();
}

void qv580ctrl::drain_stale_locked(const std::string& cmd)
{
    if (!command)
        return;
    long stale = command->discard_pending();
    if (stale > 0)
        devlink::trace("command_base_qv580() discarded %ld stale bytes before [%s]\n", stale, cmd.c_str());
}

void qv580ctrl::close_command_locked()
{
    if (!command)
        return;
    {
        // conn_lock keeps close_qv580() from calling shutdown_both() on a connection that is being
        // destroyed at that moment.
        std::lock_guard<std::mutex> c(conn_lock);
        command.reset();
    }
    // The recorder may end the data connection together with the command connection: the
    // next arming opens it again.
    data_broken.store(true);
}

bool qv580ctrl::reconnect_command_locked()
{
    const std::string addr = get_address();
    if (addr.empty() || closing.load())
        return false;
    close_command_locked();
    auto cmd = std::make_unique<clientsock>(command_port, addr);
    cmd->ready_for_server();
    cmd->set_timeout(reply_timeout_s);
    cmd->set_connect_timeout(devlink::get_tunables().connect_timeout_s);
    // On failure command stays null and the caller leaves out_of_step set, so the next exchange
    // tries to connect again.
    if (!cmd->connect_server()) {
        devlink::trace("command connection to [%s] could not be reopened.\n", addr.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> c(conn_lock);
        if (closing.load())
            return false;
        command = std::move(cmd);
    }
    devlink::trace("command connection to [%s] reopened after a reply time-out.\n", addr.c_str());
    return true;
}

void qv580ctrl::discard_late_reply_locked(const std::string& cmd)
{
    // Called only to clear an earlier time-out, so that the test below speaks of this read alone.
    command->take_timed_out();
    std::string late = command->get_string();
    if (late.size() >= 1023)
        command->skip_to_nul();
    // Only an empty text together with a time-out counts as no reply. This adds to the count of
    // the exchange that timed out first: one command that is never answered during a stream counts
    // 2.
    if (late.empty() && command->take_timed_out()) {
        timed_out_replies.fetch_add(1, std::memory_order_acq_rel);
        devlink::trace("command_base_qv580() no late reply before [%s]\n", cmd.c_str());
    }
    else
        devlink::trace("command_base_qv580() late reply [%s] discarded before [%s]\n", late.c_str(), cmd.c_str());
}

clientsock* qv580ctrl::begin_exchange_locked(const std::string& cmd)
{
    if (out_of_step) {
        if (command && stream_running())
            discard_late_reply_locked(cmd);
        else if (!reconnect_command_locked())
            return nullptr;
        // Reached only after a repair; the failed reconnect above returns with the flag still set.
        out_of_step = false;
    }
    if (!command)
        return nullptr;
    // Bytes left from an earlier exchange would otherwise be read as the answer to this command.
    drain_stale_locked(cmd);
    command->take_timed_out();
    // The plain pointer is good only while the caller holds lock, since the connection is replaced
    // and freed under it.
    return command.get();
}

void qv580ctrl::end_exchange_locked()
{
    if (!command || !command->take_timed_out())
        return;
    timed_out_replies.fetch_add(1, std::memory_order_acq_rel);
    out_of_step = true;
    if (!stream_running()) {
        close_command_locked();
        devlink::trace("command connection to [%s] closed after a reply time-out.\n", get_address().c_str());
    }
}

std::string qv580ctrl::command_base_qv580(const std::string& cmd)
{
    bool cut = false;
    return command_base_qv580(cmd, cut);
}

std::string qv580ctrl::command_base_qv580(const std::string& cmd, bool& cut)
{
    // Set before the early return below, so that the caller finds a defined value on failure too.
    cut = false;
    std::lock_guard<std::mutex> g(lock);
    clientsock* const c = begin_exchange_locked(cmd);
    if (!c)
        return std::string();
    c->put_string(cmd);
    std::string reply = c->get_string();
    if (reply.size() >= 1023) {
        // Keep the channel in step: the rest of an over-long reply is read and dropped, and
        // the cut never leaves half a double-byte character.
        long skipped = 0;
        // A reply of exactly 1023 bytes also comes here: its NUL is found with nothing skipped and
        // cut stays false. Any skipped byte, or a missing NUL, makes it true.
        const bool ended = c->skip_to_nul(skipped);
        if (!ended)
            devlink::trace("command_base_qv580() end of over-long reply to [%s] not found\n", cmd.c_str());
        cut = !ended || skipped > 0;
        reply.resize(qvmbcs::whole_length(reply));
    }
    end_exchange_locked();
    devlink::trace("command_base_qv580() [%s] [%s]\n", cmd.c_str(), reply.c_str());
    return reply;
}

std::string qv580ctrl::command_qv580(const char* format, ...)
{
    // Room for 1022 characters, the NUL and one byte more. A text of 1022 is sent, one of 1023 is
    // refused whole rather than sent shortened.
    char text[max_command_length + 2];
    va_list ap;
    va_start(ap, format);
    int n = devlink::format_c_locale(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) > max_command_length) {
        devlink::trace("command_qv580() command of %d characters refused.\n", n);
        return std::string();
    }
    return command_base_qv580(std::string(text, static_cast<size_t>(n)));
}

std::optional<uint32_t> qv580ctrl::read_status()
{
    // A word read before another thread's newer one must not reach the edge step after it:
    // it would make a falling and a second rising edge out of one arming.
    std::lock_guard<std::mutex> g(status_lock);
    std::string reply = command_base_qv580("GST");
    // Returning here leaves the stored word and the armed-edge state as they were, so a lost reply
    // does not look like a change of state.
    if (reply.empty())
        return std::nullopt;
    uint32_t word = devlink::parse_status_word(reply);
    status.store(word, std::memory_order_release);
    // Runs with status_lock held: an override that called read_status() or get_status() would
    // deadlock on it.
    set_status(word);
    return word;
}

uint32_t qv580ctrl::get_status()
{
    std::optional<uint32_t> w = read_status();
    // 0x8001 has bit 0 set, the bit the arming functions test for armed. Callers that must tell
    // silence from a state use read_status() instead.
    return w ? *w : no_reply_status;
}

void qv580ctrl::put_real_data(const char*, int) {}
void qv580ctrl::set_status(uint32_t) {}
void qv580ctrl::on_acquire_end(const std::string&, int) {}
void qv580ctrl::reset_real_buffer() {}
bool qv580ctrl::accept_block(uint32_t) { return true; }
