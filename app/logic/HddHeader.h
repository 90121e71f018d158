// The recording header (".hdr") of an HDD recording, built as text lines from the
// conditions, the marks and pauses, and the counts of one ".dat" part. Pure: the clock is
// an input, numbers are written the same in every locale.
//
// Lines: DATASET, VERSION, DATE, TIME, RATE or INTERVAL, COMMENT1-3, SERIES, SLOPE,
// Y_OFFSET, VERT_UNITS, NUM_SERIES, HORZ_UNITS, STORAGE_MODE, FILE_TYPE, X_OFFSET,
// NUM_SAMPS, FILENAME, the MARK and PAUSE entries, DATA, DEVICE, END, then one line per
// channel (and one for the second word of a 32-bit channel).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "model/CMPObject.h"

class CRecCnd;

struct SHeaderInput {
    std::vector<const CRecCnd*> conds;   // the document's conditions in list order
    int master = 0;                      // index of the master condition
    std::string hdrFileName;             // name of the ".hdr" (no folder)
    std::string datFileName;             // name of the ".dat" part (no folder)
    std::uint64_t rows = 0;              // rows in this part
    std::int64_t preCount = 0;           // pre-trigger rows ahead of the recording (N)
    std::vector<CMPObject> marks;        // positions counted from the recording's start
    std::vector<CMPObject> pauses;
    std::time_t clock = 0;               // when the header is built
};

// Builds the header into lines (replacing them). Channel numbers used by more than one
// channel line go to duplicates (each once), when given.
void BuildHeaderLines(std::vector<std::string>& lines, const SHeaderInput& in,
                      std::vector<int>* duplicates = nullptr);

// Brings lines built by BuildHeaderLines up to another row count and clock: the DATE,
// TIME, NUM_SAMPS and END lines are written again, every other line stays. The same lines
// BuildHeaderLines would give for those rows and that clock, its other inputs unchanged.
void UpdateHeaderCounts(std::vector<std::string>& lines, std::uint64_t rows, std::time_t clock);

// A text for one header field: CR and LF become blanks, and a cut-off last character is
// dropped, so a field can neither break its line nor swallow the separator after it.
std::string HeaderText(const std::string& text);

// The log line for channel numbers shared by several channel lines.
std::string DuplicateChannelWarning(const std::vector<int>& numbers);
