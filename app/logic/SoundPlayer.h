// Plays a short sound file without blocking the caller. A missing file, an unreadable
// file or a missing audio device is silent.
#pragma once

#include <memory>
#include <string>

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing path asynchronously; never waits and never reports an error.
    virtual void PlayAsync(const std::string& path) = 0;
};

// Does nothing (tests, and builds without an audio library).
class CNullSoundPlayer : public ISoundPlayer {
public:
    void PlayAsync(const std::string&) override {}
};

// Plays RIFF WAVE PCM files (8 or 16 bit, mono or stereo) on the default output device
// from a worker thread. A request while one plays replaces the pending one.
std::unique_ptr<ISoundPlayer> MakeSystemSoundPlayer();

// The decoded samples of a RIFF WAVE PCM file as 16-bit interleaved samples; false
// when the file is not such a file.
struct WaveData {
    int channels = 0;
    int rate = 0;
    std::basic_string<short> samples;
};
bool ReadWaveFile(const std::string& path, WaveData& out);
