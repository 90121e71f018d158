// "STM" and "GTM": the recorder clock.
#include "sim/SimClock.h"

#include "sim/SimCommandRegistry.h"
#include "sim/SimExtUtil.h"
#include "sim/SimRecorder.h"
#include "sim/SimState.h"

#include <chrono>
#include <mutex>

namespace qvsim {
namespace {

// Host local time now as seconds of a naive (zone-free) calendar.
long long HostNaiveNow() {
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    // Reading the local wall clock and passing it to timegm as if it were UTC gives zone-free
    // seconds: noon in a UTC+2 zone counts as 12:00, not as 10:00.
    localtime_r(&now, &lt);
    return static_cast<long long>(timegm(&lt));
}

SimReply OnStm(SimContext& c) {
    // year-1900, month-1, day, hour, minute, second, weekday, all hexadecimal
    auto f = ext::Split(c.command.args, ',');
    if (!c.command.hasArgs || f.size() != 7) return SimReply::Ng();
    long long v[7];
    for (int i = 0; i < 7; ++i) {
        auto h = ext::ParseHex(f[i]);
        if (!h || *h > 0xFFFF) return SimReply::Ng();
        v[i] = static_cast<long long>(*h);
    }
    if (v[1] > 11 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59 || v[6] > 6)
        return SimReply::Ng();
    std::tm t{};
    t.tm_year = static_cast<int>(v[0]);
    t.tm_mon = static_cast<int>(v[1]);
    t.tm_mday = static_cast<int>(v[2]);
    t.tm_hour = static_cast<int>(v[3]);
    t.tm_min = static_cast<int>(v[4]);
    t.tm_sec = static_cast<int>(v[5]);
    // The day must exist in its month (31 February is refused).
    std::tm check = t;
    // timegm rewrites the copy into a real date, so a day that does not exist comes back changed:
    // 30 February 2024 turns into 1 March and is refused, while 29 February 2024 stays as sent.
    std::time_t secs = timegm(&check);
    if (check.tm_mday != t.tm_mday || check.tm_mon != t.tm_mon || secs == static_cast<std::time_t>(-1))
        return SimReply::Ng();
    SimSetRecorderClock(c.state, t);
    return SimReply::Ok();
}

// The weekday in the answer is computed from the date; the one sent with "STM" is checked for its
// range but not kept.
SimReply OnGtm(SimContext& c) {
    std::tm t = SimRecorderClockNow(c.state);
    std::string r = ext::Dec(t.tm_year) + "," + ext::Dec(t.tm_mon) + "," + ext::Dec(t.tm_mday) + "," +
                    ext::Dec(t.tm_hour) + "," + ext::Dec(t.tm_min) + "," + ext::Dec(t.tm_sec) + "," +
                    ext::Dec(t.tm_wday);
    return SimReply::Text(r);
}

QV_SIM_REGISTER_COMMAND("STM", OnStm);
QV_SIM_REGISTER_COMMAND("GTM", OnGtm);

}  // namespace

std::tm SimRecorderClockNow(SimState& s) {
    std::time_t t = static_cast<std::time_t>(HostNaiveNow() + s.family<SimClockState>().offsetSeconds);
    std::tm out{};
    // The sum is already wall time, so gmtime_r undoes timegm without shifting by the zone a
    // second time.
    gmtime_r(&t, &out);
    return out;
}

void SimSetRecorderClock(SimState& s, const std::tm& t) {
    std::tm copy = t;
    long long want = static_cast<long long>(timegm(&copy));
    // Storing a difference lets the clock run on with the host: set to 10:05:00 when the host
    // shows 10:00:00, it keeps 300 and reads 10:06:00 a minute later.
    s.family<SimClockState>().offsetSeconds = want - HostNaiveNow();
}

// Locks the state mutex itself, so a command handler, which already runs under it, must not call
// this.
long long SimClockOffset(SimRecorder& r) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    return r.state().family<SimClockState>().offsetSeconds;
}

}  // namespace qvsim
