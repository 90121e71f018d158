/*
 * Decodes a WAVE file to 16-bit samples and plays it through PortAudio on a worker thread; without
 * QV_HAVE_PORTAUDIO the factory returns the silent player. PlayAsync only stores a path and wakes
 * the worker, which reads the file and writes it block by block, looking between blocks for a
 * newer path or the stop flag. The path and both flags are shared under m_mutex, while the
 * PortAudio calls stay on the worker.
 */
#include "app/logic/SoundPlayer.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#ifdef QV_HAVE_PORTAUDIO
#include <portaudio.h>
#endif

namespace {

// The top byte is made unsigned before its shift, as 0x80 or more shifted by 24 does not fit an
// int.
std::uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

// Walks the chunks until "data", which must follow a usable "fmt " chunk because the format is
// checked there. On false, out is left as it was.
bool ReadWaveFile(const std::string& path, WaveData& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::vector<unsigned char> buf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (buf.size() < 12 || std::memcmp(buf.data(), "RIFF", 4) != 0 || std::memcmp(buf.data() + 8, "WAVE", 4) != 0)
        return false;
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    size_t pos = 12;
    while (pos + 8 <= buf.size()) {
        const unsigned char* chunk = buf.data() + pos;
        std::uint32_t size = Le32(chunk + 4);
        size_t body = pos + 8;
        // The loop condition guarantees the 8 header bytes, so this subtraction cannot wrap.
        size_t avail = buf.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && avail >= 16) {
            format = Le16(chunk + 8);
            channels = Le16(chunk + 10);
            rate = Le32(chunk + 12);
            bits = Le16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (format != 1 || channels < 1 || channels > 2 || rate == 0 || rate > 192000 ||
                (bits != 8 && bits != 16))
                return false;
            // A chunk that claims more bytes than the file holds is cut to what is there.
            size_t n = std::min<size_t>(size, avail);
            out.channels = channels;
            out.rate = static_cast<int>(rate);
            out.samples.clear();
            if (bits == 8) {
                for (size_t i = 0; i < n; ++i)
                    out.samples.push_back(static_cast<short>((int(buf[body + i]) - 128) << 8));
            } else {
                for (size_t i = 0; i + 1 < n; i += 2)
                    out.samples.push_back(static_cast<short>(Le16(buf.data() + body + i)));
            }
            return true;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        pos = body + size + (size & 1);
    }
    return false;
}

#ifdef QV_HAVE_PORTAUDIO
namespace {

class CPortAudioPlayer : public ISoundPlayer {
public:
    CPortAudioPlayer() : m_thread([this] { Run(); }) {}
    // The join waits for the worker, which leaves a playing sound after the block in hand.
    ~CPortAudioPlayer() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    void PlayAsync(const std::string& path) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending = path;
            m_hasPending = true;
        }
        m_cv.notify_all();
    }

private:
    void Run()
    {
        bool initialised = false;
        bool failed = false;
        for (;;) {
            std::string path;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The predicate also catches a request or stop made while the worker was busy and
                // not waiting. Stop is tested first, so a path still pending at shutdown is
                // dropped.
                m_cv.wait(lock, [this] { return m_stop || m_hasPending; });
                if (m_stop)
                    break;
                path = m_pending;
                m_hasPending = false;
            }
            WaveData wave;
            if (failed || !ReadWaveFile(path, wave) || wave.samples.empty())
                continue;
            // PortAudio is started by the first playable file; if that fails, later requests are
            // taken and skipped.
            if (!initialised) {
                if (Pa_Initialize() != paNoError) {
                    failed = true;   // no audio: stay silent from now on
                    continue;
                }
                initialised = true;
            }
            PaStream* stream = nullptr;
            // Without a callback the stream is fed by blocking Pa_WriteStream calls.
            if (Pa_OpenDefaultStream(&stream, 0, wave.channels, paInt16, wave.rate, 1024, nullptr,
                                     nullptr) != paNoError || !stream)
                continue;
            if (Pa_StartStream(stream) == paNoError) {
                // A frame holds one sample per channel: 4410 stereo samples are 2205 frames.
                const unsigned long frames = wave.samples.size() / static_cast<size_t>(wave.channels);
                unsigned long done = 0;
                while (done < frames) {
                    {
                        // The lock covers only the look at the flags, so PlayAsync never waits for
                        // a block to be written.
                        std::lock_guard<std::mutex> lock(m_mutex);
                        if (m_stop || m_hasPending)
                            break;   // a newer sound, or shutting down
                    }
                    unsigned long n = std::min<unsigned long>(1024, frames - done);
                    if (Pa_WriteStream(stream, wave.samples.data() + done * wave.channels, n) != paNoError)
                        break;
                    done += n;
                }
                // Lets the audio already queued play out before the stream closes.
                Pa_StopStream(stream);
            }
            Pa_CloseStream(stream);
        }
        if (initialised)
            Pa_Terminate();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::string m_pending;
    bool m_hasPending = false;
    bool m_stop = false;
    std::thread m_thread;   // last: started after the members it uses
};

} // namespace

std::unique_ptr<ISoundPlayer> MakeSystemSoundPlayer()
{
    return std::make_unique<CPortAudioPlayer>();
}
#else
std::unique_ptr<ISoundPlayer> MakeSystemSoundPlayer()
{
    return std::make_unique<CNullSoundPlayer>();
}
#endif
