// Calibration templates (".cal", ".tmp"): per channel, a physical value
// V_CAL in its unit corresponds to an amplifier value AMP in the amplifier's
// unit, with a zero correction, a signal name and a display scale.
//
// File layout: "TITLE:" + title, "INTERVAL:" + interval, "XUNIT:" + x unit, a
// column line, then one row per channel with the fields separated by a
// separator chosen by the caller (TAB for files):
//   Ch, SIGNAL NAME, V_CAL, UNIT, AMP, UNIT, ZERO_CAL, MEMO, COEFF, ScaleMin,
//   ScaleMax, and any further columns (ignored).
// Ch, V_CAL, AMP and ZERO_CAL are required when present: their number text
// (the first run of "0-9+-.") must not be empty. Fields a row does not have
// keep their defaults, so a row of only "3" is valid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/Helpers.h"

class Attribute;

class CCalItem {
public:
    // Fills the fields from one row; false for an invalid row (the fields
    // read before the failing one stay filled).
    bool ParseRow(std::string_view text, std::string_view sep);

    int m_Ch = 0;
    std::string m_Name;
    double m_VCal = 1.0;
    std::string m_PhyUnit;
    double m_Amp = 1.0;
    std::string m_AmpUnit = "V";
    double m_ZeroCal = 0.0;
    std::string m_Memo;
    double m_ScaleMin = -1.0;
    double m_ScaleMax = 1.0;
};

class CCalData {
public:
    // Fills an empty template from a file's lines. False only when one of the
    // first three lines lacks its key; the first invalid row (a blank line
    // too) ends the rows.
    bool ReadLines(const StringArray& lines, std::string_view sep);
    void Clear();

    // The first row of that channel whose amplifier unit equals unit exactly;
    // with an empty unit the first row of that channel; nullptr when none.
    const CCalItem* FindItem(int ch, std::string_view unit) const;

    // The column line of a template.
    static std::string MakeColumnHeader(std::string_view sep);

    // The row that applies to channel index i of the header: found by the
    // channel's number and its present unit.
    const CCalItem* FindItemFor(const Attribute& a, std::size_t index) const;

    // Checks that every applying row gives finite slopes and offsets (AMP not
    // 0). On failure channel gets the channel number and false is returned.
    bool CheckFactors(const Attribute& a, int& channel) const;

    // Writes the template into a header's lines: units, slopes and offsets of
    // every channel, names and scales of the channels a row applies to, and,
    // with an interval above 0 and an x unit, the time base. Channels without a
    // line get "CH%d ". Rows that CheckFactors refuses change nothing.
    void ApplyToHeader(StringArray& lines, const Attribute& a) const;

    std::string m_Title;
    std::string m_XUnit;
    double m_Interval = 0.0;
    std::vector<CCalItem> m_Items;
};

// The interval as an INTERVAL line writes it: "%5.3f" when that text reads
// back to the same value, else the shortest fixed-point text that does.
std::string FormatInterval(double interval);
