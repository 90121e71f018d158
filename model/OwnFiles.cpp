/*
 * Builds and reads back names that tie a temporary to the machine and process that made it, and
 * tells from them whether that process has ended. TempName puts the mark behind a base and hands
 * over to TempNameAfter, which appends host tag, process id, random characters and suffix. Parsing
 * peels these parts off from the end: SplitPid, then SplitHost, then MarkedBase or a comparison
 * with the caller's lead, so the layout must change on both sides together. IsGone joins the
 * parsed owner with a look at the process table. Separate helpers join, check, escape and rename
 * names.
 */
#include "model/OwnFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>

namespace ownfiles {

namespace {

// With a 180-byte base, a 10-digit process id and ".tmp" the name has 1 + 180 + 7 + 8 + 1 + 10 + 1
// + 6 + 4 = 218 bytes.
constexpr std::size_t kMaxBaseBytes = 180;   // room for the rest in a 255-byte name
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kHostChars = 8;

std::string RandomChars()
{
    // One generator per thread, so concurrent callers need no lock.
    static thread_local std::mt19937 rng{std::random_device{}()};
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(kRandomChars, 'X');
    for (char& c : s) c = chars[rng() % (sizeof chars - 1)];
    return s;
}

bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string MakeHostTag()
{
    // The machine's id where it has one, and its name: two machines sharing a folder
    // differ in at least one of them.
    std::string id;
    std::ifstream machine("/etc/machine-id");
    std::getline(machine, id);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    // getline has removed the line end, so this separator keeps id and host name apart in the
    // hash. An unreadable id file just leaves the first part empty.
    id += '\n';
    id += host;
    std::uint32_t h = 2166136261u;   // FNV-1a
    for (unsigned char c : id) {
        h ^= c;
        h *= 16777619u;
    }
    char text[kHostChars + 1];
    // Zero padding keeps the tag at exactly kHostChars digits, the fixed width SplitHost cuts off.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(h));
    return text;
}

// Splits "<rest><pid>-XXXXXX<suffix>": the id (0 when the name has another shape) and
// what stands before it.
long SplitPid(std::string_view name, std::string_view suffix, std::string_view& rest)
{
    // At least one digit, the '-' and the random part must stand before the suffix, 12 bytes with
    // ".tmp"; the unchecked substr calls below rely on it.
    if (name.size() < 1 + 1 + kRandomChars + suffix.size()) return 0;
    if (name.substr(name.size() - suffix.size()) != suffix) return 0;
    rest = name.substr(0, name.size() - suffix.size());
    std::string_view rnd = rest.substr(rest.size() - kRandomChars);
    for (char c : rnd)
        if (!IsAlnum(c)) return 0;
    rest.remove_suffix(kRandomChars);
    if (rest.empty() || rest.back() != '-') return 0;
    rest.remove_suffix(1);
    // Walks back over the digits: "x.123-AbC123.tmp" gives 123 and leaves "x." in rest.
    std::size_t digitsAt = rest.size();
    while (digitsAt > 0 && rest[digitsAt - 1] >= '0' && rest[digitsAt - 1] <= '9') --digitsAt;
    std::string_view digits = rest.substr(digitsAt);
    // std::to_string writes no leading zero, so such a name was not made here. The length limit
    // bounds the sum below before its range is checked.
    if (digits.empty() || digits.size() > 10 || digits.front() == '0') return 0;
    long pid = 0;
    for (char c : digits) pid = pid * 10 + (c - '0');
    rest = rest.substr(0, digitsAt);
    return pid > 0 && pid <= 0x7FFFFFFF ? pid : 0;
}

// Takes "<host>." off the end of rest when it is there; the tag, or "" without one.
std::string_view SplitHost(std::string_view& rest)
{
    // The dot before the tag is required but stays in rest, because MarkedBase expects it at the
    // end: ".a.qv580.0123abcd." becomes ".a.qv580.".
    if (rest.size() < kHostChars + 2 || rest.back() != '.' || rest[rest.size() - kHostChars - 2] != '.') return {};
    const std::string_view tag = rest.substr(rest.size() - kHostChars - 1, kHostChars);
    for (char c : tag)
        if (!IsLowerHex(c)) return {};
    rest.remove_suffix(kHostChars + 1);
    return tag;
}

// ".<base>.qv580." in front of the host and id: the base, or "" when the mark is missing.
std::string_view MarkedBase(std::string_view rest)
{
    const std::size_t tail = kMark.size() + 2;   // ".qv580."
    // The shortest match is 9 bytes, ".a.qv580.", which gives the base "a"; an empty base is
    // refused, so "" can mean no match.
    if (rest.size() < 1 + 1 + tail || rest.front() != '.') return {};
    std::string_view mark = rest.substr(rest.size() - tail);
    if (mark.front() != '.' || mark.back() != '.' || mark.substr(1, kMark.size()) != kMark) return {};
    return rest.substr(1, rest.size() - 1 - tail);
}

// The maker and base of an own temporary name.
SOwner ParseTemp(std::string_view name, std::string_view suffix, std::string_view* base)
{
    std::string_view rest;
    const long pid = SplitPid(name, suffix, rest);
    if (pid == 0) return {};
    // SplitHost shortens its argument, so it works on a copy and rest stays whole for the second
    // try.
    std::string_view withHost = rest;
    std::string_view tag = SplitHost(withHost);
    std::string_view b = tag.empty() ? std::string_view() : MarkedBase(withHost);
    if (b.empty()) {
        // Without a host tag (earlier versions); a base may itself end in 8 hex digits.
        tag = {};
        b = MarkedBase(rest);
    }
    if (b.empty()) return {};
    if (base) *base = b;
    return {pid, tag.empty() || tag == HostTag()};
}

} // namespace

const std::string& HostTag()
{
    // Computed at the first call and kept, so a host name changed later does not alter the tag
    // within this process.
    static const std::string tag = MakeHostTag();
    return tag;
}

std::string TempNameAfter(std::string_view lead, std::string_view suffix)
{
    std::string name(lead);
    name += HostTag();
    name += '.';
    name += std::to_string(static_cast<long>(::getpid()));
    name += '-';
    name += RandomChars();
    name += suffix;
    return name;
}

std::string TempName(std::string_view base, std::string_view suffix)
{
    // The cut is permanent: BaseOf gives back these 180 bytes, not the full original name.
    if (base.size() > kMaxBaseBytes) base = base.substr(0, kMaxBaseBytes);
    std::string lead = ".";
    lead += base;
    lead += '.';
    lead += kMark;
    lead += '.';
    return TempNameAfter(lead, suffix);
}

SOwner MakerOf(std::string_view name, std::string_view suffix)
{
    return ParseTemp(name, suffix, nullptr);
}

long OwnerOf(std::string_view name, std::string_view suffix)
{
    return MakerOf(name, suffix).pid;
}

std::string_view BaseOf(std::string_view name, std::string_view suffix)
{
    // The result is a view into the caller's name and must not outlive it.
    std::string_view base;
    return ParseTemp(name, suffix, &base) ? base : std::string_view();
}

SOwner MakerAfter(std::string_view name, std::string_view lead, std::string_view suffix)
{
    std::string_view rest;
    const long pid = SplitPid(name, suffix, rest);
    if (pid == 0) return {};
    if (rest == lead) return {pid, true};
    // SplitHost wants a '.' before the tag and leaves it in rest, so a lead must end in '.' for a
    // tagged name to match.
    const std::string_view tag = SplitHost(rest);
    if (tag.empty() || rest != lead) return {};
    return {pid, tag == HostTag()};
}

long PidAfter(std::string_view name, std::string_view lead, std::string_view suffix)
{
    return MakerAfter(name, lead, suffix).pid;
}

bool IsRunning(long pid)
{
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and just tests for the process. Any other error, such as EPERM for
    // another user's process, means that it exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    // A zombie has ended: its files belong to nobody.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (stat && std::getline(stat, text)) {
        // The command name stands in parentheses and may itself contain ')' or spaces, so the
        // state is found from the last ')': "12 (a) b) S" gives 'S'. Without a readable stat file
        // the process counts as running.
        std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size()) {
            char state = text[close + 2];
            if (state == 'Z' || state == 'X') return false;
        }
    }
    return true;
}

bool IsGone(const SOwner& owner)
{
    // The host is tested before the id, since a process id from another machine says nothing about
    // processes here.
    return owner && owner.thisHost && owner.pid != static_cast<long>(::getpid()) && !IsRunning(owner.pid);
}

bool IsPlainName(std::string_view name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string InFolder(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string Escaped(std::string_view name)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Doubling the backslash keeps a name that literally contains "\x0a" distinct from one
        // with an escaped line feed.
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7f) {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence (no overlong forms, no surrogates, at most U+10FFFF).
        std::size_t len = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        bool whole = len > 0 && i + len <= name.size();
        for (std::size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(name[i + k]) & 0xc0) == 0x80;
        // The range of the second byte depends on the first: 0xed 0xa0 would begin a surrogate,
        // 0xe0 0x80 an overlong form.
        if (whole && len >= 3) {
            const unsigned char c1 = static_cast<unsigned char>(name[i + 1]);
            if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
                (c == 0xf4 && c1 >= 0x90))
                whole = false;
        }
        // Just the first byte is escaped and scanning resumes at the next one, so a valid
        // character after a broken sequence is still shown.
        if (!whole) {
            escape(c);
            ++i;
            continue;
        }
        out.append(name.substr(i, len));
        i += len;
    }
    return out;
}

int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These errors mean that the kernel or file system lacks the flag; others, EEXIST among them,
    // are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // linkat fails with EEXIST if the name is taken, so check and claim are one step. If the
    // unlink then fails, its errno is returned while both names exist.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0)
        return ::unlinkat(fromDir, from.c_str(), 0) == 0 ? 0 : errno;
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a dangling link count as a taken name too.
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

} // namespace ownfiles
