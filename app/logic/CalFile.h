// The CAL export of a condition (a tab-separated calibration template with this
// program's PHY1/CAL1/PHY2/CAL2 columns) and the CAL import that applies such a
// file to a condition's channels.
#pragma once

#include <string>
#include <vector>

class CRecCnd;

// The lines of the export: title with both memos, "INTERVAL:" with "VER3", "XUNIT:",
// the column heading and one row per channel (amplifier codes 8, 10, 11 and 12 left out).
std::vector<std::string> BuildCalExport(const CRecCnd& cnd);

// Why an import applied nothing.
enum class ECalImportError { None, NotCalFile, ShortRow };

struct SCalImportResult {
    ECalImportError error = ECalImportError::None;
    int line = 0;      // 1-based line of a short row
    int applied = 0;   // channels that took a row
    bool Ok() const { return error == ECalImportError::None; }
};

// Applies the rows of a calibration file to the channels with the same number (16-bit
// compare; slot and channel index written one after the other for a channel without a
// number) and the same range unit. Every row is checked first: a file without its three
// title lines or with a row of fewer than 6 fields changes nothing.
[[nodiscard]] SCalImportResult ImportCalLines(const std::vector<std::string>& lines, CRecCnd& cnd);

// "Import CAL: line %d has fewer than 6 fields; nothing applied."
std::string CalShortRowText(int line);
