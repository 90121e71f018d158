/*
 * Handles narrow text and numbers: it walks strings by whole characters of the current code page,
 * converts them to and from UTF-8, and formats and parses numbers with a fixed decimal point. The
 * code page is one atomic setting, read again at each character step, so it should not change
 * while text is being processed. MbCharLen turns it into a step width, on which the searches,
 * comparisons and folding rest. In parsing, the AtoF and AtoI family reads a number at the start
 * of the text and tolerates what follows, while the Parse functions accept only a text that is one
 * number apart from blanks around it.
 */
#include "model/NumText.h"

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <limits>
#include <locale.h>
#include <mutex>

// ---- code page -------------------------------------------------------------

namespace {

// ASCII-only lower case for code-page names; touches no code-page setting, so it
// is safe while that setting is being initialised.
std::string LowerName(std::string_view name) {
    std::string low(name);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return low;
}

// Leaves cp untouched when the name is unknown, which is how CodePageFromEnvironment keeps its
// default. Trim and LowerName must not ask for the code page, because this runs while the static
// in CodePageSetting is being built and would enter that initialisation again.
bool CodePageFromName(std::string_view name, CodePage& cp) {
    const std::string low = LowerName(Trim(name));
    if (low == "932" || low == "cp932" || low == "sjis" || low == "shift_jis" || low == "shift-jis" ||
        low == "windows-31j") {
        cp = CodePage::Cp932;
    } else if (low == "utf-8" || low == "utf8" || low == "65001") {
        cp = CodePage::Utf8;
    } else if (low == "1252" || low == "cp1252" || low == "latin1" || low == "iso-8859-1") {
        cp = CodePage::SingleByte;
    } else {
        return false;
    }
    return true;
}

// QV580_CODEPAGE, read once at the first text operation; an unknown or empty
// value keeps the default.
CodePage CodePageFromEnvironment() {
    CodePage cp = CodePage::Cp932;
    if (const char* env = std::getenv("QV580_CODEPAGE"))
        (void)CodePageFromName(env, cp);
    return cp;
}

// The function-local static is built once, on first use, even with several threads. If the first
// use is SetNarrowCodePage, the environment is still read, and then the stored value replaces it.
std::atomic<int>& CodePageSetting() {
    static std::atomic<int> cp{static_cast<int>(CodePageFromEnvironment())};
    return cp;
}

// The gap from 0xA0 to 0xDF is deliberate: CP932 has its single-byte half-width katakana there.
inline bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// Trail bytes overlap ASCII: 0x5C, the backslash, and the letters can be the second half of a
// character. A plain byte search would therefore find characters that are not there.
inline bool IsCp932Trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Needs i < s.size(). Returns 1 for ASCII and also for a byte that starts no complete sequence, so
// a caller moves on in both cases and tells them apart by the byte's value. For E3 81 at the end
// of s, n is 3, i + 3 exceeds the size and the result is 1.
std::size_t Utf8SeqLen(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (c < 0x80) return 1;
    else if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    else return 1;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 1;
    }
    return n;
}

} // namespace

void SetNarrowCodePage(CodePage cp) { CodePageSetting().store(static_cast<int>(cp)); }

CodePage GetNarrowCodePage() { return static_cast<CodePage>(CodePageSetting().load()); }

// The name is resolved into a local first, so an unknown name leaves the current setting alone.
bool SetNarrowCodePageByName(std::string_view name) {
    CodePage cp = CodePage::Cp932;
    if (!CodePageFromName(name, cp))
        return false;
    SetNarrowCodePage(cp);
    return true;
}

// Tells only that the byte could open a longer character. Whether it does depends on the bytes
// after it, which MbCharLen checks; MbWholeLength uses the difference between the two answers to
// spot a cut-off character.
bool IsMbLeadByte(unsigned char c) {
    switch (GetNarrowCodePage()) {
    case CodePage::Cp932: return IsCp932Lead(c);
    case CodePage::Utf8: return c >= 0xC2 && c <= 0xF4;
    case CodePage::SingleByte: return false;
    }
    return false;
}

// The result is at least 1, even past the end, so a loop that adds it always ends. The index must
// stand at the start of a character: a CP932 trail byte can look like a lead byte, and a walk
// begun there would pair the wrong bytes.
std::size_t MbCharLen(std::string_view s, std::size_t i) {
    if (i >= s.size())
        return 1;
    switch (GetNarrowCodePage()) {
    case CodePage::Cp932:
        // A lead byte pairs only with a byte that can follow it: a lone lead
        // byte before a separator (',', ' ', CR) stays a byte of its own.
        return (IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
                IsCp932Trail(static_cast<unsigned char>(s[i + 1])))
                   ? 2
                   : 1;
    case CodePage::Utf8: return Utf8SeqLen(s, i);
    case CodePage::SingleByte: return 1;
    }
    return 1;
}

// Gives the longest cut of at most n bytes that splits no character. With CP932 bytes 41 82 A0 and
// n = 2, the walk reaches 1, sees that 1 + 2 is more than 2, and returns 1. It walks from the
// front because a boundary cannot be told from the bytes around n alone.
std::size_t MbBoundaryAtOrBefore(std::string_view s, std::size_t n) {
    if (n >= s.size())
        return s.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t len = MbCharLen(s, i);
        if (i + len > n)
            break;
        i += len;
    }
    return i;
}

// Returns the length without a character cut off at the end. A stray lead byte in the middle is
// not a cut and stays. For UTF-8 bytes 41 E3 81, the byte E3 has length 1 though it is a lead
// byte, only 81 follows it up to the end, and the result is 1.
std::size_t MbWholeLength(std::string_view s) {
    const CodePage cp = GetNarrowCodePage();
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t len = MbCharLen(s, i);
        if (len == 1 && IsMbLeadByte(static_cast<unsigned char>(s[i]))) {
            // A lead byte on its own: the start of a character that the end cut off?
            std::size_t j = i + 1;
            // A cut UTF-8 character may already have some of its continuation bytes, so they are
            // passed over before looking for the end. In CP932 only the lead byte itself can be
            // left over, and j stays at i + 1.
            if (cp == CodePage::Utf8)
                while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80)
                    ++j;
            if (j == s.size())
                return i;
        }
        i += len;
    }
    return s.size();
}

std::string MbWholeText(std::string_view s) { return std::string(s.substr(0, MbWholeLength(s))); }

// Compares only at character starts, so a match cannot begin on a trail byte: in CP932 a backslash
// is not found in 83 5C. The start index must be a character boundary. An empty search text is
// found at from itself, as with std::string_view::find.
std::size_t MbFind(std::string_view s, std::string_view what, std::size_t from) {
    if (what.empty())
        return from <= s.size() ? from : std::string_view::npos;
    // Here each byte is a character, so the plain search gives the same answer without the
    // stepping.
    if (GetNarrowCodePage() == CodePage::SingleByte)
        return s.find(what, from);
    for (std::size_t i = from; i + what.size() <= s.size(); i += MbCharLen(s, i)) {
        if (s.compare(i, what.size(), what) == 0)
            return i;
    }
    return std::string_view::npos;
}

std::size_t MbFindChar(std::string_view s, char c, std::size_t from) {
    for (std::size_t i = from; i < s.size(); i += MbCharLen(s, i)) {
        // The length test matters when c is not ASCII: the same value may be the lead byte of a
        // longer character, which is no match for a single one.
        if (s[i] == c && MbCharLen(s, i) == 1)
            return i;
    }
    return std::string_view::npos;
}

std::size_t MbFindOneOf(std::string_view s, std::string_view chars, std::size_t from) {
    for (std::size_t i = from; i < s.size(); i += MbCharLen(s, i)) {
        if (MbCharLen(s, i) == 1 && chars.find(s[i]) != std::string_view::npos)
            return i;
    }
    return std::string_view::npos;
}

// Scans forward and remembers the last hit. Walking backwards would not work in CP932, where a
// byte such as 0x5C does not show whether it is a character or the second half of one.
std::size_t MbReverseFindChar(std::string_view s, char c) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); i += MbCharLen(s, i)) {
        if (s[i] == c && MbCharLen(s, i) == 1)
            found = i;
    }
    return found;
}

namespace {

template <typename Fold> std::string FoldAscii(std::string_view s, Fold fold) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size();) {
        // Lengths are measured on the untouched s, whose indexes match those of out because
        // folding replaces bytes one for one. Longer characters are skipped whole: folding the
        // trail byte of 82 61 to 41 would turn it into another character.
        std::size_t len = MbCharLen(s, i);
        if (len == 1)
            out[i] = fold(out[i]);
        i += len;
    }
    return out;
}

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string MbToUpperAscii(std::string_view s) { return FoldAscii(s, UpperAscii); }
std::string MbToLowerAscii(std::string_view s) { return FoldAscii(s, LowerAscii); }

// Orders by first byte, then by character length, then by the remaining bytes, with only ASCII
// letters folded. Bytes compare as unsigned, so those from 0x80 up sort after ASCII. When one text
// is the start of the other, the shorter comes first: AB against abc gives -1. MbNoCaseKey must
// keep to the same order.
int MbCompareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::size_t la = MbCharLen(a, i), lb = MbCharLen(b, j);
        unsigned char ca = static_cast<unsigned char>(la == 1 ? LowerAscii(a[i]) : a[i]);
        unsigned char cb = static_cast<unsigned char>(lb == 1 ? LowerAscii(b[j]) : b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (la != lb)
            return la < lb ? -1 : 1;
        for (std::size_t k = 1; k < la; ++k) {
            unsigned char x = static_cast<unsigned char>(a[i + k]), y = static_cast<unsigned char>(b[j + k]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        i += la;
        j += lb;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Builds a key whose plain std::string order and equality match MbCompareNoCase, so a text can be
// folded once and compared many times. A change to either function has to be made in both.
std::string MbNoCaseKey(std::string_view s) {
    // A byte below 0x80 is a character of its own in every code page: it stands for
    // itself, folded. A character that starts with a higher byte is that byte, its
    // length and its further bytes, so that on an equal first byte the shorter
    // character comes first, as in MbCompareNoCase.
    std::string key;
    key.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            key += LowerAscii(c);
            ++i;
            continue;
        }
        const std::size_t len = MbCharLen(s, i);
        // In CP932 the bytes 82 A0 become 82 02 A0. The length stands before the further bytes so
        // that it decides first.
        key += c;
        key += static_cast<char>(len);
        key.append(s.data() + i + 1, len - 1);
        i += len;
    }
    return key;
}

bool MbStartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (prefix.size() > s.size())
        return false;
    // The prefix has to end between two characters of s. In CP932 the single byte 82 is therefore
    // no prefix of 82 A0: the boundary at or before 1 is 0.
    if (MbBoundaryAtOrBefore(s, prefix.size()) != prefix.size())
        return false;
    return MbCompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

bool MbEndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (suffix.size() > s.size())
        return false;
    std::size_t start = s.size() - suffix.size();
    // start must be a character boundary of s
    std::size_t i = 0;
    // The walk steps over start when the suffix would begin inside a character. With CP932 bytes
    // 83 5C and a backslash as suffix, start is 1 but i goes from 0 to 2, so the answer is false.
    while (i < start)
        i += MbCharLen(s, i);
    if (i != start)
        return false;
    return MbCompareNoCase(s.substr(start), suffix) == 0;
}

// A fixed list, so the answer does not vary with the locale as isspace can. These bytes all lie
// below 0x40, where CP932 has no trail bytes, so TrimRight may step back byte by byte without
// cutting a character.
bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlankChar(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsBlankChar(s[n - 1]))
        --n;
    return s.substr(0, n);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// ---- conversion at the GUI boundary ------------------------------------------

namespace {

const char* IconvName(CodePage cp) {
    switch (cp) {
    case CodePage::Cp932: return "CP932";
    case CodePage::SingleByte: return "CP1252";
    case CodePage::Utf8: return "UTF-8";
    }
    return "UTF-8";
}

void AppendHexEscape(std::string& out, unsigned char c) {
    static const char* hex = "0123456789ABCDEF";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}

// Converts with iconv; on a byte that does not convert, onBad appends a
// replacement and returns how many input bytes to skip.
template <typename OnBad>
std::string Convert(const char* to, const char* from, std::string_view in, OnBad onBad) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter the whole text goes through onBad, ASCII included, so the result
        // consists of replacements instead of being empty.
        for (std::size_t i = 0; i < in.size();)
            i += onBad(out, in, i);
        return out;
    }
    out.reserve(in.size() * 2);
    std::size_t pos = 0;
    char buf[1024];
    while (pos < in.size()) {
        char* src = const_cast<char*>(in.data() + pos);
        std::size_t srcLeft = in.size() - pos;
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // errno is saved at once, because the append below may allocate and change it.
        int err = errno;
        out.append(buf, static_cast<std::size_t>(dst - buf));
        // iconv advances src past what it converted, also when it stops early. The output written
        // so far is therefore kept, and pos stands at the first byte not yet converted.
        pos = static_cast<std::size_t>(src - in.data());
        if (r == static_cast<std::size_t>(-1)) {
            // Only buf was full: the next pass goes on from pos with an empty buffer.
            if (err == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end)
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // onBad must return at least 1, or the loop would meet the same byte again without
            // end. The converter is reset before this so that the next pass starts from its
            // initial state.
            pos += onBad(out, in, pos);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string NarrowToUtf8(std::string_view narrow) {
    CodePage cp = GetNarrowCodePage();
    auto bad = [](std::string& out, std::string_view in, std::size_t i) -> std::size_t {
        AppendHexEscape(out, static_cast<unsigned char>(in[i]));
        return 1;
    };
    if (cp == CodePage::Utf8) {
        std::string out;
        out.reserve(narrow.size());
        for (std::size_t i = 0; i < narrow.size();) {
            unsigned char c = static_cast<unsigned char>(narrow[i]);
            std::size_t len = Utf8SeqLen(narrow, i);
            // Utf8SeqLen gives 1 for a broken sequence as well as for ASCII, so the byte value has
            // to decide. A lone FF is written as the four characters \xFF.
            if (c >= 0x80 && len == 1) {
                AppendHexEscape(out, c);
            } else {
                out.append(narrow.substr(i, len));
            }
            i += len;
        }
        return out;
    }
    // The ASCII range is the same on both sides of the conversion, so such text is returned as it
    // is and no converter is opened.
    bool ascii = true;
    for (char c : narrow)
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii)
        return std::string(narrow);
    return Convert("UTF-8", IconvName(cp), narrow, bad);
}

std::string Utf8ToNarrow(std::string_view utf8) {
    CodePage cp = GetNarrowCodePage();
    bool ascii = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii || cp == CodePage::Utf8)
        return std::string(utf8);
    return Convert(IconvName(cp), "UTF-8", utf8,
                   [](std::string& out, std::string_view in, std::size_t i) -> std::size_t {
                       out += '?';
                       // Skips the whole UTF-8 character, so a four-byte character that the code
                       // page lacks gives one question mark instead of four.
                       return Utf8SeqLen(in, i);
                   });
}

// ---- the program's own texts and paths in messages -----------------------------

// Program literals are UTF-8 in the source (the rule in NumText.h); this is
// the one place they become narrow text.
std::string ProgramText(std::u8string_view utf8) {
    return Utf8ToNarrow(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::string PathText(std::string_view path) { return Utf8ToNarrow(path); }

// ---- formatting ------------------------------------------------------------

namespace {

// Created once and kept for the life of the program, so that scopes on several threads can share
// it.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the locale of the calling thread only, so that snprintf writes a point as decimal sign
// whatever locale the program has set, and puts the old one back when the scope ends, also by an
// exception. If the C locale could not be created, m_Old is null and nothing is switched.
class CLocaleScope {
public:
    CLocaleScope() : m_Old(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (m_Old)
            uselocale(m_Old);
    }

private:
    locale_t m_Old;
};

template <typename T> void AppendPrintf(std::string& out, const std::string& spec, T value) {
    char buf[512];
    // The spec must match T, as the compiler cannot check a format built at run time. snprintf
    // returns the full length even when it had to cut, which gives the exact size for the second
    // call; the extra byte there is for the terminator. Appending by count keeps a zero byte
    // written by %c.
    int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    out += big;
}

// Pads a formatted number to width after widening its exponent.
void PadNumber(std::string& s, int width, bool left, bool zero) {
    if (width <= 0 || static_cast<int>(s.size()) >= width)
        return;
    std::size_t pad = static_cast<std::size_t>(width) - s.size();
    // Left alignment is tested first because it overrides zero padding, as in printf.
    if (left) {
        s.append(pad, ' ');
    } else if (zero) {
        // Zeros go between sign and digits: -1.5 at width 7 becomes -0001.5.
        std::size_t at = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
        s.insert(at, pad, '0');
    } else {
        s.insert(0, pad, ' ');
    }
}

} // namespace

// Brings a two-digit exponent to three digits: 1.5e+07 becomes 1.5e+007. Text without an exponent,
// with three or more exponent digits, or with something other than digits after the e comes back
// unchanged.
std::string WidenExponent(std::string_view number) {
    std::size_t e = number.find_last_of("eE");
    if (e == std::string_view::npos || e + 2 > number.size())
        return std::string(number);
    std::size_t d = e + 1;
    if (number[d] == '+' || number[d] == '-')
        ++d;
    std::size_t digits = number.size() - d;
    if (digits == 0 || digits >= 3)
        return std::string(number);
    for (std::size_t k = d; k < number.size(); ++k)
        if (number[k] < '0' || number[k] > '9')
            return std::string(number);
    // Only a number: mantissa digits before the exponent.
    if (e == 0 || !((number[e - 1] >= '0' && number[e - 1] <= '9') || number[e - 1] == '.'))
        return std::string(number);
    std::string out(number.substr(0, d));
    out.append(3 - digits, '0');
    out.append(number.substr(d));
    return out;
}

// Takes the format apart, rebuilds each conversion as a spec of its own and prints it through
// AppendPrintf. Each branch must fetch its argument with exactly the type the caller passed, even
// if the value is not used, since the following conversions read on from there. A null format
// gives an empty string.
std::string VFormatC(const char* fmt, va_list ap) {
    std::string out;
    if (!fmt)
        return out;
    CLocaleScope scope;
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            const char* q = p;
            while (*q && *q != '%')
                ++q;
            out.append(p, static_cast<std::size_t>(q - p));
            p = q;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        // flags
        bool left = false, zero = false;
        std::string flags;
        while (*p && std::strchr("-+ #0'", *p)) {
            if (*p == '-') left = true;
            if (*p == '0') zero = true;
            // The apostrophe, which asks for digit grouping, is accepted but not passed on.
            if (*p != '\'')
                flags += *p;
            ++p;
        }
        int width = 0;
        bool hasWidth = false;
        if (*p == '*') {
            width = va_arg(ap, int);
            hasWidth = true;
            // As in C, a negative width argument means left alignment with the positive width.
            if (width < 0) { left = true; flags += '-'; width = -width; }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                hasWidth = true;
                width = width * 10 + (*p - '0');
                // The cap is applied at every digit, so a long run of digits cannot overflow the
                // int.
                if (width > 100000) width = 100000;
                ++p;
            }
        }
        int prec = -1;
        if (*p == '.') {
            ++p;
            prec = 0;
            if (*p == '*') {
                // A negative argument leaves precPart empty below, which is C's rule: the
                // precision counts as not given.
                prec = va_arg(ap, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') {
                    prec = prec * 10 + (*p - '0');
                    if (prec > 100000) prec = 100000;
                    ++p;
                }
            }
        }
        std::string len;
        while (*p && std::strchr("hlqjztL", *p))
            len += *p++;
        char conv = *p;
        // The format ends inside a conversion: the unfinished piece is copied as text, and no
        // value argument is fetched for it.
        if (!conv) {
            out.append(start);
            break;
        }
        ++p;
        std::string spec = "%" + flags;
        std::string widthPart = hasWidth ? std::to_string(width) : std::string();
        std::string precPart = prec >= 0 ? "." + std::to_string(prec) : std::string();
        switch (conv) {
        case 'd':
        case 'i': {
            // Arguments of type char and short arrive promoted to int, so they are fetched as int
            // and then narrowed: %hhd with 300 prints 44.
            std::string s = spec + widthPart + precPart;
            if (len == "l") AppendPrintf(out, s + "ld", va_arg(ap, long));
            else if (len == "ll" || len == "q") AppendPrintf(out, s + "lld", va_arg(ap, long long));
            else if (len == "j") AppendPrintf(out, s + "jd", va_arg(ap, intmax_t));
            else if (len == "z") AppendPrintf(out, s + "zd", va_arg(ap, ssize_t));
            else if (len == "t") AppendPrintf(out, s + "td", va_arg(ap, ptrdiff_t));
            else if (len == "hh") AppendPrintf(out, s + "d", static_cast<int>(static_cast<signed char>(va_arg(ap, int))));
            else if (len == "h") AppendPrintf(out, s + "d", static_cast<int>(static_cast<short>(va_arg(ap, int))));
            else AppendPrintf(out, s + "d", va_arg(ap, int));
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            std::string s = spec + widthPart + precPart;
            std::string c(1, conv);
            if (len == "l") AppendPrintf(out, s + "l" + c, va_arg(ap, unsigned long));
            else if (len == "ll" || len == "q") AppendPrintf(out, s + "ll" + c, va_arg(ap, unsigned long long));
            else if (len == "j") AppendPrintf(out, s + "j" + c, va_arg(ap, uintmax_t));
            else if (len == "z") AppendPrintf(out, s + "z" + c, va_arg(ap, size_t));
            else if (len == "t") AppendPrintf(out, s + "t" + c, va_arg(ap, ptrdiff_t));
            else if (len == "hh") AppendPrintf(out, s + c, static_cast<unsigned>(static_cast<unsigned char>(va_arg(ap, unsigned))));
            else if (len == "h") AppendPrintf(out, s + c, static_cast<unsigned>(static_cast<unsigned short>(va_arg(ap, unsigned))));
            else AppendPrintf(out, s + c, va_arg(ap, unsigned));
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            // Format without width, widen the exponent, then pad.
            std::string noWidthFlags;
            // Alignment and zero padding are held back, since the width can only be applied once
            // the exponent has its final length. For %010.2e and 1.5, snprintf gives 1.50e+00,
            // widening gives 1.50e+000, and PadNumber adds one zero for 01.50e+000.
            for (char f : flags)
                if (f != '-' && f != '0')
                    noWidthFlags += f;
            std::string s = "%" + noWidthFlags + precPart;
            std::string num;
            bool finite;
            if (len == "L") {
                long double v = va_arg(ap, long double);
                finite = std::isfinite(v);
                AppendPrintf(num, s + "L" + conv, v);
            } else {
                double v = va_arg(ap, double);
                finite = std::isfinite(v);
                AppendPrintf(num, s + conv, v);
            }
            // f writes no exponent, and the exponent of a follows a p, while an e there can be a
            // hexadecimal digit. Infinity and NaN have no exponent either, and below they are
            // padded with blanks even under the zero flag.
            if (finite && conv != 'f' && conv != 'F' && conv != 'a' && conv != 'A')
                num = WidenExponent(num);
            PadNumber(num, width, left, zero && finite);
            out += num;
            break;
        }
        case 'c': {
            std::string s = spec + widthPart;
            AppendPrintf(out, s + "c", va_arg(ap, int));
            break;
        }
        case 's': {
            const char* str = va_arg(ap, const char*);
            if (len == "l") {
                // wide strings are not used by this program
                str = "";
            }
            // Null is replaced here because handing it to snprintf for %s is undefined.
            AppendPrintf(out, spec + widthPart + precPart + "s", str ? str : "(null)");
            break;
        }
        case 'p': {
            AppendPrintf(out, spec + widthPart + "p", va_arg(ap, void*));
            break;
        }
        // The pointer is still fetched, so that the arguments after it stay in step.
        case 'n': {
            (void)va_arg(ap, void*); // refused: writes nothing
            break;
        }
        default:
            // An unknown conversion is copied as written, and no value is fetched for it because
            // its type is not known.
            out.append(start, static_cast<std::size_t>(p - start));
            break;
        }
    }
    return out;
}

std::string FormatC(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = VFormatC(fmt, ap);
    va_end(ap);
    return s;
}

// Gives the fewest digits that read back as the same double, independent of the locale. 64 bytes
// are ample for that form. to_chars writes no terminator, so the length comes from r.ptr.
std::string FormatShortest(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// ---- parsing ---------------------------------------------------------------

namespace {

// Length of the decimal floating-point number at s (after sign handling by
// the caller): digits [. digits] [e [sign] digits]; 0 when there is none.
std::size_t ScanDecimal(std::string_view s) {
    std::size_t i = 0, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    }
    // At least one digit is needed on either side of the point: 5. and .5 count as numbers, a lone
    // point does not.
    if (digits == 0)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        std::size_t k = j;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k;
        // The exponent belongs to the number only if it has a digit. For 12e+ the result is 2, and
        // e+ is left to the caller.
        if (k > j)
            i = k;
    }
    return i;
}

// A number without exponent whose digits, leading zeros aside, fit in 2^53
// and with at most 22 decimals: digits and power of ten are exact doubles, so
// one division rounds exactly as from_chars does. Returns the count of
// characters used, 0 when s does not hold such a number at its start.
std::size_t ReadPlainDecimal(std::string_view s, double& out) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const std::size_t size = s.size();
    std::uint64_t m = 0;
    int significant = 0; // digits from the first non-zero one
    std::size_t digits = 0;
    std::size_t decimals = 0;
    bool point = false;
    std::size_t i = 0;
    // Digits, at most one '.', digits: one loop (a number is read at every field of
    // a file line, so this runs often).
    for (; i < size; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            m = m * 10u + static_cast<unsigned>(c - '0');
            significant += significant > 0 || c != '0';
            ++digits;
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Up to 19 significant digits fit in 64 bits, so m has not wrapped when it is compared with
    // 2^53. With more digits it may have, and the digit count refuses the number whatever m holds.
    if (digits == 0 || significant > 19 || m > (std::uint64_t{1} << 53) || decimals > 22)
        return 0;
    // An e sends the text to the general path, which also settles whether a real exponent follows.
    if (i < size && (s[i] == 'e' || s[i] == 'E'))
        return 0;
    // For 12.50, m is 1250 with two decimals, and 1250 / 100 gives 12.5.
    out = decimals ? static_cast<double>(m) / kPow10[decimals] : static_cast<double>(m);
    return i;
}

// Reads an optionally signed decimal number from the start of s.
// Returns the count of characters used (0: none).
std::size_t ReadDouble(std::string_view s, double& out) {
    // The sign is taken here because from_chars accepts no plus sign. Applying it at the end also
    // makes -0 a negative zero.
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
#if FLT_EVAL_METHOD == 0 // double arithmetic without wider intermediates
    // With wider intermediates the quotient would be rounded twice and could differ from
    // from_chars, so the short way is compiled only for plain double arithmetic. When it returns
    // 0, the general path below decides.
    double plain = 0.0;
    if (std::size_t n = ReadPlainDecimal(s.substr(i), plain)) {
        out = neg ? -plain : plain;
        return i + n;
    }
#endif
    std::size_t n = ScanDecimal(s.substr(i));
    if (n == 0)
        return 0;
    double v = 0.0;
    // The range ends where ScanDecimal stopped and holds a digit, so from_chars never gets to see
    // words such as inf or nan, which it would accept.
    auto r = std::from_chars(s.data() + i, s.data() + i + n, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as strtod does.
        std::string_view num = s.substr(i, n);
        std::size_t e = num.find_first_of("eE");
        bool negExp = e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-';
        v = negExp ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc()) {
        return 0;
    }
    out = neg ? -v : v;
    return i + n;
}

// Reads an optionally signed decimal integer, clamping at the limits.
std::size_t ReadInt64(std::string_view s, long long& out, bool& overflow) {
    std::size_t i = 0;
    bool neg = false;
    overflow = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    std::size_t d = i;
    unsigned long long acc = 0;
    // The negative side reaches one further than the positive one, so the limit depends on the
    // sign.
    const unsigned long long limit =
        neg ? static_cast<unsigned long long>(LLONG_MAX) + 1ull : static_cast<unsigned long long>(LLONG_MAX);
    while (d < s.size() && s[d] >= '0' && s[d] <= '9') {
        unsigned digit = static_cast<unsigned>(s[d] - '0');
        if (!overflow) {
            // Asks before multiplying whether acc * 10 + digit would pass the limit. For a
            // positive number with acc = 922337203685477580, the digit 7 still fits and gives
            // LLONG_MAX, while 8 lowers the quotient by one and counts as overflow. The loop then
            // still runs over the remaining digits, so the returned count covers the whole number.
            if (acc > (limit - digit) / 10ull) {
                overflow = true;
                acc = limit;
            } else {
                acc = acc * 10ull + digit;
            }
        }
        ++d;
    }
    if (d == i)
        return 0;
    // The magnitude 2^63 does not fit in a long long, so it cannot be converted and then negated;
    // LLONG_MIN is given directly.
    if (neg)
        out = acc == static_cast<unsigned long long>(LLONG_MAX) + 1ull ? LLONG_MIN : -static_cast<long long>(acc);
    else
        out = static_cast<long long>(acc);
    return d;
}

} // namespace

// The count in used includes the leading blanks, so it is an offset into s: for " 12.5kg" it is 5
// and the value 12.5. It is 0 when no number is found, which tells a missing number from a real
// zero.
double AtoF(std::string_view s, std::size_t* used) {
    std::size_t lead = s.size() - TrimLeft(s).size();
    double v = 0.0;
    std::size_t n = ReadDouble(s.substr(lead), v);
    if (used)
        *used = n ? lead + n : 0;
    return n ? v : 0.0;
}

double AtoFFinite(std::string_view s, double refused) {
    std::string_view t = TrimLeft(s);
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
        t.remove_prefix(1);
    if (t.size() >= 3) {
        // ReadDouble does not know these words and AtoF would return 0 for them, so they are
        // caught first, in upper or lower case and after one sign. A number too large for a double
        // is caught by the isfinite test below.
        const std::string word = MbToLowerAscii(t.substr(0, 3));
        if (word == "inf" || word == "nan")
            return refused;
    }
    const double v = AtoF(s);
    return std::isfinite(v) ? v : refused;
}

long long AtoI64(std::string_view s, std::size_t* used) {
    std::size_t lead = s.size() - TrimLeft(s).size();
    long long v = 0;
    bool overflow = false;
    std::size_t n = ReadInt64(s.substr(lead), v, overflow);
    if (used)
        *used = n ? lead + n : 0;
    return n ? v : 0;
}

// Clamps to the int range; used still covers the whole number, even if its value was clamped.
int AtoI(std::string_view s, std::size_t* used) {
    long long v = AtoI64(s, used);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool ParseDouble(std::string_view s, double& out) {
    std::string_view t = Trim(s);
    double v = 0.0;
    std::size_t n = ReadDouble(t, v);
    // Comparing n with the trimmed length refuses trailing text such as 12x. As in the other Parse
    // functions, out is written only on success.
    if (n == 0 || n != t.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool ParseInt64(std::string_view s, long long& out) {
    std::string_view t = Trim(s);
    long long v = 0;
    bool overflow = false;
    std::size_t n = ReadInt64(t, v, overflow);
    // Unlike AtoI64, a number beyond the range is refused instead of clamped.
    if (n == 0 || n != t.size() || overflow)
        return false;
    out = v;
    return true;
}

bool ParseInt(std::string_view s, int& out) {
    long long v = 0;
    // The range is tested while the value is still a long long; after the cast the excess would be
    // lost.
    if (!ParseInt64(s, v) || v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseUInt32(std::string_view s, std::uint32_t& out) {
    std::string_view t = Trim(s);
    // The text must begin with a digit, so signs are refused: -1 does not wrap to a large value,
    // and +5 fails too. 4294967296 is refused by from_chars as out of range.
    if (t.empty() || t[0] < '0' || t[0] > '9')
        return false;
    std::uint32_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    out = v;
    return true;
}

bool ParseHexUInt32(std::string_view s, std::uint32_t& out) {
    std::string_view t = Trim(s);
    // The prefix is removed because from_chars with base 16 does not accept it and would stop at
    // the x. 0x1F gives 31, while 0x alone leaves an empty text and is refused.
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t.remove_prefix(2);
    if (t.empty())
        return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    std::uint32_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    out = v;
    return true;
}

// The limits are tested before the cast because converting a double outside the int range is
// undefined. Within it the fraction is dropped towards zero, so -2.7 gives -2.
int ClampToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

long long ClampToInt64(double v) {
    if (std::isnan(v))
        return 0;
    // 2^63 is exactly representable; anything at or above it clamps.
    if (v >= 9223372036854775808.0)
        return LLONG_MAX;
    // -2^63 is LLONG_MIN itself, so this test loses nothing at the boundary, and what remains fits
    // the cast.
    if (v <= -9223372036854775808.0)
        return LLONG_MIN;
    return static_cast<long long>(v);
}
