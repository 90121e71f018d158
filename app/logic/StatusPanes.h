// What the monitor frame's two document panes show: the recorder-state pane (indicator 3,
// a 16 x 16 bitmap and a text) and the mode pane (indicator 6, a bitmap). Pure functions
// of the document's state: refreshing the panes calls no recorder and touches no file.
#pragma once

#include <cstdint>
#include <string>

// Bitmap resource ids of the panes (16 x 16, drawn by the program).
enum StatusBitmapId : int {
    IDB_MODE_REMOTE = 140,
    IDB_STATE_ARMED = 142,
    IDB_STATE_HDD = 143,
    IDB_STATE_CARD = 144,
    IDB_STATE_HDD_CARD = 145,
    IDB_STATE_IDLE = 146,
    IDB_STATE_BALANCE = 147,
    IDB_MODE_MONITOR = 148,
    IDB_MODE_VOICE = 150,
    IDB_STATE_PAUSE = 151,
};

struct SStatePaneInput {
    bool valid = false;              // the current recorder index is valid
    int state = 0;                   // the recorder state
    bool acquiring = false;          // an acquisition context exists
    bool fileOpen = false;           // its ".dat" is open
    bool paused = false;
    double rate = 0.0;               // the context's rate in Hz
    std::uint64_t samplesWritten = 0;
    int subSampE = 1;                // E: 3 or 6 at 0.1 Hz with sub-sampling 1 or 2, else 1
    int limitSec = 0;                // recording time limit in seconds, 0 none
};

struct SPaneLook {
    int bitmap = 0;      // 0: none
    std::string text;
};

// The state pane: " Offline" without a valid recorder; IDLE, ARMED, HDD ACQ..., CARD ACQ...,
// HDD+CARD ACQ..., Pause..., BAL with their bitmaps; any other state its status name
// ("MZBUSY", "MZERROR", "CARDOP", "Unknown STS(%d)!") without one.
SPaneLook StatePane(const SStatePaneInput& in);

// " %lu sec", or " %lu/%d sec" with a limit; seconds = integer part of E / rate x samples
// written. Empty when the rate is 0.
std::string ElapsedText(double rate, std::uint64_t samplesWritten, int subSampE, int limitSec);

// The mode pane's bitmap: none without an acquisition context, 140 in remote mode, 150 while
// a voice memo is being captured, else 148.
int ModePaneBitmap(bool acquiring, bool remote, bool voiceCapturing);
