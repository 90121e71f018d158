// Unifying the sample types of a recording copied from the memory card.
//
// A channel's sample type is the "FMT=" field of its channel line: 0 INT16,
// 1 UINT16, 2 INT32, 3 UINT32, 4 FLOAT32. The 32-bit types take two 16-bit
// words of a row (low half first) and have a second-word channel line
// "CH%d(2) ..." and a second SERIES item "CH_%d(2)". Such a recording is
// converted to one type for all channels (LONG, FLOAT or DOUBLE) and its
// header lines are rewritten to describe one item per channel.
//
// The data file is converted into an exclusive temporary ("FMT" prefix) in its
// own folder; putting it in place is left to the caller, which commits it
// together with the rewritten header (CalibrateCopiedFile).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/Attribute.h"
#include "datafiles/RecFileIo.h"
#include "model/Helpers.h"

class IProgress;

// Sample type of one channel (the FMT code).
enum class ESampleCode : std::uint16_t { Int16 = 0, UInt16 = 1, Int32 = 2, UInt32 = 3, Float32 = 4 };

// Words of a row that a channel of that code takes.
inline std::size_t WordsOfCode(std::uint16_t code) { return code > 1 ? 2 : 1; }

// Input rows are read in blocks of at most this many words (whole rows).
constexpr std::size_t kConvertBlockWords = 30000;

// The FMT code of a channel line: the first of its comma-separated fields
// that starts with "FMT=" (after leading white space). fieldIndex (optional)
// gets that field's index. False when the line has no such field.
bool FindFmtField(std::string_view line, long long& code, std::size_t* fieldIndex = nullptr);

// Whether a channel line of the header carries a code other than 0.
bool NeedsUnifying(const StringArray& lines);

// The common type for the codes: any UINT32 gives DOUBLE; else INT32 gives
// DOUBLE with a FLOAT32 present, LONG without; else FLOAT32 gives FLOAT; else
// UINT16 gives LONG. Nothing (all INT16) gives no type.
std::optional<EFileType> ChooseUnifyTarget(const std::vector<std::uint16_t>& codes);

// Removes the second-word channel lines and the FMT fields from the lines and
// gathers one code per channel. The lines are changed only when every code is
// 0..4, the codes' words equal the SERIES items and the channels equal the
// SERIES items that are not "(2)" items; otherwise false.
bool StripFmtCodes(StringArray& lines, std::vector<std::uint16_t>& codes);

// Rewrites SERIES, VERT_UNITS, SLOPE and Y_OFFSET to one item per channel and
// NUM_SERIES and FILE_TYPE for the converted file.
void ThinHeaderLines(StringArray& lines, const std::vector<std::uint16_t>& codes, EFileType target);

// Converts rows of `words` little-endian 16-bit words into rows of
// codes.size() little-endian values of target (4 or 8 bytes each).
void ConvertRows(const std::uint8_t* in, std::size_t rows, std::size_t words,
                 const std::vector<std::uint16_t>& codes, EFileType target, std::uint8_t* out);

// How a conversion ended.
enum class EConvert { Done, Failed, Cancelled };

// Converts the data file of a (rows of a.GetChCount() words) into a new temporary file
// `out` beside it. With a progress (the running command's window), the window's events run
// through it every 50 ms, its message shows the percent and its Cancel ends the conversion
// within that time; without one, a progress window of its own shows the bar (no Cancel).
// The data is handed to the disk as it goes, so the caller's final flush is short. On
// failure the message has been shown; on failure and Cancel no temporary is left. The
// temporary stays open for the caller.
[[nodiscard]] EConvert ConvertData(const Attribute& a, const std::vector<std::uint16_t>& codes, EFileType target,
                                   CTempFile& out, IProgress* progress = nullptr);
[[nodiscard]] bool ConvertDataToDouble(const Attribute& a, const std::vector<std::uint16_t>& codes, CTempFile& out);
[[nodiscard]] bool ConvertDataToFloat(const Attribute& a, const std::vector<std::uint16_t>& codes, CTempFile& out);
[[nodiscard]] bool ConvertDataToLong(const Attribute& a, const std::vector<std::uint16_t>& codes, CTempFile& out);

// Gathers the codes, chooses the type, converts the data file into `converted` (through
// progress as ConvertData does), rewrites the lines and parses a again from them, checking
// the result against the converted file. On failure "Can't convert file types" has been
// shown (after any message of the conversion); on failure and Cancel the lines are
// unchanged and no temporary is left.
[[nodiscard]] EConvert UnifyDataFormatWith(Attribute& a, StringArray& lines, CTempFile& converted,
                                           IProgress* progress);
[[nodiscard]] bool UnifyDataFormat(Attribute& a, StringArray& lines, CTempFile& converted);
