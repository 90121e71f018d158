#include "model/CDBCData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cctype>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "model/Helpers.h"
#include "model/NumText.h"

std::string GetDbcValueTypeName(int type)
{
    static const char* const kNames[] = {"INT16", "UINT16", "INT32", "UINT32", "FLOAT32"};
    if (type < 0 || type > 4) return {};
    return kNames[type];
}

int DbcChannelStep(int type)
{
    return type == DbcInt32 || type == DbcUInt32 || type == DbcFloat32 ? 2 : 1;
}

bool HasControlChars(std::string_view text)
{
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

namespace {

// ---- item text forms ---------------------------------------------------------

bool FitsRecord(std::string_view text)
{
    return MbFindChar(text, ',') == std::string_view::npos && !HasControlChars(text);
}

template <class Item>
std::string CommonHead(const Item& item)
{
    std::string s;
    s.reserve(96);
    s += "Ch";
    s += std::to_string(item.m_Channel);
    s += ',';
    s += item.m_MsgId;
    s += ',';
    s += item.m_MuxId;
    for (int v : {item.m_MsgLength, item.m_Start, item.m_Sign, item.m_BitLength, item.m_ByteOrder}) {
        s += ',';
        s += std::to_string(v);
    }
    s += ',';
    return s;
}

template <class Item>
void CommonTail(const Item& item, std::string& s)
{
    s += ',';
    s += item.m_Name;
    s += ',';
    s += item.m_Unit;
    s += ',';
    s += std::to_string(item.m_DataType);
}

// Fields of an item text; false (and nothing set) with fewer than 13.
template <class Item, class Scaling>
bool SetCommonFields(Item& item, std::string_view text, Scaling scaling)
{
    StringArray f;
    if (SplitByChar(f, ',', text) < 13) return false;
    item.m_Channel = AtoI(ExtractNumber(f[0]));
    item.m_MsgId = f[1];
    item.m_MuxId = f[2];
    item.m_MsgLength = AtoI(f[3]);
    item.m_Start = AtoI(f[4]);
    item.m_Sign = AtoI(f[5]);
    item.m_BitLength = AtoI(f[6]);
    item.m_ByteOrder = AtoI(f[7]);
    scaling(f[8], f[9]);
    item.m_Name = f[10];
    item.m_Unit = f[11];
    item.m_DataType = AtoI(f[12]);
    return true;
}

} // namespace

std::string CDBCItem::GetText() const
{
    std::string s = CommonHead(*this);
    s += FormatC("%5.3f,%5.3f", m_Factor, m_Offset);
    CommonTail(*this, s);
    return s;
}

bool CDBCItem::SetText(std::string_view text)
{
    return SetCommonFields(*this, text, [this](const std::string& factor, const std::string& offset) {
        m_Factor = AtoF(factor);
        m_Offset = AtoF(offset);
    });
}

bool CDBCItem::TextsFitRecord() const
{
    return FitsRecord(m_MsgId) && FitsRecord(m_MuxId) && FitsRecord(m_Name) && FitsRecord(m_Unit);
}

bool CDBCItem::FactorRoundsToZero() const
{
    return m_Factor != 0.0 && AtoF(FormatC("%5.3f", m_Factor)) == 0.0;
}

std::string CDBCItem_Q::GetText() const
{
    std::string s = CommonHead(*this);
    s += m_Factor;
    s += ',';
    s += m_Offset;
    CommonTail(*this, s);
    return s;
}

bool CDBCItem_Q::SetText(std::string_view text)
{
    return SetCommonFields(*this, text, [this](const std::string& factor, const std::string& offset) {
        m_Factor = factor;
        m_Offset = offset;
    });
}

bool CDBCItem_Q::TextsFitRecord() const
{
    return FitsRecord(m_MsgId) && FitsRecord(m_MuxId) && FitsRecord(m_Name) && FitsRecord(m_Unit) &&
           FitsRecord(m_Factor) && FitsRecord(m_Offset);
}

// ---- databases -----------------------------------------------------------------

namespace {

// Frees the items last first: the reverse of the order they were made in is the
// cheaper one for the allocator.
template <class Item>
void ReleaseDbcItems(std::vector<std::unique_ptr<Item>>& items)
{
    while (!items.empty()) items.pop_back();
}

} // namespace

CDBCData::~CDBCData() { ReleaseDbcItems(m_Items); }

void CDBCData::Clear()
{
    m_Slot = -1;
    m_CroId.clear();
    m_DtoId.clear();
    ReleaseDbcItems(m_Items);
    m_Invalid.clear();
}

void CDBCData::Copy(const CDBCData& other)
{
    if (this == &other) return;
    m_Slot = other.m_Slot;
    m_CroId = other.m_CroId;
    m_DtoId = other.m_DtoId;
    m_Items.clear();
    m_Items.reserve(other.m_Items.size());
    for (const auto& item : other.m_Items)
        m_Items.push_back(std::make_unique<CDBCItem>(*item));
}

void CDBCData::BuildLines(std::vector<std::string>& lines) const { lines.clear(); }

CDBCData_Q::~CDBCData_Q() { ReleaseDbcItems(m_Items); }

void CDBCData_Q::Clear()
{
    m_Slot = -1;
    m_CroId.clear();
    m_DtoId.clear();
    m_Ack = 0;
    m_Term = 0;
    m_BitRate = "1M";
    ReleaseDbcItems(m_Items);
    m_Invalid.clear();
}

void CDBCData_Q::Copy(const CDBCData_Q& other)
{
    if (this == &other) return;
    m_Slot = other.m_Slot;
    m_CroId = other.m_CroId;
    m_DtoId = other.m_DtoId;
    m_Ack = other.m_Ack;
    m_Term = other.m_Term;
    m_BitRate = other.m_BitRate;
    m_Items.clear();
    m_Items.reserve(other.m_Items.size());
    for (const auto& item : other.m_Items)
        m_Items.push_back(std::make_unique<CDBCItem_Q>(*item));
}

void CDBCData_Q::BuildLines(std::vector<std::string>& lines) const { lines.clear(); }

// ---- DBC reader ------------------------------------------------------------------

namespace {

// True when s holds a byte of 0x80 or above.
bool HasHighBytes(std::string_view s)
{
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ull) return true;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) & 0x80) return true;
    return false;
}

// Character stepping of the narrow code page, looked up once per file: only
// the lead bytes of a double-byte code page hide an ASCII byte after them.
// A line without such bytes (Begin) is searched bytewise.
class CScan {
public:
    CScan()
    {
        const bool cp932 = GetNarrowCodePage() == CodePage::Cp932;
        for (int c = 0; c < 256; ++c) m_Lead[c] = cp932 && IsMbLeadByte(static_cast<unsigned char>(c));
        m_Dbcs = cp932;
    }
    // Declares the line the next calls search in.
    void Begin(std::string_view line) { m_Plain = !m_Dbcs || !HasHighBytes(line); }

    std::size_t Len(std::string_view s, std::size_t i) const
    {
        return m_Lead[static_cast<unsigned char>(s[i])] && i + 1 < s.size() ? 2 : 1;
    }
    // First c at a character boundary; npos when none.
    std::size_t Find(std::string_view s, char c) const
    {
        if (m_Plain) {
            const void* q = s.empty() ? nullptr : std::memchr(s.data(), c, s.size());
            return q ? static_cast<std::size_t>(static_cast<const char*>(q) - s.data()) : std::string_view::npos;
        }
        const std::size_t n = s.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char b = s[i];
            if (b == c) return i;
            if (m_Lead[static_cast<unsigned char>(b)]) ++i; // skip the trail byte
        }
        return std::string_view::npos;
    }
    // Blank-separated tokens, double quotes grouping (the quotes stay), as
    // SplitTokens gives them; at most max are stored. Returns the count stored.
    std::size_t Tokens(std::string_view text, std::string_view* out, std::size_t max) const
    {
        const std::size_t size = text.size();
        std::size_t n = 0;
        std::size_t i = 0;
        while (n < max) {
            while (i < size && text[i] == ' ') ++i;
            if (i >= size) break;
            const std::size_t begin = i;
            i = m_Plain ? TokenEndPlain(text, i) : TokenEnd(text, i);
            out[n++] = text.substr(begin, i - begin);
        }
        return n;
    }
    // The two pieces of text around its first sep (the second ends at a
    // further sep); false unless both are non-empty.
    bool SplitPair(std::string_view text, char sep, std::string_view& first, std::string_view& second) const
    {
        const std::size_t i = Find(text, sep);
        if (i == std::string_view::npos) return false;
        first = text.substr(0, i);
        second = text.substr(i + 1);
        const std::size_t j = Find(second, sep);
        if (j != std::string_view::npos) second = second.substr(0, j);
        return !first.empty() && !second.empty();
    }

private:
    // End of the token starting at i: the first blank outside double quotes.
    std::size_t TokenEnd(std::string_view text, std::size_t i) const
    {
        bool quoted = false;
        for (; i < text.size(); ++i) {
            const char b = text[i];
            if (b == '"')
                quoted = !quoted;
            else if (b == ' ' && !quoted)
                break;
            else if (m_Lead[static_cast<unsigned char>(b)] && i + 1 < text.size())
                ++i; // a double-byte character
        }
        return i;
    }
    static std::size_t TokenEndPlain(std::string_view text, std::size_t i)
    {
        const char* base = text.data();
        const std::size_t size = text.size();
        for (;;) {
            const void* sp = std::memchr(base + i, ' ', size - i);
            const std::size_t end = sp ? static_cast<std::size_t>(static_cast<const char*>(sp) - base) : size;
            const void* q = std::memchr(base + i, '"', end - i);
            if (!q) return end;
            const std::size_t open = static_cast<std::size_t>(static_cast<const char*>(q) - base);
            const void* close = std::memchr(base + open + 1, '"', size - open - 1);
            if (!close) return size;
            i = static_cast<std::size_t>(static_cast<const char*>(close) - base) + 1;
            if (i >= size) return size;
        }
    }

    bool m_Lead[256];
    bool m_Dbcs = false;
    bool m_Plain = true;
};

// Removes blanks and the opening character from the front, blanks and the
// closing character from the back ("(1,0)" -> "1,0").
std::string_view Strip(std::string_view s, char open, char close)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == open)) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == close)) s.remove_suffix(1);
    return s;
}

// IsBlankChar and TrimLeft, inlined for the reader's every line.
[[gnu::always_inline]] inline bool DbcIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

[[gnu::always_inline]] inline std::string_view DbcTrimLeft(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && DbcIsBlank(s[i])) ++i;
    return s.substr(i);
}

// line begins with key followed by white space.
template <std::size_t N>
[[gnu::always_inline]] inline bool IsKeyLine(std::string_view line, const char (&key)[N])
{
    constexpr std::size_t n = N - 1;
    if (line.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (line[i] != key[i]) return false;
    return DbcIsBlank(line[n]);
}

// A CAN id as DBC files write it: decimal digits, or "0x" and hexadecimal digits.
bool IsMessageId(std::string_view id)
{
    std::uint32_t v = 0;
    if (id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X')) {
        for (char c : id.substr(2))
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        return ParseHexUInt32(id.substr(2), v);
    }
    for (char c : id)
        if (c < '0' || c > '9') return false;
    return ParseUInt32(id, v);
}

struct SMessage {
    std::string id;
    std::string name;
    int length = 0; // 0: signals are skipped
};

// One SG_ line, variant-neutral.
struct SSignal {
    std::string_view name;
    std::string mux;          // first number run of the multiplexer indicator
    int startBit = 0;
    int bitLength = 0;
    bool intel = false;
    bool isSigned = false;
    std::string_view factor;
    std::string_view offset;
    double factorValue = 0.0; // the texts' numbers, read once
    double offsetValue = 0.0;
    double min = 0.0;
    double max = 0.0;
    bool finite = true;       // factor, offset and limits are finite numbers
    std::string_view unit;    // as written: a "," in it becomes a blank in the item
};

// Reads a BO_ line (after the key); an unusable line gives a message whose
// signals are skipped.
SMessage ParseMessage(const CScan& scan, std::string_view rest)
{
    SMessage msg;
    const std::size_t colon = scan.Find(rest, ':');
    if (colon == std::string_view::npos) return msg;
    std::string_view h[2], t[1];
    if (scan.Tokens(rest.substr(0, colon), h, 2) < 2 || scan.Tokens(rest.substr(colon + 1), t, 1) < 1) return msg;
    if (!IsMessageId(h[0])) return msg;
    msg.id.assign(h[0]);
    msg.name.assign(h[1]);
    msg.length = AtoI(t[0]);
    return msg;
}

// Reads a SG_ line (after the key); false when the signal is dropped.
bool ParseSignal(const CScan& scan, std::string_view rest, SSignal& sig)
{
    const std::size_t colon = scan.Find(rest, ':');
    if (colon == std::string_view::npos) return false;
    std::string_view h[2], t[4];
    const std::size_t nh = scan.Tokens(rest.substr(0, colon), h, 2);
    if (nh < 1 || scan.Tokens(rest.substr(colon + 1), t, 4) < 4) return false;

    sig.name = h[0];
    if (scan.Find(sig.name, ',') != std::string_view::npos || HasControlChars(sig.name)) return false;
    if (nh > 1) sig.mux = ExtractNumber(h[1]);

    // start|length@<order><sign>
    const std::string_view pos = t[0];
    const std::size_t bar = scan.Find(pos, '|');
    const std::size_t at = scan.Find(pos, '@');
    if (bar == std::string_view::npos || at == std::string_view::npos || at + 2 >= pos.size()) return false;
    sig.startBit = AtoI(pos.substr(0, bar));
    sig.bitLength = AtoI(pos.substr(bar + 1));
    if (sig.startBit < 0 || sig.bitLength <= 0) return false;
    const char order = pos[at + 1];
    const char sign = pos[at + 2];
    if (order != '0' && order != '1') return false;
    if (sign != '+' && sign != '-') return false;
    sig.intel = order == '1';
    sig.isSigned = sign == '-';

    // (factor,offset)
    if (!scan.SplitPair(Strip(t[1], '(', ')'), ',', sig.factor, sig.offset)) return false;
    if (HasControlChars(sig.factor) || HasControlChars(sig.offset)) return false;

    // [min|max]
    std::string_view lo, hi;
    if (!scan.SplitPair(Strip(t[2], '[', ']'), '|', lo, hi)) return false;
    sig.min = AtoF(lo);
    sig.max = AtoF(hi);
    sig.factorValue = AtoF(sig.factor);
    sig.offsetValue = AtoF(sig.offset);
    // A number that is not finite (1e999 gives infinity, "nan" and "inf" are
    // refused as written) makes the signal invalid.
    const double kNotRead = std::numeric_limits<double>::quiet_NaN();
    sig.finite = !std::isnan(AtoFFinite(sig.factor, kNotRead)) && !std::isnan(AtoFFinite(sig.offset, kNotRead)) &&
                 !std::isnan(AtoFFinite(lo, kNotRead)) && !std::isnan(AtoFFinite(hi, kNotRead));

    // "unit"
    std::string_view unit = t[3];
    while (!unit.empty() && unit.front() == '"') unit.remove_prefix(1);
    while (!unit.empty() && unit.back() == '"') unit.remove_suffix(1);
    if (HasControlChars(unit)) return false;
    sig.unit = unit;
    return true;
}

// Byte classes of the usual SG_ line: name and multiplexer bytes (printable
// ASCII but blank, quote, ":" and ","), number bytes, unit bytes (printable
// ASCII but the quote).
enum : unsigned char { kWordByte = 1, kNumberByte = 2, kUnitByte = 4 };

constexpr std::array<unsigned char, 256> MakeByteClasses()
{
    std::array<unsigned char, 256> t{};
    for (int c = ' '; c < 0x7F; ++c) {
        if (c != ' ' && c != '"' && c != ':' && c != ',') t[c] |= kWordByte;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E') t[c] |= kNumberByte;
        if (c != '"') t[c] |= kUnitByte;
    }
    return t;
}

constexpr std::array<unsigned char, 256> kByteClasses = MakeByteClasses();

// Helpers of ParseUsualSignal, inlined even in builds that inline little: the
// cursor goes in and out by value, so that it stays in a register.

// The end of the run of bytes of the class starting at p.
[[gnu::always_inline]] inline const char* DbcSkipRun(const char* p, const char* end, unsigned char byteClass)
{
    while (p < end && (kByteClasses[static_cast<unsigned char>(*p)] & byteClass)) ++p;
    return p;
}

[[gnu::always_inline]] inline const char* DbcSkipBlanks(const char* p, const char* end)
{
    while (p < end && *p == ' ') ++p;
    return p;
}

// A start bit or bit length: one to nine digits, not followed by a further digit;
// the end of the digits, or nullptr.
[[gnu::always_inline]] inline const char* DbcReadSmallCount(const char* p, const char* end, int& v)
{
    v = 0;
    const char* const limit = end - p > 9 ? p + 9 : end;
    const char* q = p;
    for (; q < limit && *q >= '0' && *q <= '9'; ++q) v = v * 10 + (*q - '0');
    if (q == p || (q < end && *q >= '0' && *q <= '9')) return nullptr;
    return q;
}

// Reads the run of number bytes at p: its end, and in value what AtoF gives for
// the run. A signed decimal of at most 15 digits without exponent is read here
// as AtoF reads it (its digits over a power of ten, both exact); any other run
// goes to AtoF.
[[gnu::always_inline]] inline const char* DbcReadNumber(const char* p, const char* end, double& value)
{
    const char* const begin = p;
#if FLT_EVAL_METHOD == 0 // double arithmetic without wider intermediates
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool neg = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    std::uint64_t m = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (d <= 9) {
            m = m * 10u + d;
            ++digits;
            decimals += point;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    const char* const runEnd = DbcSkipRun(p, end, kNumberByte);
    if (runEnd == p && digits > 0 && digits <= 15) {
        const double v = decimals ? static_cast<double>(m) / kPow10[decimals] : static_cast<double>(m);
        value = neg ? -v : v;
        return runEnd;
    }
#else
    const char* const runEnd = DbcSkipRun(p, end, kNumberByte);
#endif
    value = AtoF(std::string_view(begin, static_cast<std::size_t>(runEnd - begin)));
    return runEnd;
}

// True when AtoF gives a finite value for a run of number bytes: without an
// exponent it has fewer digits than the largest double, else it is read.
[[gnu::always_inline]] inline bool DbcNumberIsFinite(std::string_view run)
{
    bool exponent = false;
    for (char c : run) exponent |= c == 'e' || c == 'E';
    return (!exponent && run.size() < 300) || std::isfinite(AtoF(run));
}

// Reads a SG_ line of the usual form in one pass:
//   name [mux] : start|length@<order><sign> (factor,offset) [min|max] "unit" ...
// with blanks between the fields, names and numbers of printable ASCII
// without quotes, and at most nine digits in start and length. For such a
// line it gives what ParseSignal gives, whatever the code page (no byte it
// reads can be part of a double-byte character); false for any other line and
// for a signal that ParseSignal drops, sig then holding parts of the line.
// Its numbers are read once: made of number bytes only, none of them can be a
// written "inf" or "nan", so finite values are what ParseSignal's test asks.
// The factor and offset values are read only with kScaleValues.
template <bool kScaleValues>
bool ParseUsualSignal(std::string_view rest, SSignal& sig)
{
    const char* p = rest.data();
    const char* const end = p + rest.size();
    const char* b = p;

    p = DbcSkipRun(p, end, kWordByte);
    if (p == b) return false;
    sig.name = std::string_view(b, static_cast<std::size_t>(p - b));
    p = DbcSkipBlanks(p, end);
    if (p < end && *p == ':') {
        ++p;
    } else {
        b = p;
        p = DbcSkipRun(p, end, kWordByte);
        const std::string_view mux(b, static_cast<std::size_t>(p - b));
        p = DbcSkipBlanks(p, end);
        if (mux.empty() || p == end || *p != ':') return false;
        ++p;
        sig.mux = ExtractNumber(mux);
    }
    p = DbcSkipBlanks(p, end);
    p = DbcReadSmallCount(p, end, sig.startBit);
    if (!p || p == end || *p != '|') return false;
    p = DbcReadSmallCount(p + 1, end, sig.bitLength);
    if (!p || p == end || *p != '@' || end - p < 3) return false;
    const char order = p[1];
    const char sign = p[2];
    p += 3;
    if ((order != '0' && order != '1') || (sign != '+' && sign != '-') || p == end || *p != ' ' ||
        sig.bitLength <= 0)
        return false;
    sig.intel = order == '1';
    sig.isSigned = sign == '-';

    p = DbcSkipBlanks(p + 1, end);
    if (p == end || *p != '(') return false;
    b = ++p;
    if constexpr (kScaleValues)
        p = DbcReadNumber(p, end, sig.factorValue);
    else
        p = DbcSkipRun(p, end, kNumberByte);
    sig.factor = std::string_view(b, static_cast<std::size_t>(p - b));
    if (sig.factor.empty() || p == end || *p != ',') return false;
    b = ++p;
    if constexpr (kScaleValues)
        p = DbcReadNumber(p, end, sig.offsetValue);
    else
        p = DbcSkipRun(p, end, kNumberByte);
    sig.offset = std::string_view(b, static_cast<std::size_t>(p - b));
    if (sig.offset.empty() || end - p < 2 || p[0] != ')' || p[1] != ' ') return false;

    p = DbcSkipBlanks(p + 2, end);
    if (p == end || *p != '[') return false;
    b = ++p;
    p = DbcReadNumber(p, end, sig.min);
    if (p == b || p == end || *p != '|') return false;
    b = ++p;
    p = DbcReadNumber(p, end, sig.max);
    if (p == b || end - p < 2 || p[0] != ']' || p[1] != ' ') return false;

    p = DbcSkipBlanks(p + 2, end);
    if (p == end || *p != '"') return false;
    b = ++p;
    p = DbcSkipRun(p, end, kUnitByte);
    sig.unit = std::string_view(b, static_cast<std::size_t>(p - b));
    if (p == end || *p != '"') return false;
    ++p;
    if (p != end && *p != ' ') return false;

    if constexpr (kScaleValues)
        sig.finite = std::isfinite(sig.factorValue) && std::isfinite(sig.offsetValue);
    else
        sig.finite = DbcNumberIsFinite(sig.factor) && DbcNumberIsFinite(sig.offset);
    sig.finite = sig.finite && std::isfinite(sig.min) && std::isfinite(sig.max);
    return true;
}

// Size, type and start rules of CAN-P cards.
struct SRulesP {
    using Item = CDBCItem;
    static constexpr bool kScaleValues = true; // factor and offset as numbers
    // The item of a signal of msg on channel, its members made in place, and the
    // channels it takes; nullptr to drop the signal.
    static Item* New(const SSignal& s, const SMessage& msg, const std::string& muxId, int channel, int& step)
    {
        int type;
        if (s.bitLength < 16)
            type = DbcInt16;
        else if (s.bitLength == 16)
            type = s.isSigned ? DbcInt16 : DbcUInt16;
        else if (s.bitLength == 32)
            type = s.isSigned ? DbcInt32 : DbcUInt32;
        else
            return nullptr;
        step = s.bitLength > 31 ? 2 : 1;
        const long long bit = s.startBit;
        return new Item{.m_Channel = channel,
                        .m_MsgId = msg.id,
                        .m_MuxId = muxId,
                        .m_MsgLength = msg.length,
                        .m_MsgName = msg.name,
                        .m_Start = static_cast<int>(s.intel ? bit / 8 + 1 : (bit + 1) / 8),
                        .m_Sign = s.isSigned ? 1 : 0,
                        .m_BitLength = s.bitLength,
                        .m_ByteOrder = s.intel ? 1 : 0,
                        .m_Factor = s.factorValue,
                        .m_Offset = s.offsetValue,
                        .m_Name = std::string(s.name),
                        .m_Unit = std::string(s.unit),
                        .m_DataType = type,
                        .m_Min = s.min,
                        .m_Max = s.max};
    }
};

// Size, type and start rules of CAN-Q and CAN FD cards.
struct SRulesQ {
    using Item = CDBCItem_Q;
    static constexpr bool kScaleValues = false; // factor and offset as texts
    static Item* New(const SSignal& s, const SMessage& msg, const std::string& muxId, int channel, int& step)
    {
        int type;
        if (s.bitLength <= 16)
            type = s.isSigned ? DbcInt16 : DbcUInt16;
        else if (s.bitLength <= 32)
            type = s.isSigned ? DbcInt32 : DbcUInt32;
        else
            return nullptr;
        step = s.bitLength > 16 ? 2 : 1;
        return new Item{.m_Channel = channel,
                        .m_MsgId = msg.id,
                        .m_MuxId = muxId,
                        .m_MsgLength = msg.length,
                        .m_MsgName = msg.name,
                        .m_Start = s.startBit,
                        .m_Sign = s.isSigned ? 1 : 0,
                        .m_BitLength = s.bitLength,
                        .m_ByteOrder = s.intel ? 1 : 0,
                        .m_Factor = std::string(s.factor),
                        .m_Offset = std::string(s.offset),
                        .m_Name = std::string(s.name),
                        .m_Unit = std::string(s.unit),
                        .m_DataType = type,
                        .m_Min = s.min,
                        .m_Max = s.max};
    }
};

// Reads DBC lines one by one; Finish hands the result to a database.
template <class Rules>
class CDbcReader {
public:
    using Item = typename Rules::Item;

    CDbcReader() { m_Items.reserve(500); }

    void Feed(std::string_view raw)
    {
        ++m_LineNo;
        const std::string_view line = DbcTrimLeft(raw);
        if (IsKeyLine(line, "BO_")) {
            m_Scan.Begin(line);
            m_Msg = ParseMessage(m_Scan, TrimLeft(line.substr(3)));
            if (m_Msg.name == "CRO") m_Cro = m_Msg.id;
            if (m_Msg.name == "DTO") m_Dto = m_Msg.id;
            m_Messages.push_back({m_Msg.id, m_Items.size()});
        } else if (IsKeyLine(line, "SG_")) {
            if (m_Msg.length <= 0) return;
            const std::string_view rest = DbcTrimLeft(line.substr(3));
            SSignal sig;
            if (!ParseUsualSignal<Rules::kScaleValues>(rest, sig)) {
                sig = SSignal();
                m_Scan.Begin(line);
                if (!ParseSignal(m_Scan, rest, sig)) return;
            }
            if (!sig.finite) {
                m_Invalid.push_back(FormatC("Line %d: signal %s has a number that is not finite; it is not read.",
                                            m_LineNo, std::string(sig.name).c_str()));
                return;
            }
            int step = 1;
            std::unique_ptr<Item> item(
                Rules::New(sig, m_Msg, sig.mux.empty() ? m_DefaultMuxId : sig.mux, m_Channel, step));
            if (!item) return;
            bool comma = false;
            for (char c : sig.unit) comma |= c == ',';
            if (comma)
                for (std::size_t i = 0; i < item->m_Unit.size(); i += m_Scan.Len(item->m_Unit, i))
                    if (item->m_Unit[i] == ',') item->m_Unit[i] = ' ';
            m_Channel += step;
            m_Items.push_back(std::move(item));
        } else if (line.compare(0, 12, "SIG_VALTYPE_") == 0) {
            m_ValTypes.emplace_back(TrimLeft(line.substr(12)));
        }
    }

    // Clears db and gives it the ids and the signals read.
    template <class Data>
    void Finish(Data& db)
    {
        ApplyValueTypes();
        db.Clear();
        db.m_CroId = std::move(m_Cro);
        db.m_DtoId = std::move(m_Dto);
        db.m_Items = std::move(m_Items);
        db.m_Invalid = std::move(m_Invalid);
    }

private:
    // SIG_VALTYPE_ <message id> <signal> ...: that signal becomes FLOAT32;
    // its channel numbers stay.
    void ApplyValueTypes()
    {
        if (m_ValTypes.empty()) return;
        std::unordered_map<std::string_view, std::unordered_set<std::string_view>> floats; // id -> names
        for (std::string_view text : m_ValTypes) {
            std::string_view f[2];
            std::size_t n = 0;
            std::size_t i = 0;
            while (n < 2) {
                while (i < text.size() && IsBlankChar(text[i])) ++i;
                if (i >= text.size()) break;
                const std::size_t b = i;
                while (i < text.size() && !IsBlankChar(text[i])) i += m_Scan.Len(text, i);
                f[n++] = text.substr(b, i - b);
            }
            if (n == 2) floats[f[0]].insert(f[1]);
        }
        // One id lookup per message; only the items of messages named are visited.
        for (std::size_t m = 0; m < m_Messages.size(); ++m) {
            const std::size_t end = m + 1 < m_Messages.size() ? m_Messages[m + 1].firstItem : m_Items.size();
            if (m_Messages[m].firstItem == end) continue;
            const auto it = floats.find(m_Messages[m].id);
            if (it == floats.end()) continue;
            for (std::size_t i = m_Messages[m].firstItem; i < end; ++i)
                if (it->second.count(m_Items[i]->m_Name)) m_Items[i]->m_DataType = DbcFloat32;
        }
    }

    // A BO_ line: its id and the index of its first signal (its signals follow
    // up to the next message's first).
    struct SMessageStart {
        std::string id;
        std::size_t firstItem = 0;
    };

    CScan m_Scan;
    SMessage m_Msg;
    const std::string m_DefaultMuxId = Item().m_MuxId; // of a signal without multiplexer indicator
    int m_Channel = 1;
    std::string m_Cro;
    std::string m_Dto;
    std::vector<std::unique_ptr<Item>> m_Items;
    std::vector<SMessageStart> m_Messages;
    std::vector<std::string> m_ValTypes;
    std::vector<std::string> m_Invalid;
    int m_LineNo = 0;
};

template <class Rules, class Data>
void ParseDbc(Data& db, const std::vector<std::string>& lines)
{
    CDbcReader<Rules> reader;
    for (const std::string& line : lines) reader.Feed(line);
    reader.Finish(db);
}

// Reads the file line by line; db is filled only when the whole file was read.
template <class Rules, class Data>
std::string ReadDbc(Data& db, const std::string& path, bool wait)
{
    CDbcReader<Rules> reader;
    std::string error = CTextFile::ForEachLine(path, [&reader](std::string_view line) {
        reader.Feed(line);
        return true;
    }, wait);
    if (!error.empty()) return error;
    reader.Finish(db);
    return {};
}

} // namespace

bool CDBCData::ParseLines(std::vector<std::string>& lines)
{
    ParseDbc<SRulesP>(*this, lines);
    return true;
}

std::string CDBCData::Read(const std::string& path, bool wait) { return ReadDbc<SRulesP>(*this, path, wait); }

bool CDBCData_Q::ParseLines(std::vector<std::string>& lines)
{
    ParseDbc<SRulesQ>(*this, lines);
    return true;
}

std::string CDBCData_Q::Read(const std::string& path, bool wait) { return ReadDbc<SRulesQ>(*this, path, wait); }
