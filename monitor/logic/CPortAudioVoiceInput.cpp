// The default input device through PortAudio: mono, 11025 Hz, unsigned 8-bit, or the
// device's own rate in floats where it refuses that. The device's callback only copies
// into the pump's lock-free ring; the pump's thread converts and delivers every second.
#include "monitor/logic/IVoiceInput.h"

#ifdef QV_HAVE_PORTAUDIO

#include <portaudio.h>

#include "monitor/logic/CVoicePump.h"
#include "monitor/logic/VoiceWaveFile.h"

namespace {

// Holds three things that depend on each other: the initialised library, the pump and the stream.
// Once the library is up, each failure in Open goes through Close, which releases whatever exists
// by then.
class CPortAudioVoiceInput : public IVoiceInput {
public:
    ~CPortAudioVoiceInput() override { Close(); }

    EVoiceOpen Open(Deliver deliver, Failure failure, std::string& errorText) override
    {
        Close();
        PaError e = Pa_Initialize();
        if (e != paNoError) {
            errorText = Pa_GetErrorText(e);
            return EVoiceOpen::Failed;
        }
        // Set only after success, so that Close pairs one Pa_Terminate with each successful
        // Pa_Initialize.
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
            // The device's own rate in floats, converted by the pump.
            in.sampleFormat = paFloat32;
            rate = info->defaultSampleRate > 0 ? info->defaultSampleRate : 48000.0;
            // Has to agree with the sample format before the stream starts, since the callback
            // picks its cast by this flag.
            m_Bytes = false;
        }
        // The callback uses the pump without a null test, so it is made before the stream. Adding
        // 0.5 rounds the rate: 44099.6 becomes 44100, where a plain cast gives 44099.
        m_Pump = std::make_unique<CVoicePump>(static_cast<int>(rate + 0.5));
        e = Pa_OpenStream(&m_Stream, &in, nullptr, rate, paFramesPerBufferUnspecified, paNoFlag,
                          &CPortAudioVoiceInput::WaveInCallback, this);
        if (e != paNoError) {
            m_Stream = nullptr;
            errorText = Pa_GetErrorText(e);
            Close();
            return EVoiceOpen::Failed;
        }
        // The check runs on the pump's thread and gets its own copy of the handle, so it never
        // reads m_Stream, which Close changes.
        PaStream* stream = m_Stream;
        m_Pump->Start(std::move(deliver), std::move(failure), [stream]() -> std::string {
            const PaError active = Pa_IsStreamActive(stream);
            if (active == 1)
                return {};
            // A negative value is an error code with its own text; 0 means inactive without an
            // error, so the text for a stopped stream is used instead.
            return Pa_GetErrorText(active < 0 ? active : paStreamIsStopped);
        });
        e = Pa_StartStream(m_Stream);
        if (e != paNoError) {
            errorText = Pa_GetErrorText(e);
            Close();
            return EVoiceOpen::Failed;
        }
        return EVoiceOpen::Opened;
    }

    // Works from any stage of Open, and a second call finds nothing left to release.
    void Close() override
    {
        // The pump's thread asks the stream about its state: it ends first.
        if (m_Pump)
            m_Pump->Stop();
        if (m_Stream) {
            // Abort ends the stream without waiting for pending buffers.
            Pa_AbortStream(m_Stream);
            Pa_CloseStream(m_Stream);
            m_Stream = nullptr;
        }
        // Released only after the stream is closed, because the callback pushes into the pump
        // until then.
        m_Pump.reset();
        if (m_Initialised) {
            Pa_Terminate();
            m_Initialised = false;
        }
    }

private:
    // The device's thread: copies into the pump's ring, nothing else.
    static int WaveInCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user)
    {
        // The pointer is the this passed to Pa_OpenStream; the callback is static because
        // PortAudio takes a plain function pointer.
        auto* self = static_cast<CPortAudioVoiceInput*>(user);
        if (!input)
            return paContinue;
        if (self->m_Bytes)
            self->m_Pump->PushBytes(static_cast<const std::uint8_t*>(input), frames);
        else
            self->m_Pump->Push(static_cast<const float*>(input), frames);
        return paContinue;
    }

    PaStream* m_Stream = nullptr;
    bool m_Initialised = false;
    bool m_Bytes = true;
    std::unique_ptr<CVoicePump> m_Pump;
};

} // namespace

std::unique_ptr<IVoiceInput> MakeSystemVoiceInput()
{
    return std::make_unique<CPortAudioVoiceInput>();
}

#else

namespace {

// Stands in when the build has no PortAudio: Open leaves the error text untouched and drops both
// functions uncalled.
class CNoVoiceInput : public IVoiceInput {
public:
    EVoiceOpen Open(Deliver, Failure, std::string&) override { return EVoiceOpen::NoDevice; }
    void Close() override {}
};

} // namespace

std::unique_ptr<IVoiceInput> MakeSystemVoiceInput()
{
    return std::make_unique<CNoVoiceInput>();
}

#endif
