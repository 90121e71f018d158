// Recordings that a kill cut off. A recording starts with its header naming no rows,
// then its ".dat"; the header names the rows as they reach the disk, at most a header
// period behind. Killed, the folder holds a header that names fewer rows than its ".dat"
// holds. At the next start (and before a recording starts in the folder) such a header
// is finished: its NUM_SAMPS and END name the whole rows of the ".dat", so a kill loses at
// most the rows that never reached the disk. Every other line (the marks among them)
// stays as it stands, and nothing is ever removed: a recording the program closed, also
// one of no rows, stays as it is.
//
// Only headers the program's recording wrote are touched: "<base>.hdr", a regular file
// of this user in the recording header's form naming "<base>.dat", beside a ".dat" that
// is a regular file of this user that nobody writes now (another instance holds the
// lock of the ".dat" it records into). Every file is looked at before it is opened and
// written through the folder's descriptor (OwnFolder.h), never through a link.
//
// The work is bounded: the folder is listed once; a header written after the last
// change of its ".dat" is not read; of the others only the lines up to FILENAME are
// read, no mark's file is looked up, and the whole header only when it is rewritten. A
// header that cannot be finished is told once and not read again in this run.
#pragma once

#include <string>
#include <vector>

// Finishes the cut-off recordings of folder; one text per recording finished (or that
// could not be), for the log.
std::vector<std::string> FinishInterruptedRecordings(const std::string& folder);
