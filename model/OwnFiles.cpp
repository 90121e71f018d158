#include "model/OwnFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdio.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "model/FileFault.h"

namespace ownfiles {

namespace {

constexpr std::size_t kMaxBaseBytes = 180;   // room for the rest in a 255-byte name
constexpr std::size_t kRandomChars = 6;

std::string RandomChars() {
    static thread_local std::mt19937 rng{std::random_device{}()};
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(kRandomChars, 'X');
    for (char& c : s)
        c = chars[rng() % (sizeof chars - 1)];
    return s;
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string TempName(std::string_view base, std::string_view suffix) {
    if (base.size() > kMaxBaseBytes)
        base = base.substr(0, kMaxBaseBytes);
    std::string name = ".";
    name += base;
    name += '.';
    name += kMark;
    name += '.';
    name += std::to_string(static_cast<long>(::getpid()));
    name += '-';
    name += RandomChars();
    name += suffix;
    return name;
}

std::string TempNameAfter(std::string_view lead, std::string_view suffix) {
    std::string name(lead);
    name += std::to_string(static_cast<long>(::getpid()));
    name += '-';
    name += RandomChars();
    name += suffix;
    return name;
}

namespace {

// Splits "<rest><pid>-XXXXXX<suffix>": the id (0 when the name has another shape) and
// what stands before it.
long SplitPid(std::string_view name, std::string_view suffix, std::string_view& rest) {
    if (name.size() < 1 + 1 + kRandomChars + suffix.size())
        return 0;
    if (name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    rest = name.substr(0, name.size() - suffix.size());
    std::string_view rnd = rest.substr(rest.size() - kRandomChars);
    for (char c : rnd)
        if (!IsAlnum(c))
            return 0;
    rest.remove_suffix(kRandomChars);
    if (rest.empty() || rest.back() != '-')
        return 0;
    rest.remove_suffix(1);
    std::size_t digitsAt = rest.size();
    while (digitsAt > 0 && rest[digitsAt - 1] >= '0' && rest[digitsAt - 1] <= '9')
        --digitsAt;
    std::string_view digits = rest.substr(digitsAt);
    if (digits.empty() || digits.size() > 10 || digits.front() == '0')
        return 0;
    long pid = 0;
    for (char c : digits)
        pid = pid * 10 + (c - '0');
    rest = rest.substr(0, digitsAt);
    return pid > 0 && pid <= 0x7FFFFFFF ? pid : 0;
}

// ".<base>.qv580." in front of the id: the base, or "" when the mark is missing.
std::string_view MarkedBase(std::string_view rest) {
    const std::size_t tail = kMark.size() + 2;   // ".qv580."
    if (rest.size() < 1 + 1 + tail || rest.front() != '.')
        return {};
    std::string_view mark = rest.substr(rest.size() - tail);
    if (mark.front() != '.' || mark.back() != '.' || mark.substr(1, kMark.size()) != kMark)
        return {};
    return rest.substr(1, rest.size() - 1 - tail);
}

} // namespace

long OwnerOf(std::string_view name, std::string_view suffix) {
    std::string_view rest;
    const long pid = SplitPid(name, suffix, rest);
    return pid != 0 && !MarkedBase(rest).empty() ? pid : 0;
}

std::string_view BaseOf(std::string_view name, std::string_view suffix) {
    std::string_view rest;
    return SplitPid(name, suffix, rest) != 0 ? MarkedBase(rest) : std::string_view();
}

long PidAfter(std::string_view name, std::string_view lead, std::string_view suffix) {
    std::string_view rest;
    const long pid = SplitPid(name, suffix, rest);
    return pid != 0 && rest == lead ? pid : 0;
}

bool IsRunning(long pid) {
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A zombie has ended: its files belong to nobody.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (stat && std::getline(stat, text)) {
        std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size()) {
            char state = text[close + 2];
            if (state == 'Z' || state == 'X')
                return false;
        }
    }
    return true;
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string InFolder(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0)
        return ::unlinkat(fromDir, from.c_str(), 0) == 0 ? 0 : errno;
    if (errno == EEXIST)
        return EEXIST;
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

int CreateTemp(const std::string& folder, std::string_view base, mode_t mode, std::string& path) {
    if (int err = InjectFault(EFileStep::CreateTemp, InFolder(folder, base)))
        return -err;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = InFolder(folder, TempName(base));
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -errno;
    }
    return -EEXIST;
}

int CreateTempFolder(const std::string& folder, std::string_view base, std::string& path) {
    if (int err = InjectFault(EFileStep::CreateTemp, InFolder(folder, base)))
        return err;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = InFolder(folder, TempName(base));
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            path = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

} // namespace ownfiles
