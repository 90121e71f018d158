#include "monitor/logic/VoiceWaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "model/CFileChange.h"
#include "model/OwnFiles.h"

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag)
{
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
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    char stamp[16];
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
    // An own temporary beside the clip: created exclusively under a random name, never
    // through a link planted at its name.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    RecoverFolder(folder);
    std::string temp;
    const int fd = ownfiles::CreateTemp(folder, name, 0666, temp);
    if (fd < 0) {
        r.result = EVoiceWrite::OpenFailed;
        r.error = -fd;
        return r;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            r.error = w < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    // Samples that did not reach the disk count as not written.
    if (done == bytes.size() && ::fsync(fd) != 0) {
        r.error = errno;
        done = voice::kHeaderBytes;
    }
    if (::close(fd) != 0 && done == bytes.size()) {
        r.error = errno;
        done = voice::kHeaderBytes;
    }
    if (done < bytes.size()) {
        ::unlink(temp.c_str());
        r.result = EVoiceWrite::WriteFailed;
        r.samplesWritten = static_cast<long>(std::min(done > voice::kHeaderBytes ? done - voice::kHeaderBytes : 0, n));
        return r;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        r.error = errno;
        ::unlink(temp.c_str());
        r.result = EVoiceWrite::OpenFailed;
    }
    return r;
}
