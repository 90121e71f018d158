/*
 * Holds the settings of a computed channel, turns its physical results into 16-bit raw words, and
 * reads and writes its comma-separated text line. The two scale ends stand for raw +25000 and
 * -25000, so gain and zero are derived from them on demand and cannot drift apart. Parse starts
 * from Reset and then applies the fields in the order of the text.
 */
#include "model/CCalcChCnd.h"

#include <cmath>

#include "model/Helpers.h"
#include "model/NumText.h"

CCalcChCnd::CCalcChCnd() { CCalcChCnd::Reset(); }

void CCalcChCnd::Reset() {
    // The base reset comes first because it sets m_Slot to 0, which the next line replaces.
    CChCnd::Reset();
    m_Slot = kCalcSlot;
    FUNC = FuncNone;
    PARAM = {0, 0, 0, 0};
    m_ScaleMax = 0.0;
    m_ScaleMin = 0.0;
    m_DataIndex1 = -1;
    m_DataIndex2 = -1;
}

// 0.00002 is 1/50000, the number of counts between the scale ends: a scale of 100 to -100 gives
// 0.004 per count.
double CCalcChCnd::GetGain() const { return (m_ScaleMax - m_ScaleMin) * 0.00002; }

// For a scale of 100 to 0 the gain is 0.002, so raw 0 lies at 100 - 50 = 50.
double CCalcChCnd::GetPhyZero() const { return m_ScaleMax - GetGain() * 25000; }

std::int16_t CCalcChCnd::ToRawWord(double f) const {
    // Equal scale ends make the gain 0: a value above them becomes infinity and gives 32767, one
    // equal to them becomes NaN and gives -32768. The limits are tested before the cast, since
    // converting an out-of-range double to int is undefined.
    const double w = (f - GetPhyZero()) / GetGain();
    if (std::isnan(w) || w < -32768.0)
        return -32768;
    if (w > 32767.0)
        return 32767;
    return static_cast<std::int16_t>(static_cast<int>(w));
}

std::string CCalcChCnd::Format() const {
    // PHYUNIT stands before SCALE because Parse builds the range text from the unit when it meets
    // SCALE.
    return FormatC("%d-%d,%d,NAME=%s,AMP_CODE=%d,PHYUNIT=%s,GRP=%d,SCALE=%5.3f|%5.3f,DIGIT=%d,GRID=%s,"
                   "FUNC=%i,PARAM=%lu|%lu|%lu|%lu",
                   m_Slot, m_Ch + 1, ON, MbWholeText(NAME).c_str(), AMP_CODE, MbWholeText(PHYUNIT).c_str(), GRP,
                   m_ScaleMax, m_ScaleMin,
                   DIGIT, FormatGrid().c_str(), FUNC, static_cast<unsigned long>(PARAM[0]),
                   static_cast<unsigned long>(PARAM[1]), static_cast<unsigned long>(PARAM[2]),
                   static_cast<unsigned long>(PARAM[3]));
}

namespace {

enum class CachKey { Name, AmpCode, PhyUnit, Grp, Scale, Digit, Grid, Func, Param };

struct SCachKey {
    const char* text;
    CachKey key;
};

// Tested in this order; the first key found anywhere in a field wins.
const SCachKey kCachKeys[] = {
    {"NAME=", CachKey::Name},   {"AMP_CODE=", CachKey::AmpCode}, {"PHYUNIT=", CachKey::PhyUnit},
    {"GRP=", CachKey::Grp},     {"SCALE=", CachKey::Scale},      {"DIGIT=", CachKey::Digit},
    {"GRID=", CachKey::Grid},   {"FUNC=", CachKey::Func},        {"PARAM=", CachKey::Param},
};

} // namespace

// Fewer than two fields leave the object untouched; a first field without text before its '-'
// returns false after the reset.
bool CCalcChCnd::Parse(std::string_view text) {
    StringArray fields;
    SplitString(fields, ",", text, false);
    if (fields.size() < 2)
        return false;
    Reset(); // the slot stays 19 whatever the text says
    const std::string& first = fields[0];
    const std::size_t dash = MbFindChar(first, '-');
    if (dash == std::string::npos || dash == 0)
        return false;
    // Channels are counted from 1 in the text and from 0 in memory: "19-3" gives m_Ch 2.
    m_Ch = static_cast<std::int16_t>(static_cast<std::int16_t>(AtoI(std::string_view(first).substr(dash + 1))) - 1);
    ON = AtoI(fields[1]);

    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        for (const SCachKey& k : kCachKeys) {
            const std::size_t pos = MbFind(field, k.text);
            if (pos == std::string::npos)
                continue;
            const std::string_view value =
                std::string_view(field).substr(pos + std::char_traits<char>::length(k.text));
            switch (k.key) {
            case CachKey::Name: NAME.assign(value); break;
            case CachKey::AmpCode: AMP_CODE = AtoI(value); break;
            case CachKey::PhyUnit: PHYUNIT.assign(value); break;
            case CachKey::Grp: GRP = AtoI(value); break;
            case CachKey::Scale: {
                StringArray p;
                SplitString(p, "|", value, false);
                m_ScaleMax = AtoFFinite(p[0], m_ScaleMax);
                m_ScaleMin = p.size() > 1 ? AtoFFinite(p[1], m_ScaleMin) : 0.0;
                // The range is half the span: "100|-100" with unit V gives "100V". SetRange also
                // derives the chart scales from it.
                SetRange(FormatC("%2.0f%s", std::fabs(m_ScaleMax - m_ScaleMin) * 0.5, PHYUNIT.c_str()));
                break;
            }
            case CachKey::Digit: DIGIT = AtoI(value); break;
            case CachKey::Grid: ParseGrid(value); break;
            case CachKey::Func: FUNC = AtoI(value); break;
            case CachKey::Param: {
                StringArray p;
                SplitString(p, "|", value, false);
                // Parts beyond the fourth are ignored; missing ones keep the 0 from Reset.
                for (std::size_t j = 0; j < p.size() && j < PARAM.size(); ++j)
                    PARAM[j] = static_cast<std::uint32_t>(AtoI64(p[j]));
                break;
            }
            }
            break;
        }
    }
    return true;
}
