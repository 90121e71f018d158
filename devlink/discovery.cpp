/*
 * Finds recorders by broadcast, remembers the protocol flag each one reported, and changes a
 * recorder's IP settings. A find empties the socket, searches, enters the readable replies in the
 * found table and hands the reply texts to the caller; protocol_flag_for later looks an address up
 * there. The discovery socket and the table have separate mutexes, so a lookup does not wait for a
 * running find.
 */
#include "devlink/discovery.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <map>
#include <memory>
#include <mutex>

#include "devlink/ini_settings.h"
#include "devlink/inventory.h"
#include "devlink/link_access.h"
#include "devlink/mbcs.h"
#include "devlink/qv580dll.h"
#include "devlink/trace.h"
#include "devlink/udp.h"
#include "devlink/wire_text.h"

namespace {

struct found_table {
    std::mutex mutex;
    std::map<std::string, int> flags;
};

found_table& found() {
    static found_table t;
    return t;
}

// The process-wide discovery socket: made when the library is loaded, never bound
// explicitly (the first broadcast binds it to an ephemeral port).
struct discovery_socket {
    std::mutex mutex;  // one find at a time
    udp socket{-1};
};

discovery_socket& discovery() {
    static discovery_socket d;
    return d;
}

// Calling both accessors here builds the function-local statics during load, before a first find
// or lookup could race to do it.
const bool g_discovery_made_at_load = (discovery(), found(), true);

}  // namespace

// For a second field "1.12" the part after the first dot, "12", becomes the flag. Only the first
// character of that part is checked to be a digit.
std::optional<discovery_entry> parse_discovery_reply(std::string_view reply) {
    std::vector<std::string> f = qvwire::split(reply, ',');
    if (f.size() < 7) return std::nullopt;
    const std::string& version = f[1];
    std::size_t dot = version.find('.');
    std::string_view number = dot == std::string::npos ? std::string_view(version)
                                                       : std::string_view(version).substr(dot + 1);
    if (number.empty() || number[0] < '0' || number[0] > '9') return std::nullopt;
    if (f[6].empty()) return std::nullopt;
    discovery_entry e;
    e.address = f[6];
    e.protocol_flag = qvwire::to_int(number);
    return e;
}

// The limit must be at least 1, because limit - 1 is unsigned and would wrap at 0.
std::string build_find_output(const std::vector<std::string>& replies, std::size_t limit) {
    std::string out = qvwire::dec(static_cast<int64_t>(replies.size())) + ";";
    for (const std::string& r : replies) {
        // The 1 is for the ';', and limit - 1 keeps a byte for the NUL. With limit 256 and "1;"
        // already written, a reply of 252 bytes still fits (2 + 252 + 1 = 255) and one of 253 does
        // not.
        if (out.size() + r.size() + 1 > limit - 1) break;
        out += r;
        out += ';';
    }
    // The loop never passes the limit, so this cuts only when the count text alone is too long.
    if (out.size() > limit - 1) out.resize(qvmbcs::cut_length(out, limit - 1));
    return out;
}

void record_found_recorder(const std::string& address, int flag) {
    std::lock_guard<std::mutex> g(found().mutex);
    found().flags[address] = flag;
}

void forget_found_recorders() {
    std::lock_guard<std::mutex> g(found().mutex);
    found().flags.clear();
}

int protocol_flag_for(const std::string& address) {
    std::lock_guard<std::mutex> g(found().mutex);
    auto it = found().flags.find(address);
    return it == found().flags.end() ? 0 : it->second;
}

bool is_dotted_ipv4(const char* text) {
    if (text == nullptr) return false;
    in_addr a{};
    return inet_pton(AF_INET, text, &a) == 1;
}

extern "C" {

uint32_t KbtFindQv580(char* out) {
    devlink::trace("KbtFindQv580()\n");
    (void)g_discovery_made_at_load;
    if (out == nullptr) return 0;
    discovery_socket& d = discovery();
    std::lock_guard<std::mutex> g(d.mutex);
    d.socket.set_port(kDiscoveryPort);
    // Answers that came in after an earlier find ended belong to that find.
    if (d.socket.get_socket() >= 0) {
        char stale[256];
        // MSG_DONTWAIT makes recv return -1 once the queue is empty, which ends the loop. An empty
        // datagram returns 0 and must not end it, hence the >= 0.
        while (::recv(d.socket.get_socket(), stale, sizeof stale, MSG_DONTWAIT) >= 0) {
        }
    }

    std::string model = read_setting("PRODUCT", "NAME", "QV580", get_ini_path(""));
    std::vector<std::string> senders;
    std::vector<std::string> replies;
    d.socket.search(model, &senders, &replies, 1);
    // Without replies the output buffer stays untouched.
    if (replies.empty()) return 0;

    for (const std::string& r : replies) {
        // A reply that does not parse is left out of the table but still appears in the output and
        // its count.
        if (std::optional<discovery_entry> e = parse_discovery_reply(r))
            record_found_recorder(e->address, e->protocol_flag);
    }
    qvwire::copy_text(out, kFindOutputSize, build_find_output(replies, kFindOutputSize));
    return 1;
}

int KbtSetQv580IP(const char* address, const char* new_address, const char* mask, const char* gateway) {
    devlink::trace("KbtSetMZ640IP()\n");
    // The recorder's present address is only checked for null here; the three new values must be
    // dotted IPv4 texts, as they go into the command unchanged.
    if (address == nullptr || !is_dotted_ipv4(new_address) || !is_dotted_ipv4(mask) || !is_dotted_ipv4(gateway)) {
        devlink::trace("KbtSetMZ640IP() invalid address text.\n");
        return 0;
    }
    // This link is private to the call: it never enters the handle table and is closed before the
    // result is returned.
    auto link = std::make_unique<qv580ctrldll>();
    if (!link->open_qv580(address, 1)) return 0;
    std::string command = std::string("SIP ") + new_address + "," + mask + "," + gateway;
    std::string reply = exchange(*link, command);
    link->close_qv580();
    link.reset();
    return reply == "OK" ? 1 : 0;
}

}  // extern "C"
