// Recordings that a kill cut off before their header named a row. A recording starts
// with its header naming no rows, then its ".dat"; the header names the rows as they
// reach the disk. Killed before that, the folder holds a header of 0 rows, with or
// without a ".dat". At the next start such a recording is finished: its header names
// the whole rows that are in the ".dat", or, with no row, the header and the empty ".dat"
// go, so that every recording listed opens.
//
// Only headers the program's recording wrote are touched: "<base>.hdr", a regular file
// of this user in the recording header's form naming "<base>.dat" and 0 rows, beside a
// ".dat" that is a regular file of this user (or none). A ".dat" that another instance
// still writes (it holds the file's lock) is left alone.
#pragma once

#include <string>
#include <vector>

// Finishes the cut-off recordings of folder; one text per recording finished, for the log.
std::vector<std::string> FinishInterruptedRecordings(const std::string& folder);
