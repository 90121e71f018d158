// Conditions for the monitor tests: recorders with ON and OFF channels and calculated
// channels, built in code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/CRecCnd.h"
#include "monitor/logic/SChRef.h"

namespace montest {

// A channel of slot `slot`, channel ch (0-based), ON or not, with a chart scale.
inline std::unique_ptr<CChCnd> Channel(int slot, int ch, bool on, const std::string& name = {},
                                       double lo = -10.0, double hi = 10.0)
{
    auto p = std::make_unique<CChCnd>();
    p->m_Slot = static_cast<std::int16_t>(slot);
    p->m_Ch = static_cast<std::int16_t>(ch);
    p->ON = on ? 1 : 0;
    p->GRP = 1;
    p->NAME = name;
    p->RANGE = "10V";
    p->SEPCHART_SCALE = CScale(lo, hi, 2.0, 1);
    p->SEPCHART = p->SEPCHART_SCALE;
    return p;
}

// A recorder condition with `on` ON channels and `off` OFF channels interleaved (ON,
// OFF, ON, ...), names "<tag><n>", sync role, CALC with the given calculated channels ON.
inline std::unique_ptr<CRecCnd> Recorder(const std::string& tag, int on, int off, int sync = CRecCnd::SyncSingle,
                                         bool calc = false, std::vector<int> calcOn = {})
{
    auto c = std::make_unique<CRecCnd>();
    c->m_Channels.clear();
    int n = 0, made = 0;
    while (made < on + off) {
        const bool isOn = (made % 2 == 0 && n < on) || (made - n) >= off;
        c->m_Channels.push_back(Channel(1, made, isOn, tag + std::to_string(made)));
        if (isOn)
            ++n;
        ++made;
    }
    c->SYNC = sync;
    c->CALC = calc ? 1 : 0;
    for (int k = 0; k < CRecCnd::kCalcCount; ++k) {
        c->m_CalcCh[static_cast<std::size_t>(k)].ON = 0;
        c->m_CalcCh[static_cast<std::size_t>(k)].NAME = tag + "calc" + std::to_string(k);
    }
    for (int k : calcOn)
        c->m_CalcCh[static_cast<std::size_t>(k)].ON = 1;
    return c;
}

} // namespace montest
