/*
 * Turns a change of the two external inputs into an action and that action into a command id, and
 * builds the input library's path; no state is kept, so the caller supplies the previous pair.
 */
#include "app/logic/ExtInputRules.h"

#include "res/resource.h"

ExtInputAction ExtInputTransition(SExtInputPair prev, SExtInputPair now)
{
    if (now == prev) return ExtInputAction::None;
    // Must come before the single-input tests, which would otherwise take both inputs set as
    // StartHdd.
    if (now.in1 && now.in2) return ExtInputAction::Pause;
    if (now.in1) return ExtInputAction::StartHdd;
    if (now.in2) return ExtInputAction::StopAcq;
    return ExtInputAction::None;
}

int ExtInputCommandId(ExtInputAction action)
{
    switch (action) {
    case ExtInputAction::Pause: return qvres::ID_COMM_PAUSE;
    case ExtInputAction::StartHdd: return qvres::ID_COMM_START_HDD_ACQ;
    case ExtInputAction::StopAcq: return qvres::ID_COMM_STOP_ACQ;
    case ExtInputAction::None: break;
    }
    return 0;
}

std::string UsbInputLibraryPath(const std::string& programFolder)
{
    std::string path = programFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "libtusbsin.so";
}
