/*
 * Derives the stream layout and the status word from one recorder's configuration and flags.
 * Channel list, frame size and block size are worked out afresh on each call, so a changed channel
 * or rate shows in the next one. No method here takes the mutex: the caller must already hold it.
 */
#include "sim/SimState.h"

#include <algorithm>
#include <cmath>

namespace qvsim {

SimState::SimState(SimRecorderConfig cfg) : config(std::move(cfg)) {
    acq.rateCode = config.rateCode;
}

std::vector<SimStreamChannel> SimState::enabledChannels() const {
    std::vector<int> order(config.slots.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Sorts indices instead of the slots themselves, so slotIndex still points into config.slots;
    // slots with equal positions keep their configured order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return config.slots[a].position < config.slots[b].position;
    });
    std::vector<SimStreamChannel> out;
    for (int si : order) {
        const SimSlot& s = config.slots[si];
        for (size_t c = 0; c < s.channels.size(); ++c) {
            if (!s.channels[c].on) continue;
            SimStreamChannel sc;
            sc.slotPosition = s.position;
            sc.slotIndex = si;
            sc.channel = static_cast<int>(c);
            sc.kind = s.channels[c].kind;
            sc.signal = s.channels[c].signal;
            out.push_back(sc);
        }
    }
    return out;
}

int SimState::frameWords() const {
    int n = 0;
    for (const auto& s : config.slots)
        for (const auto& c : s.channels)
            if (c.on) n += c.words();
    return n;
}

SimSlot* SimState::slotAt(int slotPosition) {
    for (auto& s : config.slots)
        if (s.position == slotPosition) return &s;
    return nullptr;
}

bool SimState::setChannelOn(int slotPosition, int channel, bool on) {
    SimSlot* s = slotAt(slotPosition);
    if (!s || channel < 0 || channel >= static_cast<int>(s->channels.size())) return false;
    s->channels[channel].on = on;
    return true;
}

bool SimState::setChannelKind(int slotPosition, int channel, SimWordKind kind) {
    SimSlot* s = slotAt(slotPosition);
    if (!s || channel < 0 || channel >= static_cast<int>(s->channels.size())) return false;
    s->channels[channel].kind = kind;
    return true;
}

int SimState::framesPerBlock() const {
    if (config.framesPerBlock > 0) return config.framesPerBlock;
    double hz = SimRateHz(acq.rateCode);
    if (!(hz > 0)) return 1;
    // Without a configured size, a block holds a tenth of a second: 1000 Hz gives 100 frames,
    // while 5 Hz would round down to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::floor(hz / 10.0)));
}

bool SimState::cardOperation() const {
    return std::chrono::steady_clock::now() < m_cardOpUntil;
}

void SimState::setCardOperation(std::chrono::milliseconds d) {
    m_cardOpUntil = std::chrono::steady_clock::now() + d;
}

uint32_t SimState::statusWord() const {
    // A running card operation hides the armed and recording bits until its time is up.
    if (cardOperation()) return SimStatus::CardOp;
    uint32_t w = 0;
    if (m_armed) w |= 0x1;
    if (m_armed && m_recording) w |= 0x2;
    return w;
}

}  // namespace qvsim
