// Voice memo files: one-second buffers of unsigned 8-bit mono samples at 11025 Hz, their
// loudness, the clip's file name beside the recording and the RIFF WAVE bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace voice {
constexpr int kSampleRate = 11025;                   // samples (= bytes) per second
constexpr std::size_t kBufferBytes = 11025;          // one buffer: one second
constexpr std::size_t kClipStoreBytes = 2205000;     // a clip holds at most 200 seconds
constexpr std::size_t kHeaderBytes = 46;             // RIFF, "fmt " (18 bytes) and "data" headers
} // namespace voice

// Root mean square of the samples around the silence level 128; 0 for no samples.
double VoiceBufferRms(const std::uint8_t* samples, std::size_t n);

// The clip file for a recording: the ".dat" path without its last extension, "_HHMMSS"
// of the clip's start and ".wav" ("/data/Test_1.dat" at 14:30:15 -> "/data/Test_1_143015.wav").
std::string VoiceClipPath(const std::string& datPath, const std::tm& start);

// The whole file: the 46 header bytes, the n samples and a zero pad byte when n is odd.
std::vector<std::uint8_t> VoiceWaveBytes(const std::uint8_t* samples, std::size_t n);

enum class EVoiceWrite {
    Ok,
    OpenFailed,    // the file (or its temporary) could not be created or put in place
    WriteFailed,   // fewer bytes went to disk than the file holds
};

struct SVoiceWriteResult {
    EVoiceWrite result = EVoiceWrite::Ok;
    long samplesWritten = 0;   // samples that reached the file (WriteFailed)
    int error = 0;             // errno of the failure
};

// Writes the clip to a temporary file beside path and renames it over path; a failure
// leaves no partial file and an existing path as it was.
[[nodiscard]] SVoiceWriteResult WriteVoiceWaveFile(const std::string& path, const std::uint8_t* samples,
                                                   std::size_t n);
