// The shared state of one simulated recorder. Command-family handlers run with its mutex
// held and may read or change any public member; a family keeps its own data in a slot
// (family<T>()), created on first use.
#pragma once

#include "sim/SimConfig.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace qvsim {

// Status words as "GST" reports them (hex text).
namespace SimStatus {
constexpr uint32_t Idle = 0x0;
constexpr uint32_t Armed = 0x1;
constexpr uint32_t Acquiring = 0x3;  // armed + recording on the card
constexpr uint32_t CardOp = 0x11;    // armed bit + card operation bit
constexpr uint32_t Error = 0x10000;
}  // namespace SimStatus

// Acquisition condition as the recorder holds it (rate code, times, parameters, base name).
struct SimAcqCondition {
    int rateCode = 9;
    double preTime = 0.0;
    double postTime = 10.0;
    int param4 = 3;
    int param5 = 0;
    std::string baseName;
};

// One switched-on channel in stream order, with the words it takes in every frame.
struct SimStreamChannel {
    int slotPosition = 0;  // 1-based slot position
    int slotIndex = 0;     // index into config.slots
    int channel = 0;       // 0-based channel index in its slot
    SimWordKind kind = SimWordKind::Int16;
    SimSignal signal;
    int words() const { return SimWordsOf(kind); }
};

// Start of a recording on the card (RMT 40 or a remote start).
struct SimRecordingInfo {
    std::string requestedName;  // name given by "SFN" (may be empty)
    uint32_t sfnParam = 0;      // the number after the name
    int rateCode = 0;
    std::vector<SimStreamChannel> channels;
    uint64_t startFrame = 0;    // frame number (since arming) of the first recorded frame
};

// Receives the frames streamed while a recording runs. Called from the stream thread,
// never with the state mutex held; frames() gets whole frames of little-endian words.
class SimRecordingSink {
public:
    virtual ~SimRecordingSink() = default;
    virtual void begin(const SimRecordingInfo& info) = 0;
    virtual void frames(const uint8_t* data, size_t bytes, uint64_t frameCount) = 0;
    // A mark ("SMK"); frame = frames recorded so far, seconds = time since the start.
    virtual void mark(uint64_t frame, double seconds) = 0;
    virtual void end() = 0;
};

class SimState {
public:
    explicit SimState(SimRecorderConfig cfg = {});
    SimState(const SimState&) = delete;
    SimState& operator=(const SimState&) = delete;

    std::mutex& mutex() const { return m_mutex; }

    // ---- Everything below is guarded by mutex() ----

    std::string address;          // the recorder's listening address
    SimRecorderConfig config;     // card set (channels on/off and word kinds live here)
    SimAcqCondition acq;          // current acquisition condition (rate code used by GDI/stream)

    // Per-family state slot: one T per recorder, default-constructed on first use.
    template <class T>
    T& family() {
        auto& slot = m_families[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    // Switched-on channels in stream order (slots by position, channels by index).
    std::vector<SimStreamChannel> enabledChannels() const;
    // 16-bit words per frame = sum of the words of the switched-on channels.
    int frameWords() const;
    // Switch a channel (slot position 1-based, channel 0-based); false when it does not exist.
    bool setChannelOn(int slotPosition, int channel, bool on);
    bool setChannelKind(int slotPosition, int channel, SimWordKind kind);
    SimSlot* slotAt(int slotPosition);
    int framesPerBlock() const;   // frames in one stream block at the current rate

    // Status as "GST" would report it now (armed/acquiring/card operation).
    uint32_t statusWord() const;
    bool armed() const { return m_armed; }
    bool recording() const { return m_recording; }
    // Shows the card-operation status (11) for the given time (e.g. while formatting).
    void setCardOperation(std::chrono::milliseconds d);
    bool cardOperation() const;

    // The card store attaches here; it receives the frames of each recording.
    void setRecordingSink(std::shared_ptr<SimRecordingSink> sink) { m_sink = std::move(sink); }
    std::shared_ptr<SimRecordingSink> recordingSink() const { return m_sink; }

    // Stored by "SFN".
    std::string sfnName;
    uint32_t sfnParam = 0;

private:
    friend class SimRecorder;
    mutable std::mutex m_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_families;
    std::shared_ptr<SimRecordingSink> m_sink;
    bool m_armed = false;          // bit 0
    bool m_recording = false;      // bit 1
    bool m_online = false;         // online (remote) control on
    std::chrono::steady_clock::time_point m_cardOpUntil{};
};

}  // namespace qvsim
