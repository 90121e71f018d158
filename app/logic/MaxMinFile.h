// The MAX/MIN result file: a "MAX/MIN VALUE" line, a heading naming every
// channel with its unit, then one row per save with each channel's maximum and
// minimum as the digit list showed them, the recording's header name and the
// date and time of the save.
//
// Fields holding ',' or '"' are quoted ("a,b" -> "\"a,b\"", '"' doubled); headings
// are compared without quotes and without blanks around the fields.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// What the first digit list shows, one entry per row.
struct SMaxMinTable {
    std::vector<std::string> names;
    std::vector<std::string> units;
    std::vector<std::string> maxima;
    std::vector<std::string> minima;
    std::size_t Channels() const { return names.size(); }
};

inline constexpr const char* kMaxMinTitle = "MAX/MIN VALUE";

// A field as written: quoted when it holds ',', '"', CR or LF.
std::string CsvField(std::string_view text);
// The fields of a line; quoted fields lose their quotes (doubled quotes become one).
std::vector<std::string> SplitCsvLine(std::string_view line);

// The two heading lines of a new file.
std::vector<std::string> BuildMaxMinHeading(const SMaxMinTable& table);
// One data row; hdrName is the recording's header file name, now the time of the save
// ("%Y/%m/%d" and "%H:%M:%S").
std::string BuildMaxMinRow(const SMaxMinTable& table, std::string_view hdrName, std::time_t now);
// Whether the first two lines of a file are a heading for these channels: the title,
// then MEMO, a name and unit per channel and three more fields, names and units equal
// to the table's (blanks around them ignored).
bool MaxMinHeadingMatches(const std::vector<std::string>& firstLines, const SMaxMinTable& table);

// The name an AutoSave file is kept under before a new one is written in its place:
// "<base>-YYYYMMDD-HHMMSS<ext>" beside it (local time); n > 0 adds "-n" before the
// extension.
std::string MaxMinKeepName(const std::string& path, std::time_t now, int n = 0);
