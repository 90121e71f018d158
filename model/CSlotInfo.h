// The card in one recorder slot and the range, filter and bridge choices it offers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSlotInfo {
public:
    CSlotInfo() = default;

    // The text after "SLOT<n>" in the condition file: "" for an empty slot,
    // else " %s,%d,%d|%d" plus ",RANGE=a|b", ",FILTER=...", ",BOF=..." for
    // non-empty lists.
    std::string Format() const;
    // Reads such a text (without the blank after the slot number).
    void Parse(std::string_view text);
    void Reset();
    // The range choices of one channel (0-based index).
    void GetChannelRanges(int channel, std::vector<std::string>& out) const;

    bool IsEmpty() const { return m_PartNo.empty() || m_Type == 0; }

    std::string m_PartNo;          // part number; empty: no card
    int m_Type = 0;                // card type code; 0: none
    std::uint16_t m_ChCount = 0;   // channel items of the card
    std::uint16_t m_SlotId = 0;    // the recorder's id of the slot
    std::vector<std::string> m_RangeList;
    std::vector<std::string> m_FilterList;
    std::vector<std::string> m_BofList;
};
