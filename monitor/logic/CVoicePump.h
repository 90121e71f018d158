// Between a sound device's callback and the program: the callback pushes samples into a
// lock-free ring (no allocation, no lock, no waiting); a thread of the pump takes them every
// twentieth of a second, converts them to 11025 Hz unsigned 8-bit and hands on whole
// one-second buffers.
//
// Threads: Push and PushBytes from the device's thread only; Start and Stop from the
// owner's; the deliver function runs on the pump's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "monitor/logic/CSpscRing.h"
#include "monitor/logic/CVoiceRateConverter.h"
#include "monitor/logic/IVoiceInput.h"

class CVoicePump {
public:
    // The ring holds four seconds of the device's rate.
    explicit CVoicePump(int deviceRate);
    ~CVoicePump();
    CVoicePump(const CVoicePump&) = delete;
    CVoicePump& operator=(const CVoicePump&) = delete;

    // Device thread: samples in -1..1, or unsigned 8-bit ones. What does not fit is dropped.
    void Push(const float* samples, std::size_t n) { m_Ring.Write(samples, n); }
    void PushBytes(const std::uint8_t* samples, std::size_t n);

    // Tells, on the pump's thread, whether the device still runs: empty, or why it stopped.
    using Check = std::function<std::string()>;

    // Starts the thread; deliver gets each one-second buffer. When check reports a stop,
    // failure gets its text once and nothing more is delivered.
    void Start(IVoiceInput::Deliver deliver, IVoiceInput::Failure failure = {}, Check check = {});
    // Stops and joins the thread; deliver is not called after this returns.
    void Stop();
    std::uint64_t Dropped() const { return m_Ring.Dropped(); }

private:
    void Run();

    CSpscRing<float> m_Ring;
    CVoiceRateConverter m_Converter;
    IVoiceInput::Deliver m_Deliver;
    IVoiceInput::Failure m_Failure;
    Check m_Check;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Stop = false;
};
