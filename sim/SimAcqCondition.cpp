// "GDC", "SDC", "UAI": the acquisition condition. "SDC" holds the new condition until "UAI"
// makes it current.
#include "sim/SimAcqCondition.h"

#include "sim/SimCardStore.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimExtUtil.h"
#include "sim/SimRecorder.h"
#include "sim/SimState.h"

#include <mutex>

namespace qvsim {
namespace {

// Formats the six fields in the order OnSdc parses them. They come from state.acq, so a condition
// still waiting in SimAcqPending does not show here until OnUai has copied it over.
SimReply OnGdc(SimContext& c) {
    SimCardStoreOfLocked(c.state);  // the card receives recordings from now on
    const SimAcqCondition& a = c.state.acq;
    return SimReply::Text(ext::Dec(a.rateCode) + "," + ext::Shortest(a.preTime) + "," + ext::Shortest(a.postTime) +
                          "," + ext::Dec(a.param4) + "," + ext::Dec(a.param5) + "," + a.baseName);
}

SimReply OnSdc(SimContext& c) {
    if (!c.command.hasArgs) return SimReply::Ng();
    auto f = ext::Split(c.command.args, ',');
    // A comma inside the base name yields a seventh field, so such a name is refused rather than
    // cut short.
    if (f.size() != 6) return SimReply::Ng();
    auto rate = ext::ParseDec(f[0]);
    auto pre = ext::ParseDouble(f[1]);
    auto post = ext::ParseDouble(f[2]);
    auto p4 = ext::ParseDec(f[3]);
    auto p5 = ext::ParseDec(f[4]);
    // Every check runs before the pending state is touched, so a refused command leaves an earlier
    // pending condition whole.
    if (!rate || !pre || !post || !p4 || !p5) return SimReply::Ng();
    // A code that names no rate is refused.
    if (*rate < 0 || *rate > 45 || SimRateName(static_cast<int>(*rate))[0] == '\0') return SimReply::Ng();
    if (*pre < 0 || *post < 0 || *pre > 1e9 || *post > 1e9) return SimReply::Ng();
    // Tested on the wide parsed values, because the casts to int further down would otherwise
    // change an oversized number silently.
    if (*p4 < INT32_MIN || *p4 > INT32_MAX || *p5 < INT32_MIN || *p5 > INT32_MAX) return SimReply::Ng();
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and be
    // refused as control characters.
    for (unsigned char ch : f[5])
        if (ch < 0x20) return SimReply::Ng();
    auto& st = c.state.family<SimAcqPending>();
    // A second "SDC" before "UAI" overwrites the first; there is no queue.
    st.pending = true;
    st.condition.rateCode = static_cast<int>(*rate);
    st.condition.preTime = *pre;
    st.condition.postTime = *post;
    st.condition.param4 = static_cast<int>(*p4);
    st.condition.param5 = static_cast<int>(*p5);
    st.condition.baseName = f[5];
    ++st.sdcCount;
    return SimReply::Ok();
}

SimReply OnUai(SimContext& c) {
    if (!c.command.args.empty()) return SimReply::Ng();
    auto& st = c.state.family<SimAcqPending>();
    // With nothing pending the command still answers Ok and is counted, and the current condition
    // stays as it was.
    if (st.pending) {
        c.state.acq = st.condition;
        st.pending = false;
    }
    ++st.uaiCount;
    return SimReply::Ok();
}

QV_SIM_REGISTER_COMMAND("GDC", OnGdc);
QV_SIM_REGISTER_COMMAND("SDC", OnSdc);
QV_SIM_REGISTER_COMMAND("UAI", OnUai);

}  // namespace

SimAcqCondition SimCurrentAcqCondition(SimRecorder& r) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    return r.state().acq;
}

SimAcqPending SimPendingAcqCondition(SimRecorder& r) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    return r.state().family<SimAcqPending>();
}

}  // namespace qvsim
