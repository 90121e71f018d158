/*
 * Turns a slot's card description into one line of condition-file text and back, and picks the
 * range choices that apply to a channel. Format and Parse mirror each other: three leading comma
 * fields, then keyed lists whose items are parted by a bar. An empty slot becomes an empty text,
 * and parsing that gives an empty slot again.
 */
#include "model/CSlotInfo.h"

#include "model/Helpers.h"
#include "model/NumText.h"

namespace {

void AppendList(std::string& out, const char* key, const std::vector<std::string>& list) {
    if (list.empty())
        return;
    out += ',';
    out += key;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            out += '|';
        out += MbWholeText(list[i]);
    }
}

} // namespace

void CSlotInfo::Reset() {
    m_PartNo.clear();
    m_Type = 0;
    m_ChCount = 0;
    m_SlotId = 0;
    m_RangeList.clear();
    m_FilterList.clear();
    m_BofList.clear();
}

std::string CSlotInfo::Format() const {
    if (IsEmpty())
        return {};
    std::string out = FormatC(" %s,%d,%d|%d", MbWholeText(m_PartNo).c_str(), m_Type, static_cast<int>(m_ChCount),
                              static_cast<int>(m_SlotId));
    AppendList(out, "RANGE=", m_RangeList);
    AppendList(out, "FILTER=", m_FilterList);
    AppendList(out, "BOF=", m_BofList);
    return out;
}

void CSlotInfo::Parse(std::string_view text) {
    // Resetting first means that a text with fewer than three fields leaves an empty slot, not the
    // previous card.
    Reset();
    StringArray fields;
    SplitString(fields, ",", text, false);
    if (fields.size() < 3)
        return;
    m_PartNo = fields[0];
    m_Type = AtoI(fields[1]);
    m_ChCount = static_cast<std::uint16_t>(AtoI64(fields[2]));
    // The third field carries two numbers: in "8|2" the part after the bar, 2, is the slot id.
    // Without a bar the id stays 0 from Reset.
    std::size_t bar = MbFindChar(fields[2], '|');
    if (bar != std::string::npos)
        m_SlotId = static_cast<std::uint16_t>(AtoI64(std::string_view(fields[2]).substr(bar + 1)));
    for (std::size_t i = 3; i < fields.size(); ++i) {
        std::string_view f = TrimLeft(fields[i]);
        auto take = [&](std::string_view key, std::vector<std::string>& list) {
            if (f.substr(0, key.size()) != key)
                return false;
            SplitString(list, "|", f.substr(key.size()), false);
            return true;
        };
        // The first matching key takes the field; a field with none of the three keys is ignored.
        if (!take("RANGE=", m_RangeList) && !take("FILTER=", m_FilterList))
            take("BOF=", m_BofList);
    }
}

void CSlotInfo::GetChannelRanges(int channel, std::vector<std::string>& out) const {
    out.clear();
    if (IsEmpty())
        return;
    if (m_Type == 5) {
        // Frequency-to-voltage: group headers, each followed by its "Hz" ranges.
        long long group = channel < 2 ? static_cast<long long>(channel) + 1 : static_cast<long long>(channel) * 2 - 1;
        // Channels 0, 1, 2, 3 and 4 look for headers containing 1, 2, 3, 5 and 7.
        std::string key = std::to_string(group);
        bool copying = false;
        for (const std::string& e : m_RangeList) {
            // An entry counts as a range only if "Hz" occurs after its first character; anything
            // else, even an empty entry, is a header and ends the group being copied.
            bool header = e.empty() || MbFind(e, "Hz", MbCharLen(e, 0)) == std::string::npos;
            if (header) {
                if (copying)
                    break;
                if (MbFind(e, key) != std::string::npos)
                    copying = true;
            } else if (copying) {
                out.push_back(e);
            }
        }
        return;
    }
    // For this type, channel indexes from 9 up get no choices; out was already cleared.
    if (m_Type == 18 && channel >= 9)
        return;
    out = m_RangeList;
}
