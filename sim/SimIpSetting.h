// "SIP <address>,<mask>,<gateway>": the recorder stores a new network setting. It takes effect
// only after the recorder is reset, so the simulated recorder keeps listening where it is;
// discovery reports the stored mask and gateway.
#pragma once

#include <string>

namespace qvsim {

class SimRecorder;

struct SimIpSetting {
    std::string address;              // empty until "SIP" stored one
    std::string mask = "255.0.0.0";
    std::string gateway = "0.0.0.0";
    int changes = 0;                  // "SIP" commands accepted
};

SimIpSetting SimIpSettingOf(SimRecorder& r);  // locks the state

}  // namespace qvsim
