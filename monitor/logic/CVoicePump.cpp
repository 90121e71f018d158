/*
 * Run wakes on a timer, asks the check, drains the ring through the converter and delivers whole
 * buffers, keeping the remainder for the next round. The lock guards only m_Stop; the functions
 * need none, because they are set before the thread starts and cleared after it is joined.
 */
#include "monitor/logic/CVoicePump.h"

#include <chrono>
#include <vector>

#include "monitor/logic/VoiceWaveFile.h"

CVoicePump::CVoicePump(int deviceRate)
    : m_Ring(static_cast<std::size_t>(deviceRate > 0 ? deviceRate : voice::kSampleRate) * 4), m_Converter(deviceRate)
{
}

CVoicePump::~CVoicePump()
{
    Stop();
}

void CVoicePump::PushBytes(const std::uint8_t* samples, std::size_t n)
{
    float chunk[256];
    while (n > 0) {
        const std::size_t k = n < 256 ? n : 256;
        // Maps 0 to -1 and 128 to 0; ToUnsigned8 is the exact inverse, so bytes at the output rate
        // come through unchanged.
        for (std::size_t i = 0; i < k; ++i) chunk[i] = (static_cast<float>(samples[i]) - 128.0f) / 128.0f;
        m_Ring.Write(chunk, k);
        samples += k;
        n -= k;
    }
}

void CVoicePump::Start(IVoiceInput::Deliver deliver, IVoiceInput::Failure failure, Check check)
{
    Stop();
    m_Deliver = std::move(deliver);
    m_Failure = std::move(failure);
    m_Check = std::move(check);
    m_Stop = false;
    m_Thread = std::thread([this] { Run(); });
}

void CVoicePump::Stop()
{
    // A thread that ended itself after a failure is still joinable and is joined here. Must not be
    // called from the pump's own functions, as a thread cannot join itself.
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
    m_Deliver = nullptr;
    m_Failure = nullptr;
    m_Check = nullptr;
}

void CVoicePump::Run()
{
    std::vector<float> chunk(4096);
    std::vector<std::uint8_t> out;
    out.reserve(voice::kBufferBytes * 2);
    std::unique_lock<std::mutex> lock(m_Lock);
    while (!m_Stop) {
        m_Wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_Stop; });
        if (m_Stop)
            break;
        // Released during the work so that Stop can set its flag meanwhile; its join then waits
        // for this round to end.
        lock.unlock();
        if (m_Check) {
            std::string stopped = m_Check();
            if (!stopped.empty()) {
                if (m_Failure)
                    m_Failure(std::move(stopped));
                lock.lock();
                break;
            }
        }
        for (std::size_t k; (k = m_Ring.Read(chunk.data(), chunk.size())) > 0;)
            m_Converter.Convert(chunk.data(), k, out);
        while (out.size() >= voice::kBufferBytes) {
            std::vector<std::uint8_t> buffer(out.begin(), out.begin() + voice::kBufferBytes);
            out.erase(out.begin(), out.begin() + voice::kBufferBytes);
            m_Deliver(std::move(buffer));
        }
        lock.lock();
    }
}
