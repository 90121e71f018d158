// Conditions for the channel-grid tests: cards of a type with their choices and channels.
#pragma once

#include "model/CRecCnd.h"

#include <memory>
#include <string>
#include <vector>

namespace gridtest {

// One card to place: slot counts from 1, because MakeCond indexes m_Slots with slot - 1, so 0
// would run out of range.
struct SCard {
    int slot;
    int type;
    int channels;
};

// Sets only the lists that the type has and leaves the others untouched, so the slot should be
// freshly reset.
inline void FillSlot(CSlotInfo& s, int slot, int type, int channels)
{
    s.m_Type = type;
    s.m_ChCount = static_cast<std::uint16_t>(channels);
    // Slot 2 with type 6 gives 206, so equal cards in different slots still get different ids.
    s.m_SlotId = static_cast<std::uint16_t>(100 * slot + type);
    switch (type) {
    case 1:
        s.m_PartNo = "QV580-VA8";
        s.m_RangeList = {"10V", "5V", "2V", "1V", "500mV", "200mV"};
        s.m_FilterList = {"1kHz", "100Hz", "10Hz", "OFF"};
        break;
    case 3:
        s.m_PartNo = "QV580-ST4";
        s.m_RangeList = {"20000uST", "10000uST", "2000uST"};
        s.m_FilterList = {"1kHz", "OFF"};
        break;
    case 5:
        s.m_PartNo = "QV580-FV6";
        // Frequencies repeat after different plain numbers, so an entry's text alone does not
        // identify its position.
        s.m_RangeList = {"1", "10Hz", "100Hz", "2", "10Hz", "100Hz", "3", "1kHz", "5", "1kHz"};
        break;
    case 6:
        s.m_PartNo = "QV580-DI4";
        break;
    case 7:
        s.m_PartNo = "QT27-BR4";
        s.m_RangeList = {"20mV", "10mV", "5mV"};
        s.m_FilterList = {"1kHz", "OFF"};
        s.m_BofList = {"120", "350", "1000"};
        break;
    case 8: s.m_PartNo = "QV580-GPS"; break;
    case 11: s.m_PartNo = "QV580-CANP"; break;
    case 18:
        s.m_PartNo = "QV580-ICP4";
        s.m_RangeList = {"ICP_10V", "ICP_5V", "DC_10V", "DC_5V"};
        s.m_FilterList = {"1kHz", "OFF"};
        break;
    default:
        s.m_PartNo = "QV580-X";
        s.m_RangeList = {"10V"};
        break;
    }
}

// Channels are appended in the order of the cards, whatever their slots, and tests index them that
// way: with {1, 1, 1} and {2, 6, 5}, the second card's channels are m_Channels[1] to [5].
inline std::unique_ptr<CRecCnd> MakeCond(const std::vector<SCard>& cards)
{
    auto c = std::make_unique<CRecCnd>();
    c->Reset();
    for (const SCard& card : cards) {
        FillSlot(c->m_Slots[static_cast<std::size_t>(card.slot - 1)], card.slot, card.type, card.channels);
        for (int i = 0; i < card.channels; ++i) {
            auto ch = std::make_unique<CChCnd>();
            ch->m_Slot = static_cast<std::int16_t>(card.slot);
            // Counts from 0 within the card, while the saved file's keys count from 1 (CHAN2-1 is
            // the first channel of slot 2).
            ch->m_Ch = static_cast<std::int16_t>(i);
            ch->AMP_CODE = card.type;
            ch->ON = 1;
            switch (card.type) {
            case 1: ch->SetRange("10V"); ch->FILTER = "OFF"; break;
            case 3: ch->SetRange("2000uST"); ch->FILTER = "OFF"; break;
            case 5: ch->SetRange(i < 2 ? "10Hz" : "1kHz"); break;
            // The slot lists no ranges for this type, but trigger masks are stored as a percentage
            // of these 10 V: mask 5 becomes 50.
            case 6: ch->SetRange("10V"); break;
            case 7: ch->SetRange("10mV"); ch->FILTER = "OFF"; ch->m_BofText = "350"; break;
            case 8: ch->SetRange("100m/s"); ch->m_Coeff = 0.005; break;
            case 11: ch->m_Coeff = 0.1; ch->m_Offset = 2.0; break;
            // The slot's list spells this choice ICP_10V; the channel holds plain 10V with m_Icp
            // set.
            case 18: ch->SetRange("10V"); ch->m_Icp = 1; ch->FILTER = "OFF"; break;
            default: ch->SetRange("10V"); break;
            }
            c->m_Channels.push_back(std::move(ch));
        }
    }
    // Cleared last, so the finished condition starts out unmodified.
    c->m_Modified = 0;
    return c;
}

} // namespace gridtest
