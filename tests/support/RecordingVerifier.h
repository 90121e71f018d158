// Proves an HDD recording of simulated recorders streaming the frame-hash pattern
// (words 0 and 1 of a recorder's frame carry the frame number k, the other words a hash of
// recorder, word and k): reads the ".hdr" of the first part and the parts after it
// ("_1", "_2", ...) with their ".dat", and checks row by row that
//   - every part holds NUM_SAMPS rows of NUM_SERIES words (with describedRowsOnly: at
//     least that many, the rows after them not read, as after a crash), and repeats the
//     first part's X_OFFSET and marks;
//   - every recorder's words are its frame k (frame number and hash words);
//   - all recorders of a row carry the same k;
//   - k grows by the sub-sampling step from row to row (pre-trigger rows into recorded
//     rows, part into part), except at a PAUSE position, where it jumps forward;
//   - the calculated words equal the calculation on the row's streamed words.
// A row whose k jumps forward where no pause is counts as a gap (its missing frames as
// skipped), one whose k does not grow as repeated frames. The header itself is read here
// on its own, not by the program's reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CRecCnd;

struct SVerifyRecorder {
    int frameWords = 0;   // streamed words of one frame
    int calcWords = 0;    // calculated words after them
    int hashId = -1;      // the recorder's number in the hash; -1: found from the first row
    // The calculated words of one row part from its streamed words; empty: not checked.
    std::function<void(const std::uint16_t* words, std::vector<std::int16_t>& calc)> calc;
};

struct SVerifyInput {
    std::string headerPath;                 // the first part's ".hdr"
    std::vector<SVerifyRecorder> recorders; // in row order
    int step = 1;                           // k between two rows (the sub-sampling factor)
    // A recording left by a crash: a ".dat" may hold rows after the NUM_SAMPS rows its
    // header names; those are counted, not read.
    bool describedRowsOnly = false;
};

struct SVerifyResult {
    bool readable = false;        // headers and data files could be read
    std::uint64_t parts = 0;
    std::uint64_t rows = 0;       // all parts together (the rows the headers name)
    std::uint64_t undescribed = 0; // whole rows after NUM_SAMPS (describedRowsOnly)
    std::int64_t preRows = 0;     // pre-trigger rows (X_OFFSET count + 1)
    std::uint64_t firstK = 0;
    std::uint64_t lastK = 0;
    std::uint64_t gaps = 0;       // forward jumps of k outside pauses
    std::uint64_t mismatches = 0; // rows (or part facts) that are not what they must be
    std::uint64_t skipped = 0;    // frames missing in the gaps
    std::uint64_t repeated = 0;   // frames that came again or went back
    std::uint64_t pausesHonoured = 0;
    std::vector<std::uint64_t> marks;   // MARK positions of the first part's header
    std::vector<std::uint64_t> pauses;  // PAUSE positions
    std::vector<std::string> notes;     // the first problems found, in words
    // "rows R, parts P, first k A, last k B, gaps G, mismatches M, skipped S, repeated R"
    std::string Line() const;
};

SVerifyResult VerifyRecording(const SVerifyInput& in);

// The recorder entry for one condition (as armed: its calculated channels' inputs
// resolved): its frame and calculated words, and the calculation that the worker makes.
SVerifyRecorder VerifyRecorderOf(const CRecCnd& cnd, int hashId = -1);
// Resolves the calculated channels' inputs of a condition read from a file as arming
// does (1-based positions naming ON channels).
void ResolveCalcInputs(CRecCnd& cnd);
