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
#include <string_view>

#include "app/logic/HddHeader.h"
#include "datafiles/Attribute.h"
#include "datafiles/RecFileIo.h"
#include "model/NumText.h"
#include "model/OwnFiles.h"

namespace {

constexpr std::size_t kMaxHeaderBytes = 1u << 20;
constexpr std::string_view kHdr = ".hdr";
constexpr std::string_view kNoRows = "\r\nNUM_SAMPS 0\r\n";
constexpr std::string_view kNoEnd = "\r\nEND 0\r\n";

class CFd {
public:
    explicit CFd(int fd) : m_Fd(fd) {}
    ~CFd()
    {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

bool ReadUpTo(int fd, std::size_t limit, std::string& text)
{
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > limit) return false;
    }
}

bool HasLine(const StringArray& lines, std::string_view line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A header the program's recording wrote for "<base>.hdr" before its first row.
bool IsFirstHeader(const std::string& name, const std::string& text, const StringArray& lines)
{
    if (lines.empty() || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    if (text.find(kNoRows) == std::string::npos || text.find(kNoEnd) == std::string::npos) return false;
    std::string dataset = HeaderText(name);
    std::replace(dataset.begin(), dataset.end(), '.', '_');
    const std::string dat = name.substr(0, name.size() - kHdr.size()) + ".dat";
    return lines.front() == "DATASET " + dataset && HasLine(lines, "VERSION 1") && HasLine(lines, "NUM_SAMPS 0") &&
           HasLine(lines, "END 0") && HasLine(lines, "FILENAME " + HeaderText(dat)) && HasLine(lines, "DATA") &&
           HasLine(lines, "DEVICE QV580");
}

std::string WithRows(std::string text, std::uint64_t rows)
{
    const std::string n = std::to_string(rows);
    const std::size_t at = text.find(kNoRows);
    text.replace(at, kNoRows.size(), "\r\nNUM_SAMPS " + n + "\r\n");
    const std::size_t end = text.find(kNoEnd);
    text.replace(end, kNoEnd.size(), "\r\nEND " + n + "\r\n");
    return text;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes name from the folder only while it is still that file.
void RemoveIfSame(int dirFd, const std::string& name, const struct stat& known)
{
    struct stat now {};
    if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, known) &&
        S_ISREG(now.st_mode))
        ::unlinkat(dirFd, name.c_str(), 0);
}

std::vector<std::string> HeaderNames(int dirFd)
{
    std::vector<std::string> names;
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (dirent* e = ::readdir(dir)) {
        const std::string_view n = e->d_name;
        if (n.size() > kHdr.size() && n.substr(n.size() - kHdr.size()) == kHdr) names.emplace_back(n);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> FinishInterruptedRecordings(const std::string& folder)
{
    std::vector<std::string> out;
    const CFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) return out;
    const uid_t user = ::geteuid();
    for (const std::string& name : HeaderNames(dir.Get())) {
        const CFd hdr(::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat hs {};
        if (hdr.Get() < 0 || ::fstat(hdr.Get(), &hs) != 0 || !S_ISREG(hs.st_mode) || hs.st_uid != user ||
            static_cast<std::uint64_t>(hs.st_size) > kMaxHeaderBytes)
            continue;
        std::string text;
        if (!ReadUpTo(hdr.Get(), kMaxHeaderBytes, text) || text.find(kNoRows) == std::string::npos) continue;
        StringArray lines;
        SplitTextLines(text, lines);
        if (!IsFirstHeader(name, text, lines)) continue;

        // Its ".dat": none, or a regular file of this user that nobody writes now.
        const std::string datName = name.substr(0, name.size() - kHdr.size()) + ".dat";
        struct stat ds {};
        bool hasDat = false;
        CFd dat(::openat(dir.Get(), datName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (dat.Get() >= 0) {
            if (::fstat(dat.Get(), &ds) != 0 || !S_ISREG(ds.st_mode) || ds.st_uid != user) continue;
            if (::flock(dat.Get(), LOCK_EX | LOCK_NB) != 0) continue;   // still being recorded
            hasDat = true;
        } else if (errno != ENOENT) {
            continue;
        }

        // The row layout as the reader sees it (it takes no header of no rows, and its
        // verdict depends on the ".dat": only the layout counts here).
        Attribute a;
        a.m_HeaderPath = ownfiles::InFolder(folder, name);
        StringArray parsed;
        SplitTextLines(WithRows(text, 1), parsed);
        (void)a.ParseLines(parsed);
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(a.GetElementSize()) * a.m_ChNumbers.size();
        if (rowBytes == 0) continue;
        const std::uint64_t rows = hasDat ? static_cast<std::uint64_t>(ds.st_size) / rowBytes : 0;
        if (rows == 0) {
            if (hasDat) RemoveIfSame(dir.Get(), datName, ds);
            RemoveIfSame(dir.Get(), name, hs);
            out.push_back(PathText(a.m_HeaderPath) + ": the recording was cut off before its first row and is removed.");
            continue;
        }
        const std::string fixed = WithRows(text, rows);
        // The reader takes the finished pair.
        StringArray check;
        SplitTextLines(fixed, check);
        Attribute b;
        b.m_HeaderPath = a.m_HeaderPath;
        if (!b.ParseLines(check)) continue;
        const std::string error = ReplaceFileText(a.m_HeaderPath, fixed);
        if (!error.empty()) {
            out.push_back(error);
            continue;
        }
        out.push_back(PathText(a.m_HeaderPath) + ": the recording was cut off; its header now names the " +
                      std::to_string(rows) + " rows of " + datName + ".");
    }
    return out;
}
