// Writing a calibration template into the lines of a recording header.
#include <charconv>
#include <cmath>
#include <set>

#include "datafiles/Attribute.h"
#include "datafiles/CCalData.h"
#include "model/Helpers.h"
#include "model/NumText.h"

namespace {

// A text that goes into a comma-separated header field, with each of the
// characters in `bad` made a blank: they would split or rename the fields
// when the header is read again.
std::string FieldText(std::string_view text, std::string_view bad) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); i += MbCharLen(out, i))
        if (MbCharLen(out, i) == 1 && bad.find(out[i]) != std::string_view::npos)
            out[i] = ' ';
    return out;
}

// Sets the value of `key` in a channel line: the text after a key found past
// the first character, up to the next ",", is replaced; without the key,
// ",key=value" is appended (no "," when the line holds no "=" yet).
void SetSubKey(std::string& line, std::string_view key, std::string_view value) {
    std::size_t i = MbFind(line, key, 1);
    if (i != std::string::npos) {
        std::size_t start = i + key.size();
        std::size_t end = MbFindChar(line, ',', start);
        line.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
        return;
    }
    if (MbFindChar(line, '=', 1) != std::string::npos)
        line += ',';
    line += key;
    line += value;
}

// The factor of a row and the slope and offset it gives; false when any of
// them is not a finite number.
bool RowFactors(const CCalItem& row, double slope, double offset, double& newSlope, double& newOffset) {
    if (row.m_Amp == 0.0)
        return false;
    double factor = row.m_VCal / row.m_Amp;
    newSlope = factor * slope;
    newOffset = factor * (offset + row.m_ZeroCal);
    return std::isfinite(factor) && std::isfinite(newSlope) && std::isfinite(newOffset);
}

} // namespace

std::string FormatInterval(double interval) {
    std::string text = FormatC("%5.3f", interval);
    if (AtoF(text) == interval)
        return text;
    // The shortest fixed-point text that reads back exactly ("0.0001").
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, interval, std::chars_format::fixed);
    if (r.ec != std::errc())
        return FormatShortest(interval);
    return std::string(buf, r.ptr);
}

const CCalItem* CCalData::FindItemFor(const Attribute& a, std::size_t index) const {
    if (index >= a.m_ChNumbers.size())
        return nullptr;
    std::string unit = index < a.m_Units.size() ? a.m_Units[index] : std::string();
    return FindItem(a.m_ChNumbers[index], unit);
}

bool CCalData::CheckFactors(const Attribute& a, int& channel) const {
    for (std::size_t i = 0; i < a.m_ChNumbers.size(); ++i) {
        const CCalItem* row = FindItemFor(a, i);
        double s, o;
        if (row && !RowFactors(*row, a.GetSlope(i), a.GetYOffset(i), s, o)) {
            channel = a.m_ChNumbers[i];
            return false;
        }
    }
    return true;
}

void CCalData::ApplyToHeader(StringArray& lines, const Attribute& a) const {
    const bool timeBase = m_Interval > 0.0 && !m_XUnit.empty();
    const std::size_t n = a.m_ChNumbers.size();

    std::set<std::uint16_t> appended;
    for (std::uint16_t number : a.m_ChNumbers)
        if (a.GetChLine(number).empty() && appended.insert(number).second)
            lines.push_back(FormatC("CH%d ", static_cast<int>(static_cast<std::int16_t>(number))));

    StringArray units(n), slopes(n), offsets(n);
    for (std::size_t i = 0; i < n; ++i) {
        double s = a.GetSlope(i), o = a.GetYOffset(i);
        std::string unit = i < a.m_Units.size() ? a.m_Units[i] : std::string();
        const CCalItem* row = FindItemFor(a, i);
        double ns, no;
        if (row && RowFactors(*row, s, o, ns, no)) {
            s = ns;
            o = no;
            unit = FieldText(row->m_PhyUnit, ",");
        }
        units[i] = unit;
        slopes[i] = FormatC("%e", s);
        offsets[i] = FormatC("%e", o);
    }

    for (std::string& line : lines) {
        if (StartsWith(line, "HORZ_UNITS ")) {
            if (timeBase)
                line = "HORZ_UNITS " + m_XUnit;
        } else if (StartsWith(line, "INTERVAL ") || StartsWith(line, "RATE ")) {
            if (timeBase)
                line = "INTERVAL " + FormatInterval(m_Interval);
        } else if (StartsWith(line, "VERT_UNITS ")) {
            line = "VERT_UNITS " + JoinStringArray(units, ",");
        } else if (StartsWith(line, "SLOPE ")) {
            line = "SLOPE " + JoinStringArray(slopes, ",");
        } else if (StartsWith(line, "Y_OFFSET ")) {
            line = "Y_OFFSET " + JoinStringArray(offsets, ",");
        } else if (StartsWith(line, "CH")) {
            std::size_t i = 2;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '_'))
                ++i;
            std::size_t d = i;
            while (d < line.size() && line[d] >= '0' && line[d] <= '9')
                ++d;
            if (d == i)
                continue;
            int number = AtoI(std::string_view(line).substr(i, d - i));
            const CCalItem* row = FindItem(number, a.GetChUnit(number));
            int index = a.GetChIndex(number);
            double ns, no;
            if (!row || (index >= 0 && !RowFactors(*row, a.GetSlope(static_cast<std::size_t>(index)),
                                                   a.GetYOffset(static_cast<std::size_t>(index)), ns, no)))
                continue;
            if (!row->m_Name.empty())
                SetSubKey(line, "NAME=", FieldText(row->m_Name, ",="));
            SetSubKey(line, "MIN=", FormatC("%5.3f", row->m_ScaleMin));
            SetSubKey(line, "MAX=", FormatC("%5.3f", row->m_ScaleMax));
        }
    }
}
