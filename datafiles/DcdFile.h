// DCD files: a chosen set of CAN signals ready for a CAN card.
//   CAN_P | CAN_Q                 variant tag
//   CRO<i>,<id>                   per DBC page i (page i = CAN channel i)
//   DTO<i>,<id>
//   <item text>                   one line per ticked signal of page i, in
//                                 page order (CDBCItem / CDBCItem_Q::GetText)
// Lines end with CR LF; numbers are locale-independent. Writing numbers the
// signals across all pages from 1 (+2 after data types 2-4, else +1) and
// stores each number in its signal. Reading accepts LF or CR LF.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "model/CDBCData.h"
#include "model/Helpers.h"

inline constexpr const char* kDcdTagCanP = "CAN_P";
inline constexpr const char* kDcdTagCanQ = "CAN_Q";

enum class DcdReadResult {
    Ok,
    Empty,     // the file has no line
    WrongTag,  // the first line does not begin with the variant's tag
    FileError, // the file could not be read (error text given)
};

// ---- writing ---------------------------------------------------------------
// Refused (false, nothing numbered) when a ticked signal's texts hold "," or a
// control character, or a page's CRO/DTO id a control character: refused then
// names that signal (or "CRO<i>" / "DTO<i>"). A null page is written as a
// page without ids and signals.

[[nodiscard]] bool BuildDcdLines(std::span<CDBCData* const> pages, StringArray& lines, std::string& refused);
[[nodiscard]] bool BuildDcdLines(std::span<CDBCData_Q* const> pages, StringArray& lines, std::string& refused);

// The same lines to a stream, each ended by CR LF. False when refused
// (refused set) or when the stream failed (refused empty).
[[nodiscard]] bool WriteDcd(std::ostream& out, std::span<CDBCData* const> pages, std::string& refused);
[[nodiscard]] bool WriteDcd(std::ostream& out, std::span<CDBCData_Q* const> pages, std::string& refused);

// Saves to path through a temporary file and a rename. "" or the message:
// DcdRefusalText for a refused signal, else the file error text.
[[nodiscard]] std::string SaveDcdFile(const std::string& path, std::span<CDBCData* const> pages);
[[nodiscard]] std::string SaveDcdFile(const std::string& path, std::span<CDBCData_Q* const> pages);

// "Signal <name> can not be saved in a DCD File: its texts hold "," or a control character."
std::string DcdRefusalText(const std::string& refused);

// ---- reading ---------------------------------------------------------------
// After the tag line: "CRO..." / "DTO..." lines add their second ","-field to
// croIds / dtoIds (skipped without a ","); any other line with at least 13
// fields becomes an item, shorter lines are dropped. On Ok data is cleared
// and takes the items, the first CRO id and the first DTO id; otherwise data
// and both lists are unchanged.

[[nodiscard]] DcdReadResult ReadDcd(const StringArray& lines, CDBCData& data, StringArray& croIds,
                                    StringArray& dtoIds);
[[nodiscard]] DcdReadResult ReadDcd(const StringArray& lines, CDBCData_Q& data, StringArray& croIds,
                                    StringArray& dtoIds);

// Reads the file, then ReadDcd. FileError sets error to the file error text.
[[nodiscard]] DcdReadResult ReadDcdFile(const std::string& path, CDBCData& data, StringArray& croIds,
                                        StringArray& dtoIds, std::string& error);
[[nodiscard]] DcdReadResult ReadDcdFile(const std::string& path, CDBCData_Q& data, StringArray& croIds,
                                        StringArray& dtoIds, std::string& error);

