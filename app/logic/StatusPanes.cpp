/*
 * Turns recorder state and acquisition flags into pane texts and bitmaps. StatePane gets the
 * elapsed time from ElapsedText and shows it only while an open file is being recorded without a
 * pause.
 */
#include "app/logic/StatusPanes.h"

#include <algorithm>
#include <cmath>

#include "model/CDevice.h"
#include "model/NumText.h"

std::string ElapsedText(double rate, std::uint64_t samplesWritten, int subSampE, int limitSec)
{
    if (rate == 0.0 || !std::isfinite(rate)) return {};
    // At 200 Hz with subSampE 1, 500 samples make 2.5 seconds, shown as " 2 sec", or " 2/60 sec"
    // with a limit of 60.
    const double seconds = static_cast<double>(subSampE) / rate * static_cast<double>(samplesWritten);
    // Clamped before the cast, since converting a double outside the target's range is undefined.
    const unsigned long s = seconds > 0 && std::isfinite(seconds)
                                ? static_cast<unsigned long>(std::min(seconds, 4294967295.0))
                                : 0ul;
    return limitSec > 0 ? FormatC(" %lu/%d sec", s, limitSec) : FormatC(" %lu sec", s);
}

SPaneLook StatePane(const SStatePaneInput& in)
{
    if (!in.valid) return {0, " Offline"};
    const bool open = in.acquiring && in.fileOpen;
    const std::string elapsed =
        in.acquiring ? ElapsedText(in.rate, in.samplesWritten, in.subSampE, in.limitSec) : std::string();
    switch (in.state) {
    case 0: return {IDB_STATE_IDLE, "IDLE"};
    case 1:
        // Pause goes first because the next test also holds for a paused file.
        if (open && in.paused) return {IDB_STATE_PAUSE, "Pause..."};
        if (open) return {IDB_STATE_HDD, "HDD ACQ..." + elapsed};
        return {IDB_STATE_ARMED, "ARMED"};
    case 2:
        if (open && in.paused) return {IDB_STATE_PAUSE, "Pause..."};
        if (open) return {IDB_STATE_HDD_CARD, "HDD+CARD ACQ..." + elapsed};
        return {IDB_STATE_CARD, "CARD ACQ..."};
    case 10: return {IDB_STATE_BALANCE, "BAL"};
    default: return {0, CDevice::GetStatusName(in.state)};
    }
}

int ModePaneBitmap(bool acquiring, bool remote, bool voiceCapturing)
{
    if (!acquiring) return 0;
    // Remote mode wins over a voice memo being captured.
    if (remote) return IDB_MODE_REMOTE;
    return voiceCapturing ? IDB_MODE_VOICE : IDB_MODE_MONITOR;
}
