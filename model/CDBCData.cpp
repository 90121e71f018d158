#include "model/CDBCData.h"

#include <cctype>
#include <cstdint>
#include <string_view>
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

void CDBCData::Clear()
{
    m_Slot = -1;
    m_CroId.clear();
    m_DtoId.clear();
    m_Items.clear();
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

void CDBCData_Q::Clear()
{
    m_Slot = -1;
    m_CroId.clear();
    m_DtoId.clear();
    m_Ack = 0;
    m_Term = 0;
    m_BitRate = "1M";
    m_Items.clear();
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

// Blank-separated tokens, double quotes grouping (the quotes stay), as
// SplitTokens gives them; at most max are stored. Returns the count stored.
std::size_t Tokens(std::string_view text, std::string_view* out, std::size_t max)
{
    std::size_t n = 0;
    std::size_t i = 0;
    while (n < max) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        const std::size_t begin = i;
        bool quoted = false;
        while (i < text.size()) {
            const std::size_t len = MbCharLen(text, i);
            if (len == 1) {
                if (text[i] == '"')
                    quoted = !quoted;
                else if (text[i] == ' ' && !quoted)
                    break;
            }
            i += len;
        }
        out[n++] = text.substr(begin, i - begin);
    }
    return n;
}

// Removes the runs of the given characters from both ends.
std::string_view Strip(std::string_view s, std::string_view lead, std::string_view trail)
{
    while (!s.empty() && lead.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
    while (!s.empty() && trail.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

// The two pieces of text around its first sep; false unless both are non-empty.
bool SplitPair(std::string_view text, char sep, std::string_view& first, std::string_view& second)
{
    const std::size_t i = MbFindChar(text, sep);
    if (i == std::string_view::npos) return false;
    first = text.substr(0, i);
    second = text.substr(i + 1);
    const std::size_t j = MbFindChar(second, sep);
    if (j != std::string_view::npos) second = second.substr(0, j);
    return !first.empty() && !second.empty();
}

// line begins with key followed by white space.
bool IsKeyLine(std::string_view line, std::string_view key)
{
    return line.size() > key.size() && line.compare(0, key.size(), key) == 0 && IsBlankChar(line[key.size()]);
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
    double min = 0.0;
    double max = 0.0;
    std::string unit;
};

// Reads a BO_ line (after the key); an unusable line gives a message whose
// signals are skipped.
SMessage ParseMessage(std::string_view rest)
{
    SMessage msg;
    std::string_view head, tail;
    const std::size_t colon = MbFindChar(rest, ':');
    if (colon == std::string_view::npos) return msg;
    head = rest.substr(0, colon);
    tail = rest.substr(colon + 1);
    std::string_view h[2], t[1];
    if (Tokens(head, h, 2) < 2 || Tokens(tail, t, 1) < 1) return msg;
    if (!IsMessageId(h[0])) return msg;
    msg.id.assign(h[0]);
    msg.name.assign(h[1]);
    msg.length = AtoI(t[0]);
    return msg;
}

// Reads a SG_ line (after the key); false when the signal is dropped.
bool ParseSignal(std::string_view rest, SSignal& sig)
{
    const std::size_t colon = MbFindChar(rest, ':');
    if (colon == std::string_view::npos) return false;
    std::string_view h[2], t[4];
    const std::size_t nh = Tokens(rest.substr(0, colon), h, 2);
    if (nh < 1 || Tokens(rest.substr(colon + 1), t, 4) < 4) return false;

    sig.name = h[0];
    if (MbFindChar(sig.name, ',') != std::string_view::npos || HasControlChars(sig.name)) return false;
    if (nh > 1) sig.mux = ExtractNumber(h[1]);

    // start|length@<order><sign>
    const std::string_view pos = t[0];
    const std::size_t bar = MbFindChar(pos, '|');
    const std::size_t at = MbFindChar(pos, '@');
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
    if (!SplitPair(Strip(t[1], " (", ") "), ',', sig.factor, sig.offset)) return false;
    if (HasControlChars(sig.factor) || HasControlChars(sig.offset)) return false;

    // [min|max]
    std::string_view lo, hi;
    if (!SplitPair(Strip(t[2], " [", "] "), '|', lo, hi)) return false;
    sig.min = AtoF(lo);
    sig.max = AtoF(hi);

    // "unit"
    const std::string_view unit = Strip(t[3], "\"", "\"");
    if (HasControlChars(unit)) return false;
    sig.unit.assign(unit);
    for (std::size_t i = 0; i < sig.unit.size(); i += MbCharLen(sig.unit, i))
        if (sig.unit[i] == ',') sig.unit[i] = ' ';
    return true;
}

// Size, type and start rules of CAN-P cards.
struct SRulesP {
    using Item = CDBCItem;
    // Data type and channel step, or false to drop the signal.
    static bool Fill(const SSignal& s, Item& item, int& step)
    {
        if (s.bitLength < 16)
            item.m_DataType = DbcInt16;
        else if (s.bitLength == 16)
            item.m_DataType = s.isSigned ? DbcInt16 : DbcUInt16;
        else if (s.bitLength == 32)
            item.m_DataType = s.isSigned ? DbcInt32 : DbcUInt32;
        else
            return false;
        const long long bit = s.startBit;
        item.m_Start = static_cast<int>(s.intel ? bit / 8 + 1 : (bit + 1) / 8);
        item.m_Factor = AtoF(s.factor);
        item.m_Offset = AtoF(s.offset);
        step = s.bitLength > 31 ? 2 : 1;
        return true;
    }
};

// Size, type and start rules of CAN-Q and CAN FD cards.
struct SRulesQ {
    using Item = CDBCItem_Q;
    static bool Fill(const SSignal& s, Item& item, int& step)
    {
        if (s.bitLength <= 16)
            item.m_DataType = s.isSigned ? DbcInt16 : DbcUInt16;
        else if (s.bitLength <= 32)
            item.m_DataType = s.isSigned ? DbcInt32 : DbcUInt32;
        else
            return false;
        item.m_Start = s.startBit;
        item.m_Factor.assign(s.factor);
        item.m_Offset.assign(s.offset);
        step = s.bitLength > 16 ? 2 : 1;
        return true;
    }
};

template <class Rules, class Data>
void ParseDbc(Data& db, const std::vector<std::string>& lines)
{
    using Item = typename Rules::Item;
    db.Clear();
    db.m_Items.reserve(500);
    std::vector<std::string_view> valTypes;
    SMessage msg;
    int channel = 1;

    for (const std::string& raw : lines) {
        const std::string_view line = TrimLeft(raw);
        if (IsKeyLine(line, "BO_")) {
            msg = ParseMessage(TrimLeft(line.substr(3)));
            if (msg.name == "CRO") db.m_CroId = msg.id;
            if (msg.name == "DTO") db.m_DtoId = msg.id;
        } else if (IsKeyLine(line, "SG_")) {
            if (msg.length <= 0) continue;
            SSignal sig;
            if (!ParseSignal(TrimLeft(line.substr(3)), sig)) continue;
            auto item = std::make_unique<Item>();
            int step = 1;
            if (!Rules::Fill(sig, *item, step)) continue;
            item->m_MsgId = msg.id;
            item->m_MsgLength = msg.length;
            item->m_MsgName = msg.name;
            item->m_Name.assign(sig.name);
            if (!sig.mux.empty()) item->m_MuxId = sig.mux;
            item->m_Sign = sig.isSigned ? 1 : 0;
            item->m_BitLength = sig.bitLength;
            item->m_ByteOrder = sig.intel ? 1 : 0;
            item->m_Min = sig.min;
            item->m_Max = sig.max;
            item->m_Unit = std::move(sig.unit);
            item->m_Channel = channel;
            channel += step;
            db.m_Items.push_back(std::move(item));
        } else if (line.compare(0, 12, "SIG_VALTYPE_") == 0) {
            valTypes.push_back(TrimLeft(line.substr(12)));
        }
    }
    db.m_Items.shrink_to_fit();

    // SIG_VALTYPE_ <message id> <signal> ...: that signal becomes FLOAT32;
    // its channel numbers stay.
    if (valTypes.empty()) return;
    std::unordered_set<std::string> floats;
    for (std::string_view text : valTypes) {
        std::string_view f[2];
        std::size_t n = 0;
        std::size_t i = 0;
        while (n < 2) {
            while (i < text.size() && IsBlankChar(text[i])) ++i;
            if (i >= text.size()) break;
            const std::size_t b = i;
            while (i < text.size() && !IsBlankChar(text[i])) i += MbCharLen(text, i);
            f[n++] = text.substr(b, i - b);
        }
        if (n < 2) continue;
        std::string key(f[0]);
        key += '\0';
        key += f[1];
        floats.insert(std::move(key));
    }
    std::string key;
    for (auto& item : db.m_Items) {
        key = item->m_MsgId;
        key += '\0';
        key += item->m_Name;
        if (floats.count(key)) item->m_DataType = DbcFloat32;
    }
}

} // namespace

bool CDBCData::ParseLines(std::vector<std::string>& lines)
{
    ParseDbc<SRulesP>(*this, lines);
    return true;
}

bool CDBCData_Q::ParseLines(std::vector<std::string>& lines)
{
    ParseDbc<SRulesQ>(*this, lines);
    return true;
}
