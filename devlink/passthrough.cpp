/*
 * Passes caller-supplied commands to an open link and reports the replies, and packs the library
 * version into a number. In both command calls an empty reply is a failure.
 */
#include "devlink/passthrough.h"

#include <cstring>

#include "devlink/ini_settings.h"
#include "devlink/link_access.h"
#include "devlink/trace.h"
#include "devlink/wire_text.h"

// Puts the first field in the highest byte: "1,2,3,4" gives 0x01020304. Each part keeps only its
// low 8 bits, so 256 becomes 0.
uint32_t pack_version(std::string_view text) {
    std::vector<std::string> f = qvwire::split(text, ',');
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        uint32_t part = static_cast<uint32_t>(qvwire::to_int(qvwire::field_at(f, i))) & 0xFFu;
        v = (v << 8) | part;
    }
    return v;
}

extern "C" {

int KbtMark(QvHandle handle) {
    devlink::trace("KbtMark()\n");
    auto link = link_of(handle);
    if (!link) return 0;
    return exchange(*link, "SMK") == "OK" ? 1 : 0;
}

int KbtSetCommand(QvHandle handle, const char* command, int, unsigned char& ack) {
    devlink::trace("KbtSetCommand()\n");
    auto link = link_of(handle);
    if (!link || command == nullptr) return 0;
    std::string reply = exchange(*link, command);
    if (reply.empty()) return 0;
    // Any reply makes the call succeed; whether the recorder accepted the command shows only in
    // ack.
    ack = reply == "OK" ? kAck : kNak;
    return 1;
}

int KbtGetCommand(QvHandle handle, const char* command, int, char* out, int& size) {
    devlink::trace("KbtGetCommand()\n");
    auto link = link_of(handle);
    if (!link || command == nullptr || out == nullptr) return 0;
    std::string reply = exchange(*link, command);
    if (reply.empty()) return 0;
    // On entry size is the buffer's capacity, on success the reply length without the NUL: "OK"
    // needs 3 and sets 2. A buffer that is too small leaves out and size unchanged, though the
    // command was already sent.
    if (size < 0 || reply.size() + 1 > static_cast<std::size_t>(size)) return 0;
    std::memcpy(out, reply.c_str(), reply.size() + 1);
    size = static_cast<int>(reply.size());
    return 1;
}

uint32_t KbtGetVersion(void) {
    devlink::trace("KbtGetVersion()\n");
    return pack_version(get_version_string("ProductVersion"));
}

}  // extern "C"
