// Arming, card recording and remote mode on a set of recorders, in the set's order:
// started on the other recorders first and on the MASTER last, stopped on the MASTER
// first. Works on a snapshot of the recorders, so the acquisition worker can disarm
// without touching the document.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devlink/qv580dll.h"

// What StartDeviceList / StopDeviceList send.
enum class DeviceCmd : int {
    Arm = 0,       // KbtGotoArmed / KbtStopArmed
    CardAcq = 1,   // KbtStartAcq / KbtStopAcq
    Remote = 2,    // KbtSetOnlineCtrl on / off
};

struct SAcqDevice {
    QvHandle handle = 0;
    bool master = false;            // the condition's role is MASTER
    std::int64_t frameWords = 0;    // words per frame without calculated channels
    std::string address;            // for messages
};

// Why a start failed: the recorder's index in the list and the library's result.
struct SDeviceFailure {
    int index = -1;
    int result = 0;
};

// Starts kind on the recorders that are not MASTER in list order, then on the last
// MASTER. On the first failure the recorders already started are stopped again in
// reverse order and the failure is returned; nothing more is started. Ring bytes are
// 2 x max(frames, 10) x frame words. Empty result: every recorder started.
[[nodiscard]] std::vector<SDeviceFailure> StartDeviceList(const std::vector<SAcqDevice>& devices, DeviceCmd kind,
                                                          std::int64_t frames);
// Stops kind on every recorder and goes on after a failure; each recorder is asked on a
// thread of its own and the list waits for them together. The MASTERs are asked first: the
// others follow when the MASTERs have answered, or after kMasterFirstWait when one does not.
// Returns the failures in the order MASTERs, then the others, each in list order (empty:
// all stopped).
[[nodiscard]] std::vector<SDeviceFailure> StopDeviceList(const std::vector<SAcqDevice>& devices, DeviceCmd kind);
inline constexpr std::chrono::milliseconds kMasterFirstWait{1000};

// Every recorder's state (KbtGetStatus), each read on a thread of its own and waited for
// together, in list order.
[[nodiscard]] std::vector<int> ReadDeviceStates(const std::vector<SAcqDevice>& devices);

// The order StartDeviceList visits the recorders in (indices); StopDeviceList's order.
std::vector<int> StartOrder(const std::vector<SAcqDevice>& devices);
std::vector<int> StopOrder(const std::vector<SAcqDevice>& devices);

// The messages of a failed start ("Start ARMED failed! %d", "Start ACQ failed! %d",
// "Set Remote failed! %d") and of a failed card stop ("Stop ACQ failed! %d").
std::string StartFailedText(DeviceCmd kind, int result);
std::string StopFailedText(DeviceCmd kind, int result);
