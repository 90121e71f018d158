/*
 * Builds a complete WAVE file in memory from 8-bit voice samples and hands it to the folder layer
 * as one replacing write. The Put helpers only append, so the order of calls in VoiceWaveBytes is
 * the file layout itself. When the write fails, the byte count reported by the folder layer
 * decides the error kind and how many samples count as written. No state is kept between calls.
 */
#include "monitor/logic/VoiceWaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "model/CFileChange.h"
#include "model/OwnFolder.h"

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // RIFF numbers are little-endian, so the low byte goes first on any host: 11025 (0x2B11)
    // becomes 11 2B 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag)
{
    // Copies four characters without the terminator; a shorter tag would be read past its end.
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

double VoiceBufferRms(const std::uint8_t* samples, std::size_t n)
{
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(samples[i]) - 128.0;
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(n));
}

std::string VoiceClipPath(const std::string& datPath, const std::tm& start)
{
    const std::size_t slash = datPath.rfind('/');
    const std::size_t dot = datPath.rfind('.');
    // A dot counts only after the last slash: "/data/run.1/Test" has no extension and keeps its
    // whole path.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    char stamp[16];
    // Clamping holds each field to two digits, so the stamp is 7 characters and fits the buffer.
    std::snprintf(stamp, sizeof stamp, "_%02d%02d%02d", std::clamp(start.tm_hour, 0, 99),
                  std::clamp(start.tm_min, 0, 99), std::clamp(start.tm_sec, 0, 99));
    return (hasExt ? datPath.substr(0, dot) : datPath) + stamp + ".wav";
}

std::vector<std::uint8_t> VoiceWaveBytes(const std::uint8_t* samples, std::size_t n)
{
    const std::uint32_t pad = n % 2;
    std::vector<std::uint8_t> out;
    out.reserve(voice::kHeaderBytes + n + pad);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte tag and size field, hence 46 - 8 = 38. For n = 11025
    // the pad is 1 and the value 11064.
    Put32(out, static_cast<std::uint32_t>(38 + n + pad));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 18);
    Put16(out, 1);                       // PCM
    Put16(out, 1);                       // channels
    Put32(out, voice::kSampleRate);      // samples per second
    Put32(out, voice::kSampleRate);      // bytes per second
    Put16(out, 1);                       // block alignment
    Put16(out, 8);                       // bits per sample
    Put16(out, 0);                       // extra format bytes
    PutTag(out, "data");
    // The data size excludes the pad byte, unlike the RIFF size above.
    Put32(out, static_cast<std::uint32_t>(n));
    if (n > 0)
        out.insert(out.end(), samples, samples + n);
    if (pad)
        out.push_back(0);
    return out;
}

SVoiceWriteResult WriteVoiceWaveFile(const std::string& path, const std::uint8_t* samples, std::size_t n)
{
    SVoiceWriteResult r;
    const std::vector<std::uint8_t> bytes = VoiceWaveBytes(samples, n);
    // Through the folder: an own temporary, flushed and renamed over the clip's name,
    // never through a link planted there.
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    RecoverFolder(folderPath);
    const COwnFolder folder(folderPath);
    std::size_t done = 0;
    SWriteOptions o;
    o.bytesWritten = &done;
    r.error = folder.IsOpen()
                  ? folder.WriteFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), o)
                  : folder.Error();
    if (r.error == 0) return r;
    if (done == 0) {
        r.result = EVoiceWrite::OpenFailed;
        return r;
    }
    // Fewer bytes went to disk than the clip holds (or they could not be flushed): the
    // temporary is gone and the clip is not there.
    r.result = EVoiceWrite::WriteFailed;
    // A failure after the last byte reports 0 samples; a partial count of 1046 bytes gives 1000.
    if (done == bytes.size()) done = voice::kHeaderBytes;
    r.samplesWritten = static_cast<long>(std::min(done > voice::kHeaderBytes ? done - voice::kHeaderBytes : 0, n));
    return r;
}
