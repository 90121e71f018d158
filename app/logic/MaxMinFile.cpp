/*
 * Builds and recognises the lines of the MAX/MIN file without opening it. The heading and the rows
 * put their fields in the same column order, quoting variable text through CsvField.
 * MaxMinHeadingMatches takes a heading apart with SplitCsvLine and looks names and units up by
 * position, so a changed column order has to change in all three.
 */
#include "app/logic/MaxMinFile.h"

#include "model/Helpers.h"
#include "model/NumText.h"

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // Doubling keeps an inner quote from ending the field: a"b is written as "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<std::string> SplitCsvLine(std::string_view line)
{
    std::vector<std::string> fields;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a pair of quotes stands for one; the extra step keeps its second
                // half from being read as the closing quote.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    cur += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no comma after it, so it is added here even when empty: "a," gives two
    // fields and an empty line gives one.
    fields.push_back(std::move(cur));
    return fields;
}

std::vector<std::string> BuildMaxMinHeading(const SMaxMinTable& table)
{
    std::string heading = "MEMO";
    for (std::size_t i = 0; i < table.Channels(); ++i) {
        heading += ',' + CsvField(table.names[i]);
        heading += ',' + CsvField(i < table.units.size() ? table.units[i] : std::string());
    }
    heading += ",FILENAME,DATE,TIME";
    return {kMaxMinTitle, heading};
}

std::string BuildMaxMinRow(const SMaxMinTable& table, std::string_view hdrName, std::time_t now)
{
    // Starting with a comma leaves the MEMO column empty.
    std::string row;
    for (std::size_t i = 0; i < table.Channels(); ++i) {
        row += ',' + CsvField(i < table.maxima.size() ? table.maxima[i] : std::string());
        row += ',' + CsvField(i < table.minima.size() ? table.minima[i] : std::string());
    }
    row += ',' + CsvField(hdrName);
    row += ',' + FormatDateYMD(now);
    row += ',' + FormatTimeText(now);
    return row;
}

bool MaxMinHeadingMatches(const std::vector<std::string>& firstLines, const SMaxMinTable& table)
{
    if (firstLines.size() != 2 || Trim(firstLines[0]) != kMaxMinTitle)
        return false;
    const std::vector<std::string> fields = SplitCsvLine(firstLines[1]);
    const std::size_t n = table.Channels();
    // MEMO, a name and unit per channel, then FILENAME, DATE and TIME: two channels need 8 fields.
    if (fields.size() != 2 * n + 4)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string unit = i < table.units.size() ? table.units[i] : std::string();
        if (Trim(fields[1 + 2 * i]) != Trim(table.names[i]) || Trim(fields[2 + 2 * i]) != Trim(unit))
            return false;
    }
    return true;
}

std::string MaxMinKeepName(const std::string& path, std::time_t now, int n)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot inside a folder name, or one that starts the file name after a slash, begins no
    // extension.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string base = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : std::string();
    return base + FormatLocalTime(now, "-%Y%m%d-%H%M%S") + (n > 0 ? FormatC("-%d", n) : std::string()) + ext;
}
