// "SIP": the recorder's address, mask and gateway.
#include "sim/SimIpSetting.h"

#include "sim/SimCommandRegistry.h"
#include "sim/SimExtUtil.h"
#include "sim/SimRecorder.h"
#include "sim/SimState.h"

#include <mutex>

namespace qvsim {
namespace {

// A mask is a run of one bits followed by zero bits.
bool IsMask(const std::string& s) {
    uint32_t v = 0;
    for (const auto& p : ext::Split(s, '.')) v = (v << 8) | static_cast<uint32_t>(std::stoul(p));
    uint32_t inv = ~v;
    return (inv & (inv + 1)) == 0;
}

SimReply OnSip(SimContext& c) {
    if (!c.command.hasArgs) return SimReply::Ng();
    auto f = ext::Split(c.command.args, ',');
    if (f.size() != 3) return SimReply::Ng();
    for (const auto& a : f)
        if (!ext::IsDottedIpv4(a)) return SimReply::Ng();
    // IsMask feeds each part to std::stoul, which throws on text that is not a number, so the
    // dotted-quad test has to come first.
    if (!IsMask(f[1]) || f[0] == "0.0.0.0" || f[0] == "255.255.255.255") return SimReply::Ng();
    auto& ip = c.state.family<SimIpSetting>();
    ip.address = f[0];
    ip.mask = f[1];
    ip.gateway = f[2];
    ++ip.changes;
    return SimReply::Ok();
}

QV_SIM_REGISTER_COMMAND("SIP", OnSip);

}  // namespace

SimIpSetting SimIpSettingOf(SimRecorder& r) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    return r.state().family<SimIpSetting>();
}

}  // namespace qvsim
