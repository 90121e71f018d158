// The USB digital-input box: what a change of its two inputs asks for, and where the
// program looks for its library.
#pragma once

#include <string>

// What the external inputs ask the document to do.
enum class ExtInputAction : int {
    None = 0,
    Pause = 1,      // both inputs set: Pause (or Restart)
    StartHdd = 2,   // input 1 alone: Start HDDACQ
    StopAcq = 3,    // input 2 alone: Stop ACQ
};

// The two inputs of one read (a non-zero byte: the input is set).
struct SExtInputPair {
    bool in1 = false;
    bool in2 = false;
    bool operator==(const SExtInputPair& o) const { return in1 == o.in1 && in2 == o.in2; }
    bool operator!=(const SExtInputPair& o) const { return !(*this == o); }
};

// The action of a read that gave `now` after `prev`: nothing while the pair is unchanged
// or both inputs are clear; otherwise by the new pair.
ExtInputAction ExtInputTransition(SExtInputPair prev, SExtInputPair now);

// The program command of an action (Pause, Start HDDACQ, Stop ACQ); 0 for None.
int ExtInputCommandId(ExtInputAction action);

// The library's only accepted place: "libtusbsin.so" in the program folder.
std::string UsbInputLibraryPath(const std::string& programFolder);
