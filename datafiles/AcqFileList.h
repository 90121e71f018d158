// The recordings of a PC folder as the View ACQ Files and Edit File dialogs
// work on them: listing the headers, editing a recording's test information
// and memos (optionally giving it a new name) and deleting recordings.
//
// Texts of the headers are narrow code-page bytes; folder and file names are
// the platform's file-name bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One listed recording.
struct SAcqFileInfo {
    std::string fileName; // the header's file name
    std::string date;     // DATE value
    std::string time;     // TIME value
    std::string testInfo; // COMMENT3 value
    std::string memo1;    // COMMENT1 value
    std::string memo2;    // COMMENT2 value
    std::string rate;     // RATE value, or the rate of an INTERVAL value
};

// List columns.
enum class EAcqColumn { FileName = 0, Date = 1, TestInfo = 2, Memo1 = 3, Memo2 = 4, SamplingRate = 5 };
constexpr int kAcqColumnCount = 6;

// Column texts are compared on at most this many bytes when sorting.
constexpr std::size_t kAcqSortBytes = 200;

// The summary of a header's text: the last DATE, TIME, COMMENT1-3 and RATE
// values win. A header without a RATE line takes the rate 1 / INTERVAL. False
// when the header has no rate (an empty RATE value, or neither line).
bool ParseAcqFileInfo(std::string_view content, SAcqFileInfo& info);
// The same for a header file (a regular file of at most 16 MiB); false when
// it cannot be read or has no rate. info.fileName is the path's file name.
bool ReadAcqFileInfo(const std::string& path, SAcqFileInfo& info);
// The recordings of a folder: every regular file whose name ends in ".hdr"
// (any case) that ReadAcqFileInfo takes, sorted by Date descending.
std::vector<SAcqFileInfo> ListAcqFiles(const std::string& folder);

// The text of a column: the Date column shows DATE, a blank and TIME.
std::string AcqColumnText(const SAcqFileInfo& info, EAcqColumn column);
// Sorts by the texts of a column (case-insensitive, the first
// kAcqSortBytes bytes); equal rows keep their order.
void SortAcqFiles(std::vector<SAcqFileInfo>& rows, EAcqColumn column, bool ascending);

// TestInfo parts: cut at the first two commas, the third part keeps the rest.
void SplitTestInfo(std::string_view text, std::string& info1, std::string& info2, std::string& info3);
std::string JoinTestInfo(std::string_view info1, std::string_view info2, std::string_view info3);

// Whether UTF-8 text converts to the narrow code page without loss.
bool FitsNarrowCodePage(std::string_view utf8);

// An edited text as one header line: CR and LF become blanks.
std::string HeaderLineText(std::string text);

// The new header and data names for a typed name: its file name and
// extension, cut at its last "." (not when the name starts with it), plus
// ".hdr" and ".dat". False when no name is left.
bool MakeRecordingNames(std::string_view typed, std::string& headerName, std::string& dataName);

// What the Edit File dialog gives.
struct SAcqFileEdit {
    std::string newName;  // typed file name (file-name bytes)
    std::string testInfo; // joined TestInfo text
    std::string memo1;
    std::string memo2;
};

// The header text with its COMMENT1, COMMENT2 and COMMENT3 lines set (and, when
// newDataName is not empty, its FILENAME lines pointing to it); every other
// byte, line ends included, stays. oldDataName (optional) gets the first
// FILENAME value; hadFileName whether there was such a line.
std::string RewriteHeaderText(std::string_view content, const SAcqFileEdit& edit, const std::string& newDataName,
                              std::string* oldDataName = nullptr, bool* hadFileName = nullptr);

// Edits the header `headerName` of folder. When the typed name gives another
// header name, the recording is renamed too, as one change (CFileChange.h): its
// data file (FILENAME, else the header's base + ".dat") is moved, the old header
// removed and the new header renamed into place, the commit point; a failed step
// undoes the earlier ones, and a change cut off by a kill is finished by the next
// run that writes the folder. A target that exists is refused and nothing
// changes. Returns "" or the error text; newHeaderName gets the header's name
// afterwards.
[[nodiscard]] std::string EditAcqFile(const std::string& folder, const std::string& headerName,
                                      const SAcqFileEdit& edit, std::string& newHeaderName);

// Deletes the header and the data file named by its base and ".dat" (failures
// are ignored).
void DeleteAcqFile(const std::string& folder, const std::string& headerName);
