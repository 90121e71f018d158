// A recorder condition of n switched-on voltage channels of one slot and the channel
// list the calibration takes, for the calibration tests and benchmark.
#pragma once

#include "model/CChCnd.h"
#include "model/CRecCnd.h"

#include <memory>
#include <string>
#include <vector>

struct SCalTestCond {
    CRecCnd cnd;
    std::vector<CChCnd*> channels;
    SCalTestCond(int n, int slot, const std::string& range)
    {
        for (int i = 0; i < n; ++i) {
            auto ch = std::make_unique<CChCnd>();
            ch->m_Slot = static_cast<std::int16_t>(slot);
            ch->m_Ch = static_cast<std::int16_t>(i);
            ch->ON = 1;
            ch->RANGE = range;
            ch->NAME = "Signal " + std::to_string(i + 1);
            ch->PHYUNIT = "kN";
            cnd.m_Channels.push_back(std::move(ch));
        }
        for (auto& ch : cnd.m_Channels) channels.push_back(ch.get());
    }
};
