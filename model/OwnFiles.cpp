#include "model/OwnFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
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
    name += std::to_string(static_cast<long>(::getpid()));
    name += '-';
    name += RandomChars();
    name += suffix;
    return name;
}

long OwnerOf(std::string_view name, std::string_view suffix) {
    // ".<base>.<pid>-XXXXXX<suffix>"
    if (name.size() < 1 + 1 + 1 + 1 + kRandomChars + suffix.size() || name.front() != '.')
        return 0;
    if (name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    std::string_view rest = name.substr(0, name.size() - suffix.size());
    std::string_view rnd = rest.substr(rest.size() - kRandomChars);
    for (char c : rnd)
        if (!IsAlnum(c))
            return 0;
    rest.remove_suffix(kRandomChars);
    if (rest.empty() || rest.back() != '-')
        return 0;
    rest.remove_suffix(1);
    std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return 0;
    std::string_view digits = rest.substr(dot + 1);
    if (digits.empty() || digits.size() > 10)
        return 0;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid > 0 && pid <= 0x7FFFFFFF ? pid : 0;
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

std::string InFolder(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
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
