/*
 * Sets and reads the recorder's clock, one exchange per call, with an empty reply taken as
 * failure. The two helpers apply opposite offsets to year and month, so the caller sees calendar
 * numbers instead of the usual tm counting.
 */
#include "devlink/clock.h"

#include "devlink/link_access.h"
#include "devlink/trace.h"
#include "devlink/wire_text.h"

// Year 2024 is sent as 124 and month 12 as 11, both in hexadecimal.
std::string clock_set_command(const std::tm& t) {
    auto h = [](long v) { return qvwire::hex(static_cast<uint32_t>(v)); };
    return "STM " + h(static_cast<long>(t.tm_year) - 1900) + "," + h(static_cast<long>(t.tm_mon) - 1) + "," +
           h(t.tm_mday) + "," + h(t.tm_hour) + "," + h(t.tm_min) + "," + h(t.tm_sec) + "," + h(t.tm_wday);
}

void apply_clock_reply(std::tm& t, std::string_view reply) {
    std::vector<std::string> f = qvwire::split(reply, ',');
    auto num = [&](std::size_t i) { return qvwire::to_int(qvwire::field_at(f, i)); };
    // Stops at the largest int, since a huge number in the reply would overflow the addition.
    auto plus = [](int v, int d) { return v > 2147483647 - d ? v : v + d; };
    t.tm_year = plus(num(0), 1900);
    t.tm_mon = plus(num(1), 1);
    t.tm_mday = num(2);
    t.tm_hour = num(3);
    t.tm_min = num(4);
    t.tm_sec = num(5);
    t.tm_wday = num(6);
}

extern "C" {

int KbtSetRtc(QvHandle handle, struct tm* time) {
    devlink::trace("KbtSetRtc()\n");
    auto link = link_of(handle);
    if (!link || time == nullptr) return 0;
    return exchange(*link, clock_set_command(*time)).empty() ? 0 : 1;
}

int KbtGetRtc(QvHandle handle, struct tm* time) {
    devlink::trace("KbtGetRtc()\n");
    auto link = link_of(handle);
    if (!link || time == nullptr) return 0;
    std::string reply = exchange(*link, "GTM");
    if (reply.empty()) return 0;
    apply_clock_reply(*time, reply);
    return 1;
}

}  // extern "C"
