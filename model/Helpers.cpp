/*
 * Free functions for numbers, local time, text splitting, paths and child processes; they keep no
 * state between calls. GetScaleStep and FormatSignificant both start from SplitMantissaExponent,
 * and ParseTimeStamp and ParseDateTime both end in MakeLocalTime, which does the range checks. The
 * path functions cut where FolderEnd says. StartProcess hands out the pid that WaitProcess or
 * PollProcess must later collect.
 */
#include "model/Helpers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/NumText.h"

extern char** environ;

// ---- numbers ---------------------------------------------------------------

void SplitMantissaExponent(double x, double& mantissa, int& exponent) {
    // Infinity and NaN have no digits to split, so they pass through as the mantissa.
    if (!std::isfinite(x)) {
        mantissa = x;
        exponent = 0;
        return;
    }
    // Both parts come from the printed text, so the exponent agrees with the rounded mantissa:
    // 1234.5 prints as 1.234500e+03 and gives 1.2345 and 3, while 9.9999999 prints as 1.000000e+01
    // and gives 1 and 1. The mantissa is thus limited to six decimals.
    std::string s = FormatC("%e", x);
    std::size_t e = s.find('e');
    mantissa = AtoF(std::string_view(s).substr(0, e));
    exponent = e == std::string::npos ? 0 : AtoI(std::string_view(s).substr(e + 1));
}

namespace {

// m x 10^e with the power applied so that decimal results stay exact.
double Pow10Times(double m, int e) {
    if (e >= 0)
        return m * std::pow(10.0, e);
    // Negative powers of ten have no exact binary form, so it divides by the positive power: 3 /
    // 10 is the double nearest 0.3, while 3 * 0.1 is not.
    return m / std::pow(10.0, -e);
}

} // namespace

double GetScaleStep(double value, bool up) {
    if (!std::isfinite(value))
        return value;
    static const double series[3] = {1.0, 2.0, 5.0};
    double m = 0.0;
    int e = 0;
    SplitMantissaExponent(std::fabs(value), m, e);
    // Finds the largest series entry not above the mantissa, then moves one place. 5 up runs off
    // the end and becomes 1 with the next exponent, 10; 1 down becomes 5 with the previous one,
    // 0.5. For 0 no entry fits and k ends at -1, so up gives 1.
    int k = 2;
    while (k >= 0 && series[k] > m)
        --k;
    k += up ? 1 : -1;
    if (k > 2) {
        ++e;
        k = 0;
    } else if (k < 0) {
        --e;
        k = 2;
    }
    double r = Pow10Times(series[k], e);
    // The step works on the magnitude, so up from -2 gives -5.
    return value < 0 ? -r : r;
}

std::string FormatSignificant(int digits, double value) {
    // Zero would otherwise be written with digits - 1 decimals, such as 0.000.
    if (value == 0.0)
        return "0";
    double m = 0.0;
    int e = 0;
    SplitMantissaExponent(value, m, e);
    // Decimals that remain after the digits before the point: 4 digits of 12.3456 have e = 1, so 4
    // - 1 - 1 = 2 and the text is 12.35.
    long long d = static_cast<long long>(digits) - e - 1;
    // Bites only below 1, where the count would grow: 0.00123 with 4 digits asks for 6 decimals
    // but gets 3, hence 0.001.
    d = std::min<long long>(d, static_cast<long long>(digits) - 1);
    d = std::max<long long>(d, 0);
    d = std::min<long long>(d, 340); // more decimals than a double has
    int di = static_cast<int>(d);
    // The width di + 1 never pads, since a number with di decimals is at least that long.
    return FormatC("%*.*f", di + 1, di, value);
}

// Stops at the first character that is not a hex digit and gives 0 when there is none before it.
// Only the last eight digits count, and FFFFFFFF comes back as -1.
int ParseHex(std::string_view text) {
    std::string_view t = TrimLeft(text);
    std::uint32_t v = 0;
    for (char c : t) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        v = v * 16u + digit; // wraps like the 32-bit original
    }
    return static_cast<int>(v);
}

std::string ExtractNumber(std::string_view text) {
    static const char* chars = "0123456789+-.";
    // Takes the first run of these characters without checking that it forms a number: "ch12-3"
    // gives "12-3".
    std::size_t b = MbFindOneOf(text, chars);
    if (b == std::string_view::npos)
        return {};
    std::size_t e = b;
    // strchr also finds the terminating zero of chars, so a zero byte in the text needs its own
    // test.
    while (e < text.size() && std::strchr(chars, text[e]) && text[e] != '\0')
        ++e;
    return std::string(text.substr(b, e - b));
}

std::size_t ParseWordList(WordArray& out, std::string_view sep, std::string_view text) {
    StringArray pieces;
    SplitString(pieces, sep, text, false);
    out.clear();
    out.reserve(pieces.size());
    for (const std::string& p : pieces) {
        std::string n = ExtractNumber(p);
        // Pieces without a number are dropped, so out can be shorter than the list and later words
        // move up. The cast keeps the low 16 bits.
        if (!n.empty())
            out.push_back(static_cast<std::uint16_t>(AtoI64(n)));
    }
    return out.size();
}

std::string JoinWordArray(const WordArray& words, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i)
            out += sep;
        out += std::to_string(static_cast<unsigned>(words[i]));
    }
    return out;
}

// ---- time ------------------------------------------------------------------

namespace {

void Append2(std::string& out, int v) {
    // A negative value shows as 00; above 99 only the last two digits are written.
    if (v < 0) v = 0;
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

} // namespace

std::string FormatLocalTime(std::time_t t, std::string_view fmt) {
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    std::string out;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        // A % at the very end has no letter behind it and is copied as it stands.
        if (fmt[i] != '%' || i + 1 >= fmt.size()) {
            out += fmt[i];
            continue;
        }
        switch (fmt[++i]) {
        case 'y': Append2(out, (tm.tm_year + 1900) % 100); break;
        case 'Y': out += std::to_string(tm.tm_year + 1900); break;
        case 'm': Append2(out, tm.tm_mon + 1); break;
        case 'd': Append2(out, tm.tm_mday); break;
        case 'H': Append2(out, tm.tm_hour); break;
        case 'M': Append2(out, tm.tm_min); break;
        case 'S': Append2(out, tm.tm_sec); break;
        case 'X':
            Append2(out, tm.tm_hour);
            out += ':';
            Append2(out, tm.tm_min);
            out += ':';
            Append2(out, tm.tm_sec);
            break;
        case '%': out += '%'; break;
        default:
            out += '%';
            out += fmt[i];
            break;
        }
    }
    return out;
}

std::string GetNowTimeText() { return FormatLocalTime(std::time(nullptr), "%X"); }
std::string FormatDateMDY(std::time_t t) { return FormatLocalTime(t, "%m-%d-%Y"); }
std::string FormatDateYMD(std::time_t t) { return FormatLocalTime(t, "%Y/%m/%d"); }
std::string FormatTimeText(std::time_t t) { return FormatLocalTime(t, "%X"); }
std::string FormatDateTimeText(std::time_t t) { return FormatLocalTime(t, "%Y/%m/%d %X"); }

bool MakeLocalTime(int year, int month, int day, int hour, int minute, int second, std::time_t& t) {
    // mktime would carry minute 75 into the next hour rather than refuse it, so the ranges are
    // checked first.
    if (year < 1970 || year > 2038 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Leaves it to the library to find out whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    tm.tm_wday = -1; // mktime sets it on success; -1 is also a valid time
    std::time_t r = std::mktime(&tm);
    if (r == static_cast<std::time_t>(-1) && tm.tm_wday == -1)
        return false;
    t = r;
    return true;
}

namespace {

int CompleteYear(int year) {
    // 15 becomes 2015 and 98 becomes 1998. 39 to 69 land before 1970, which MakeLocalTime refuses.
    // A count from 1900 works too: 115 gives 2015.
    if (year >= 0 && year < 1900)
        return year <= 38 ? year + 2000 : year + 1900;
    return year;
}

// Value of the leading decimal digits (0 when none), clamped.
int LeadingDigits(std::string_view s) {
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
        // Clamping inside the loop keeps the next multiplication by ten in range, however long the
        // digit run is.
        if (v > INT_MAX)
            v = INT_MAX;
    }
    return static_cast<int>(v);
}

} // namespace

bool ParseTimeStamp(std::string_view text, std::time_t& t) {
    // The fields sit at fixed places, two characters each, and substr would throw if the text
    // ended before them. 240315103000 is 15 March 2024, 10:30:00; anything after the twelfth
    // character is ignored.
    if (text.size() < 12)
        return false;
    auto field = [&](std::size_t i) { return AtoI(text.substr(i, 2)); };
    int year = CompleteYear(field(0));
    return MakeLocalTime(year, field(2), field(4), field(6), field(8), field(10), t);
}

namespace {

// The separator position of one SplitDateFields step (npos: none).
std::size_t DateSeparator(std::string_view s) {
    // The order of this list decides, not the position: a '/' is taken even when a '-' comes
    // earlier. A separator at position 0 counts as not found.
    for (char c : {'/', '-', ':'}) {
        std::size_t i = MbFindChar(s, c);
        if (i != std::string_view::npos && i > 0)
            return i;
    }
    return std::string_view::npos;
}

} // namespace

bool SplitDateFields(std::string_view text, int& a, int& b, int& c) {
    std::size_t i = 0;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9'))
        i += MbCharLen(text, i);
    // The min keeps substr from throwing should the last character step overshoot the end.
    std::string_view r = text.substr(std::min(i, text.size()));
    // Missing fields stay 0: "3/15/2024" gives 3, 15, 2024 and "10:30" gives 10, 30, 0. Nothing is
    // refused here; judging the values is left to the caller.
    a = b = c = 0;
    std::size_t s1 = DateSeparator(r);
    if (s1 == std::string_view::npos) {
        a = LeadingDigits(r);
        return true;
    }
    a = LeadingDigits(r.substr(0, s1));
    r = r.substr(s1 + 1);
    std::size_t s2 = DateSeparator(r);
    if (s2 == std::string_view::npos) {
        b = LeadingDigits(r);
        return true;
    }
    b = LeadingDigits(r.substr(0, s2));
    c = LeadingDigits(r.substr(s2 + 1));
    return true;
}

bool ParseDateTime(std::string_view date, std::string_view time, std::time_t& t) {
    int month, day, year, hour, minute, second;
    // The date is read as month, day, year. An empty date gives month 0 and fails in
    // MakeLocalTime, while an empty time means midnight.
    SplitDateFields(date, month, day, year);
    SplitDateFields(time, hour, minute, second);
    return MakeLocalTime(CompleteYear(year), month, day, hour, minute, second, t);
}

// ---- text ------------------------------------------------------------------

std::size_t SplitString(StringArray& out, std::string_view sep, std::string_view text, bool trim) {
    // Cleared before text is read, so text must not view a string held in out.
    out.clear();
    out.reserve(100);
    std::string_view r = text;
    // Runs at least once, so an empty text gives one empty piece.
    do {
        if (trim)
            r = TrimLeft(r);
        std::size_t i = sep.empty() ? std::string_view::npos : MbFind(r, sep);
        if (i == std::string_view::npos) {
            out.emplace_back(r);
            r = {};
        } else {
            out.emplace_back(r.substr(0, i));
            r = r.substr(i + sep.size());
            // A separator at the end leaves nothing for another round, so the empty last piece is
            // added here: "a;b;" gives "a", "b" and "".
            if (r.empty())
                out.emplace_back();
        }
    } while (!r.empty());
    return out.size();
}

std::size_t SplitByChar(StringArray& out, char sep, std::string_view text) {
    out.clear();
    out.reserve(100);
    std::size_t start = 0;
    for (;;) {
        std::size_t i = MbFindChar(text, sep, start);
        if (i == std::string_view::npos) {
            // The rest is added even when empty, so there is one piece more than there are
            // separators.
            out.emplace_back(text.substr(start));
            break;
        }
        out.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return out.size();
}

std::string GetNextToken(std::string_view text, char sep, int& pos) {
    std::size_t p = pos < 0 ? 0 : static_cast<std::size_t>(pos);
    if (p > text.size())
        p = text.size();
    // pos was left on the separator that ended the previous token, so that one and any repeats are
    // skipped here.
    while (p < text.size() && text[p] == sep)
        ++p;
    pos = static_cast<int>(p);
    if (p >= text.size())
        return {};
    // Quotes shield separators and stay in the token: in a "b c" d, starting from pos 1, the
    // result is "b c" with its quotes and pos becomes 7. An unclosed quote runs to the end of the
    // text.
    bool quoted = false;
    std::size_t i = p;
    while (i < text.size()) {
        std::size_t len = MbCharLen(text, i);
        // Only single-byte characters are compared, so a byte inside a longer one is not taken for
        // a quote or separator.
        if (len == 1) {
            if (text[i] == '"')
                quoted = !quoted;
            else if (text[i] == sep && !quoted)
                break;
        }
        i += len;
    }
    pos = static_cast<int>(i);
    return std::string(text.substr(p, i - p));
}

std::size_t SplitTokens(StringArray& out, std::string_view text) {
    out.clear();
    out.reserve(100);
    int pos = 0;
    for (;;) {
        std::string tok = GetNextToken(text, ' ', pos);
        // Empty can only mean the end of the text: separators are skipped first, and a quoted
        // empty argument still returns its two quotes.
        if (tok.empty())
            break;
        out.push_back(std::move(tok));
    }
    return out.size();
}

namespace {

template <typename C> std::string JoinItems(const C& items, std::string_view sep) {
    std::string out;
    bool first = true;
    for (const std::string& s : items) {
        if (!first)
            out += sep;
        out += s;
        first = false;
    }
    return out;
}

} // namespace

std::string JoinStringList(const StringList& items, std::string_view sep) { return JoinItems(items, sep); }
std::string JoinStringArray(const StringArray& items, std::string_view sep) { return JoinItems(items, sep); }

// ---- paths -----------------------------------------------------------------

namespace {

// Index just behind the folder part of path (the last separator, or a drive "X:").
std::size_t FolderEnd(std::string_view path) {
    std::size_t last = std::string_view::npos;
    // Goes forward by whole characters, because a byte inside a multibyte character can have the
    // value of a backslash.
    for (std::size_t i = 0; i < path.size(); i += MbCharLen(path, i)) {
        if (MbCharLen(path, i) == 1 && (path[i] == '/' || path[i] == '\\'))
            last = i;
    }
    if (last != std::string_view::npos)
        return last + 1;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return 2;
    return 0;
}

} // namespace

std::string GetFileTitleExt(std::string_view path) { return std::string(path.substr(FolderEnd(path))); }

std::string SplitPathName(std::string_view path, std::string& folder) {
    std::size_t e = FolderEnd(path);
    // The folder keeps its separator, so folder and name joined give the path again: "/data/a.txt"
    // splits into "/data/" and "a.txt". The name is cut afterwards, so path must not view folder.
    folder.assign(path.substr(0, e));
    return std::string(path.substr(e));
}

// ---- file prompt helpers -----------------------------------------------------

std::string DefaultExtension(std::string_view defExtText) {
    std::size_t dot = MbFindChar(defExtText, '.');
    if (dot == std::string_view::npos)
        return {};
    // Only the first pattern counts: "*.txt;*.csv" gives "txt". An extension that is itself a
    // wildcard, as in "*.*", gives none.
    std::string_view ext = defExtText.substr(dot + 1);
    std::size_t semi = MbFindChar(ext, ';');
    if (semi != std::string_view::npos)
        ext = ext.substr(0, semi);
    if (ext.find('*') != std::string_view::npos || ext.find('?') != std::string_view::npos)
        return {};
    return std::string(ext);
}

std::string ApplyDefaultExtension(std::string_view path, std::string_view ext) {
    std::string p(path);
    if (ext.empty())
        return p;
    // Only the name is searched for a dot, so "/v1.2/run" still gets the extension. A path ending
    // in a separator has no name to extend.
    std::string name = GetFileTitleExt(path);
    if (name.empty() || MbFindChar(name, '.') != std::string::npos)
        return p;
    p += '.';
    p += ext;
    return p;
}

std::string BuildFileFilter(std::string_view desc, std::string_view pattern, std::string_view allFilesText) {
    std::string out;
    if (!desc.empty() && !pattern.empty()) {
        StringArray pats;
        SplitByChar(pats, ';', pattern);
        StringArray all;
        for (const std::string& p0 : pats) {
            std::string p(Trim(p0));
            if (p.empty())
                continue;
            // Lists each pattern in lower case, upper case and as given, for file systems where
            // case matters; "*.txt" adds two entries because its repeat is dropped.
            for (const std::string& v : {MbToLowerAscii(p), MbToUpperAscii(p), p}) {
                if (std::find(all.begin(), all.end(), v) == all.end())
                    all.push_back(v);
            }
        }
        out += desc;
        out += '|';
        out += JoinStringArray(all, ";");
        out += '|';
    }
    out += allFilesText;
    out += "|*";
    return out;
}

// ---- processes -------------------------------------------------------------

std::string CommandLineText(const StringArray& argv) {
    std::string out;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i == 0) {
            out += argv[0];
        } else {
            out += " \"";
            out += argv[i];
            out += '"';
        }
    }
    return out;
}

int StartProcess(const StringArray& argv, long& pid) {
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp finds the end of the arguments by this null. The other pointers refer to argv's
    // own strings, which must stay unchanged until the call returns.
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The child keeps only descriptors 0 to 2. Without this it would also inherit the program's
    // open files that are not marked close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif
    pid_t child = 0;
    // Looks argv[0] up in PATH when it has no slash, and returns the error number itself instead
    // of setting errno. pid is written only on success.
    int rc = posix_spawnp(&child, argv[0].c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return rc;
    pid = static_cast<long>(child);
    return 0;
}

namespace {

int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Follows the shell's numbering: a child ended by signal 9 gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int WaitProcess(long pid) {
    int status = 0;
    for (;;) {
        pid_t r = waitpid(static_cast<pid_t>(pid), &status, 0);
        if (r == static_cast<pid_t>(pid))
            return ExitCodeOf(status);
        // A signal handler can interrupt the wait while the child still runs, so it waits again.
        // Other errors, such as a pid already collected, end it with -1.
        if (r < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

bool PollProcess(long pid, int& exitCode) {
    int status = 0;
    pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (r == 0)
        return false;
    // A failed waitpid also counts as finished, with code -1, so a polling loop ends. Success
    // collects the child, and its pid must not be waited for again.
    exitCode = r == static_cast<pid_t>(pid) ? ExitCodeOf(status) : -1;
    return true;
}
