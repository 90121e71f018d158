/*
 * Finds recordings whose data file holds more rows than their header names, and rewrites the
 * header with the real count. FinishInterruptedRecordings checks each ".hdr" and ".dat" pair by
 * file status first, then reads the head with ReadHead and ParseHead, and only then locks the data
 * file and has WithRows produce the new text. Each step may drop the pair. A process-wide set,
 * guarded by a mutex, remembers pairs already judged, so repeated calls do not read them again.
 * The result is a list of messages for the user, empty when nothing had to be done.
 */
#include "app/logic/HddRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>

#include "app/logic/HddHeader.h"
#include "datafiles/RecFileIo.h"
#include "model/CFileChange.h"
#include "model/CTextFile.h"
#include "model/NumText.h"
#include "model/OwnFiles.h"
#include "model/OwnFolder.h"

namespace {

// Checked before each read, so the text can pass this limit by up to one buffer.
constexpr std::size_t kMaxHeadBytes = 1u << 20;   // the lines before the marks
constexpr std::string_view kHdr = ".hdr";

// A header looked at in this run that is not to be read again while it and its ".dat"
// stay as they are.
struct SSeen {
    // Identity, sizes and modification time together form the key. A header that is replaced or
    // rewritten, or a data file that grows, gives a new key and is looked at again.
    SFileId hdr;
    off_t hdrSize;
    std::int64_t hdrMtimeNs;
    off_t datSize;
    // std::set needs a strict ordering; std::tie compares the members one after another.
    bool operator<(const SSeen& o) const
    {
        return std::tie(hdr, hdrSize, hdrMtimeNs, datSize) < std::tie(o.hdr, o.hdrSize, o.hdrMtimeNs, o.datSize);
    }
};

std::int64_t Ns(const struct timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::mutex& SeenMutex()
{
    static std::mutex m;
    return m;
}

std::set<SSeen>& Seen()
{
    static std::set<SSeen> s;
    return s;
}

bool WasSeen(const SSeen& k)
{
    std::lock_guard<std::mutex> lock(SeenMutex());
    return Seen().count(k) != 0;
}

void MarkSeen(const SSeen& k)
{
    std::lock_guard<std::mutex> lock(SeenMutex());
    Seen().insert(k);
}

// The header's lines up to its FILENAME line, as the recording wrote them.
struct SHead {
    std::uint64_t words = 0;   // NUM_SERIES: 16-bit words of a row
    std::uint64_t rows = 0;    // NUM_SAMPS
};

bool ParseCount(std::string_view text, std::uint64_t& v)
{
    // Nineteen digits at most: 9999999999999999999 still fits in 64 bits, so the loop cannot
    // overflow. On failure v may hold a partial value.
    if (text.empty() || text.size() > 19) return false;
    v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// Reads from fd until the FILENAME line has come (at most kMaxHeadBytes) into text.
bool ReadHead(int fd, std::string& text)
{
    // The leading newline ties the key to the start of a line, so the word inside a comment does
    // not match.
    constexpr std::string_view kKey = "\nFILENAME ";
    char buf[16384];
    std::size_t from = 0;
    for (;;) {
        // The search resumes at from, not at the beginning. Without a match the last 9 characters
        // are searched again, one less than the 10 of the key, as they may be its first part.
        const std::size_t at = text.find(kKey, from);
        if (at != std::string::npos) {
            if (text.find('\n', at + 1) != std::string::npos) return true;
            // The key is there but its line is not complete, so the next round starts from the key
            // itself.
            from = at;
        } else {
            // A key may straddle the next read.
            from = text.size() >= kKey.size() ? text.size() - kKey.size() + 1 : 0;
        }
        if (text.size() >= kMaxHeadBytes) return false;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of file or a read error before the line is complete means the head is unusable.
        if (n <= 0) return false;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

// The recording's header form for "<base>.hdr" up to FILENAME: DATASET of its name,
// VERSION 1, NUM_SERIES, FILE_TYPE INTEGER, NUM_SAMPS and FILENAME "<base>.dat".
bool ParseHead(std::string_view text, const std::string& name, const std::string& datName, SHead& head)
{
    // Repeats what BuildHeaderLines does to the name, so a header copied or renamed to another
    // file name is turned down.
    std::string dataset = HeaderText(name);
    std::replace(dataset.begin(), dataset.end(), '.', '_');
    bool version = false, integer = false, series = false, samps = false;
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) {
        const std::size_t eol = text.find('\n', pos);
        // A line without its CR LF ending fails the whole head, so a header cut off while being
        // written is not accepted.
        if (eol == std::string_view::npos) return false;
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.empty() || line.back() != '\r') return false;
        line.remove_suffix(1);
        if (n == 0) {
            if (line != "DATASET " + dataset) return false;
        } else if (line == "VERSION 1") {
            version = true;
        } else if (line == "FILE_TYPE INTEGER") {
            integer = true;
        } else if (line.substr(0, 11) == "NUM_SERIES ") {
            // Zero words are refused because the caller divides by the row size.
            series = ParseCount(line.substr(11), head.words) && head.words > 0;
        } else if (line.substr(0, 10) == "NUM_SAMPS ") {
            samps = ParseCount(line.substr(10), head.rows);
        } else if (line.substr(0, 9) == "FILENAME ") {
            // FILENAME decides the result, so the other required lines count only if they came
            // before it.
            return line.substr(9) == HeaderText(datName) && version && integer && series && samps;
        }
    }
    return false;
}

// The whole header with rows in its NUM_SAMPS and END lines; "" when its lines after
// FILENAME are not the recording's (DATA, DEVICE QV580, END of the same count).
std::string WithRows(const std::string& text, const SHead& head, std::uint64_t rows)
{
    // The line ends on both sides make the match exact: a count of 12 does not match "NUM_SAMPS
    // 120".
    const std::string oldSamps = "\r\nNUM_SAMPS " + std::to_string(head.rows) + "\r\n";
    const std::string oldEnd = "\r\nEND " + std::to_string(head.rows) + "\r\n";
    const std::size_t samps = text.find(oldSamps);
    const std::size_t data = text.find("\r\nDATA\r\nDEVICE QV580\r\n", samps == std::string::npos ? 0 : samps);
    // The search starts at DATA, so an END text in an earlier line is not taken. The old count
    // must stand here too, or the header is left alone.
    const std::size_t end = data == std::string::npos ? data : text.find(oldEnd, data);
    if (samps == std::string::npos || end == std::string::npos) return {};
    const std::string n = std::to_string(rows);
    std::string out;
    out.reserve(text.size() + 2 * n.size());
    out.append(text, 0, samps);
    out.append("\r\nNUM_SAMPS " + n + "\r\n");
    // Everything between the two counts is copied byte for byte, marks and pauses included.
    out.append(text, samps + oldSamps.size(), end - samps - oldSamps.size());
    out.append("\r\nEND " + n + "\r\n");
    out.append(text, end + oldEnd.size(), std::string::npos);
    return out;
}

std::string Shown(const COwnFolder& folder, const std::string& name)
{
    return PathText(ownfiles::Escaped(CTextFile::FullPath(folder.PathOf(name))));
}

} // namespace

std::vector<std::string> FinishInterruptedRecordings(const std::string& folderPath)
{
    // Held until the function returns, so the whole scan runs under it.
    const auto look = LockFileRecovery();
    std::vector<std::string> out;
    const COwnFolder folder(folderPath);
    if (!folder.IsOpen()) return out;
    const uid_t user = ::geteuid();
    for (const COwnFolder::SEntry& e : folder.List()) {
        const std::string& name = e.name;
        if (name.size() <= kHdr.size() || name.compare(name.size() - kHdr.size(), kHdr.size(), kHdr) != 0) continue;
        // Some file systems do not report a type in the directory listing; the Stat below settles
        // those.
        if (e.type != DT_REG && e.type != DT_UNKNOWN) continue;
        const std::string datName = name.substr(0, name.size() - kHdr.size()) + ".dat";
        struct stat hs {}, ds {};
        if (folder.Stat(name, hs) != 0 || !S_ISREG(hs.st_mode) || hs.st_uid != user ||
            static_cast<std::uint64_t>(hs.st_size) > kMaxTextFileBytes)
            continue;
        if (folder.Stat(datName, ds) != 0 || !S_ISREG(ds.st_mode) || ds.st_uid != user || ds.st_size == 0) continue;
        // Written after the last change of its rows: it names them.
        if (Ns(ds.st_mtim) < Ns(hs.st_mtim)) continue;
        // Taken before anything is read. If a file changes afterwards, the next call builds a
        // different key and does not skip the pair.
        const SSeen seen{IdOf(hs), hs.st_size, Ns(hs.st_mtim), ds.st_size};
        if (WasSeen(seen)) continue;

        CUniqueFd hdr;
        struct stat opened {};
        // The name may have come to mean another file since the Stat, so the identities are
        // compared. The pair is not marked and gets another chance on the next call.
        if (folder.OpenRegular(name, O_RDONLY, hdr, opened) != 0 || IdOf(opened) != IdOf(hs)) continue;
        std::string text;
        SHead head;
        if (!ReadHead(hdr.Get(), text) || !ParseHead(text, name, datName, head)) {
            MarkSeen(seen);
            continue;
        }
        // Words are 16 bits, so 3 words make 6 bytes a row.
        const std::uint64_t rowBytes = 2 * head.words;
        // Only whole rows count: 6004 bytes at 6 a row are 1000 rows, and a header naming 1000
        // needs no change.
        if (static_cast<std::uint64_t>(ds.st_size) / rowBytes <= head.rows) {
            MarkSeen(seen);
            continue;
        }
        // Its ".dat", held locked while the header changes: another instance that still
        // records into it holds the lock.
        CUniqueFd dat;
        struct stat dst {};
        if (folder.OpenRegular(datName, O_RDONLY, dat, dst) != 0 || IdOf(dst) != IdOf(ds)) continue;
        // Does not wait for the lock. A busy file is skipped without MarkSeen, because its
        // recording may still be cut off later.
        if (::flock(dat.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        // The size is taken again under the lock, since the file may have grown after the first
        // Stat; the count written comes from this one.
        if (::fstat(dat.Get(), &dst) != 0) continue;
        const std::uint64_t rows = static_cast<std::uint64_t>(dst.st_size) / rowBytes;
        if (rows <= head.rows) continue;

        // WithRows also needs the lines after FILENAME, which ReadHead does not wait for.
        const int readErr = ReadAllFrom(hdr.Get(), kMaxTextFileBytes, text);
        const std::string fixed = readErr == 0 ? WithRows(text, head, rows) : std::string();
        if (fixed.empty()) {
            MarkSeen(seen);
            continue;
        }
        SWriteOptions o;
        o.keepMode = true;
        // Gives WriteFile the identity of the header that was examined. The pointer refers to
        // seen, which outlives the call.
        o.expect = &seen.hdr;
        const int err = folder.WriteFile(name, fixed, o);
        if (err != 0) {
            // Marked so that the same failure is not reported on every call while both files stay
            // unchanged.
            MarkSeen(seen);
            out.push_back(Shown(folder, name) + ": the recording was cut off, but its header could not name the " +
                          std::to_string(rows) + " rows of its data file: " +
                          CTextFile::GetFileErrorText(folder.PathOf(name), err, true, CTextFile::kFailedToSave));
            continue;
        }
        // No MarkSeen is needed after success: the header now names all whole rows, so the next
        // call finds none missing.
        out.push_back(Shown(folder, name) + ": the recording was cut off; its header now names the " +
                      std::to_string(rows) + " rows of " + PathText(ownfiles::Escaped(datName)) + ".");
    }
    return out;
}
