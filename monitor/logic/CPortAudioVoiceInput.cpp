// The default input device through PortAudio: mono, 11025 Hz, unsigned 8-bit, or the
// device's own rate in floats where it refuses that, converted here. The device's callback
// only copies into a lock-free ring; a thread of ours converts and delivers every second.
#include "monitor/logic/IVoiceInput.h"

#ifdef QV_HAVE_PORTAUDIO

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <portaudio.h>

#include "monitor/logic/CSpscRing.h"
#include "monitor/logic/CVoiceRateConverter.h"
#include "monitor/logic/VoiceWaveFile.h"

namespace {

class CPortAudioVoiceInput : public IVoiceInput {
public:
    ~CPortAudioVoiceInput() override { Close(); }

    EVoiceOpen Open(Deliver deliver, std::string& errorText) override
    {
        Close();
        PaError e = Pa_Initialize();
        if (e != paNoError) {
            errorText = Pa_GetErrorText(e);
            return EVoiceOpen::Failed;
        }
        m_Initialised = true;
        const PaDeviceIndex device = Pa_GetDefaultInputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (!info || info->maxInputChannels < 1) {
            Close();
            return EVoiceOpen::NoDevice;
        }
        PaStreamParameters in{};
        in.device = device;
        in.channelCount = 1;
        in.sampleFormat = paUInt8;
        in.suggestedLatency = info->defaultLowInputLatency;
        double rate = voice::kSampleRate;
        m_Bytes = true;
        if (Pa_IsFormatSupported(&in, nullptr, rate) != paFormatIsSupported) {
            in.sampleFormat = paFloat32;
            rate = info->defaultSampleRate > 0 ? info->defaultSampleRate : 48000.0;
            m_Bytes = false;
        }
        const int inRate = static_cast<int>(rate + 0.5);
        m_Ring = std::make_unique<CSpscRing<float>>(static_cast<std::size_t>(inRate) * 4);
        m_Converter = std::make_unique<CVoiceRateConverter>(inRate);
        e = Pa_OpenStream(&m_Stream, &in, nullptr, rate, paFramesPerBufferUnspecified, paNoFlag,
                          &CPortAudioVoiceInput::Callback, this);
        if (e != paNoError) {
            m_Stream = nullptr;
            errorText = Pa_GetErrorText(e);
            Close();
            return EVoiceOpen::Failed;
        }
        m_Deliver = std::move(deliver);
        m_Stop = false;
        m_Thread = std::thread([this] { Run(); });
        e = Pa_StartStream(m_Stream);
        if (e != paNoError) {
            errorText = Pa_GetErrorText(e);
            Close();
            return EVoiceOpen::Failed;
        }
        return EVoiceOpen::Opened;
    }

    void Close() override
    {
        if (m_Stream) {
            Pa_AbortStream(m_Stream);
            Pa_CloseStream(m_Stream);
            m_Stream = nullptr;
        }
        if (m_Thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Stop = true;
            }
            m_Wake.notify_all();
            m_Thread.join();
        }
        m_Deliver = nullptr;
        if (m_Initialised) {
            Pa_Terminate();
            m_Initialised = false;
        }
    }

private:
    // The device's thread: copies, nothing else.
    static int Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user)
    {
        auto* self = static_cast<CPortAudioVoiceInput*>(user);
        if (!input)
            return paContinue;
        if (!self->m_Bytes) {
            self->m_Ring->Write(static_cast<const float*>(input), frames);
            return paContinue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(input);
        float chunk[256];
        while (frames > 0) {
            const unsigned long k = frames < 256 ? frames : 256;
            for (unsigned long i = 0; i < k; ++i) chunk[i] = (static_cast<float>(bytes[i]) - 128.0f) / 128.0f;
            self->m_Ring->Write(chunk, k);
            bytes += k;
            frames -= k;
        }
        return paContinue;
    }

    // Our thread: every twentieth of a second, takes what came and hands on whole seconds.
    void Run()
    {
        std::vector<float> chunk(4096);
        std::vector<std::uint8_t> out;
        out.reserve(voice::kBufferBytes * 2);
        std::unique_lock<std::mutex> lock(m_Lock);
        while (!m_Stop) {
            m_Wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_Stop; });
            if (m_Stop)
                break;
            lock.unlock();
            for (std::size_t k; (k = m_Ring->Read(chunk.data(), chunk.size())) > 0;)
                m_Converter->Convert(chunk.data(), k, out);
            while (out.size() >= voice::kBufferBytes) {
                std::vector<std::uint8_t> buffer(out.begin(), out.begin() + voice::kBufferBytes);
                out.erase(out.begin(), out.begin() + voice::kBufferBytes);
                if (m_Deliver)
                    m_Deliver(std::move(buffer));
            }
            lock.lock();
        }
    }

    PaStream* m_Stream = nullptr;
    bool m_Initialised = false;
    bool m_Bytes = true;
    std::unique_ptr<CSpscRing<float>> m_Ring;
    std::unique_ptr<CVoiceRateConverter> m_Converter;
    Deliver m_Deliver;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Stop = false;
};

} // namespace

std::unique_ptr<IVoiceInput> MakeSystemVoiceInput()
{
    return std::make_unique<CPortAudioVoiceInput>();
}

#else

namespace {

class CNoVoiceInput : public IVoiceInput {
public:
    EVoiceOpen Open(Deliver, std::string&) override { return EVoiceOpen::NoDevice; }
    void Close() override {}
};

} // namespace

std::unique_ptr<IVoiceInput> MakeSystemVoiceInput()
{
    return std::make_unique<CNoVoiceInput>();
}

#endif
