// Acquisition condition commands of the simulated recorder: "GDC" reads the current condition,
// "SDC" stores a new one (a rate code that names no rate is refused), "UAI" makes it current.
#pragma once

#include "sim/SimState.h"

namespace qvsim {

class SimRecorder;

// The condition "SDC" stored and "UAI" has not yet applied.
struct SimAcqPending {
    bool pending = false;
    SimAcqCondition condition;
    int sdcCount = 0;  // "SDC" commands accepted
    int uaiCount = 0;  // "UAI" commands answered
};

SimAcqCondition SimCurrentAcqCondition(SimRecorder& r);  // locks the state
SimAcqPending SimPendingAcqCondition(SimRecorder& r);    // locks the state

}  // namespace qvsim
