/*
 * Turns the lines of a calibration template into rows and finds the row for a channel. ReadLines
 * empties the object, takes the three keyed values from the top lines, passes over the column line
 * and gives each later line to ParseRow, which fills a fresh item field by field. FindItem then
 * searches the stored rows in file order, so the earliest of several matching rows wins. Building
 * the column header uses none of this state.
 */
#include "datafiles/CCalData.h"

#include "datafiles/Attribute.h"
#include "model/NumText.h"

namespace {

// The number of a required field; false when its number text is empty.
bool RequiredReal(const std::string& field, double& out) {
    std::string num = ExtractNumber(field);
    if (num.empty())
        return false;
    out = ReadDecimalReal(num);
    return true;
}

// The text after the first `key` of line; false when key does not occur.
bool ValueAfter(const std::string& line, std::string_view key, std::string& value) {
    std::size_t i = MbFind(line, key);
    if (i == std::string::npos)
        return false;
    // The key may stand anywhere in the line. The text after it is kept as it is, blanks included.
    value = line.substr(i + key.size());
    return true;
}

} // namespace

bool CCalItem::ParseRow(std::string_view text, std::string_view sep) {
    StringArray fields;
    // An empty separator cannot split anything, so the whole text becomes the channel field and
    // the rest keep their defaults.
    if (sep.empty())
        fields.emplace_back(text);
    else
        SplitString(fields, sep, text, false);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string f(Trim(fields[i]));
        switch (i) {
        case 0: {
            std::string num = ExtractNumber(f);
            if (num.empty())
                return false;
            m_Ch = AtoI(num);
            break;
        }
        case 1: m_Name = f; break;
        case 2:
            if (!RequiredReal(f, m_VCal))
                return false;
            break;
        case 3: m_PhyUnit = f; break;
        case 4:
            if (!RequiredReal(f, m_Amp))
                return false;
            break;
        case 5: m_AmpUnit = f; break;
        case 6:
            if (!RequiredReal(f, m_ZeroCal))
                return false;
            break;
        case 7: m_Memo = f; break;
        // The scale fields never refuse a row. A field that is there but blank reads as 0 and
        // replaces the default -1, while a row that ends earlier keeps -1 and 1.
        case 9: m_ScaleMin = ReadDecimalReal(f); break;
        case 10: m_ScaleMax = ReadDecimalReal(f); break;
        default: break; // COEFF and the export's extra columns
        }
    }
    return true;
}

void CCalData::Clear() {
    m_Title.clear();
    m_XUnit.clear();
    m_Interval = 0.0;
    m_Items.clear();
}

bool CCalData::ReadLines(const StringArray& lines, std::string_view sep) {
    Clear();
    std::string value;
    if (lines.size() > 0) {
        if (!ValueAfter(lines[0], "TITLE:", value))
            return false;
        m_Title = value;
    }
    if (lines.size() > 1) {
        if (!ValueAfter(lines[1], "INTERVAL:", value))
            return false;
        m_Interval = ReadDecimalReal(value);
    }
    if (lines.size() > 2) {
        if (!ValueAfter(lines[2], "XUNIT:", value))
            return false;
        m_XUnit = value;
    }
    // Index 3 is the column line, so rows start at 4. A refused row may be half filled, but it is
    // dropped with the local item and the rows before it stay.
    for (std::size_t i = 4; i < lines.size(); ++i) {
        CCalItem item;
        if (!item.ParseRow(lines[i], sep))
            break;
        m_Items.push_back(std::move(item));
    }
    return true;
}

const CCalItem* CCalData::FindItem(int ch, std::string_view unit) const {
    for (const CCalItem& item : m_Items)
        if (item.m_Ch == ch && (unit.empty() || item.m_AmpUnit == unit))
            return &item;
    return nullptr;
}

std::string CCalData::MakeColumnHeader(std::string_view sep) {
    struct SColumn {
        const char* title;
        std::size_t width;
    };
    static const SColumn columns[] = {{"Ch", 2},       {"SIGNAL NAME ", 24}, {"V_CAL", 8},     {"UNIT", 8},
                                      {"AMP", 8},      {"UNIT", 8},          {"ZERO_CAL", 8},  {"MEMO ", 12},
                                      {"COEFF", 10},   {"ScaleMin", 10},     {"ScaleMax", 10}};
    std::string out;
    bool first = true;
    for (const SColumn& c : columns) {
        if (!first)
            out += sep;
        first = false;
        std::string_view t(c.title);
        // Cutting the title to the width first keeps the unsigned subtraction below from wrapping.
        // Titles are right-aligned: "V_CAL" in width 8 gets three blanks in front.
        t = t.substr(0, c.width);
        out.append(c.width - t.size(), ' ');
        out += t;
    }
    return out;
}
