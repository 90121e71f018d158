#include "devlink/qv580ctrl.h"

#include <cstdarg>
#include <cstring>

#include "devlink/c_locale.h"
#include "devlink/status_word.h"
#include "devlink/trace.h"
#include "devlink/tunables.h"

qv580ctrl::qv580ctrl() = default;

qv580ctrl::~qv580ctrl()
{
    close_qv580();
}

std::string qv580ctrl::get_address() const
{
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
    closing.store(false);

    devlink::trace("connecting to [%s]\n", addr.c_str());
    const devlink::tunables t = devlink::get_tunables();

    auto cmd = std::make_unique<clientsock>(command_port, addr);
    cmd->ready_for_server();
    const int per_byte = timeout_s > 0 ? timeout_s : t.default_reply_timeout_s;
    cmd->set_timeout(per_byte);

    auto dat = std::make_unique<clientsock>(data_port, addr);
    dat->ready_for_server();
    dat->set_timeout(20);

    cmd->set_connect_timeout(t.connect_timeout_s);
    dat->set_connect_timeout(t.connect_timeout_s);

    if (!cmd->connect_server() || !dat->connect_server()) {
        // Both connections are closed as they go out of scope.
        devlink::trace("open_qv580() failed.\n");
        return false;
    }
    devlink::trace("connected to [%s]\n", addr.c_str());
    {
        std::lock_guard<std::mutex> e(edge_lock);
        std::lock_guard<std::mutex> g(lock);
        std::lock_guard<std::mutex> c(conn_lock);
        command = std::move(cmd);
        data = std::move(dat);
        reply_timeout_s = per_byte;
        prev_armed = false;
        data_broken.store(false);
    }
    set_address(addr);
    return true;
}

void qv580ctrl::close_qv580()
{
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

std::string qv580ctrl::command_base_qv580(const std::string& cmd)
{
    std::lock_guard<std::mutex> g(lock);
    if (!command)
        return std::string();
    drain_stale_locked(cmd);
    command->put_string(cmd);
    std::string reply = command->get_string();
    if (reply.size() >= 1023) {
        // Keep the channel in step: the rest of an over-long reply is read and dropped.
        if (!command->skip_to_nul())
            devlink::trace("command_base_qv580() end of over-long reply to [%s] not found\n", cmd.c_str());
    }
    devlink::trace("command_base_qv580() [%s] [%s]\n", cmd.c_str(), reply.c_str());
    return reply;
}

std::string qv580ctrl::command_qv580(const char* format, ...)
{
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
    std::string reply = command_base_qv580("GST");
    if (reply.empty())
        return std::nullopt;
    uint32_t word = devlink::parse_status_word(reply);
    status.store(word, std::memory_order_release);
    set_status(word);
    return word;
}

uint32_t qv580ctrl::get_status()
{
    std::optional<uint32_t> w = read_status();
    return w ? *w : no_reply_status;
}

void qv580ctrl::put_real_data(const char*, int) {}
void qv580ctrl::set_status(uint32_t) {}
void qv580ctrl::on_acquire_end(const std::string&, int) {}
void qv580ctrl::reset_real_buffer() {}
bool qv580ctrl::accept_block(uint32_t) { return true; }
