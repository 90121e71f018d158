// Calibration of a recording right after it was copied off the memory card:
// channels of other types than INT16 are first converted to one common type,
// then the calibration template is written into the header.
//
// Both files change together or not at all: the converted data and the new
// header are written to temporaries beside them and renamed over the originals
// as one change (CFileChange.h): the header's rename is its commit point, and a
// change cut off by a kill is finished by the next run that writes the folder.
#pragma once

#include <string>

#include "datafiles/CCalData.h"

// Calibrates the recording whose header is at path. On failure the message
// has been shown (stop icon) and both files are as they were.
[[nodiscard]] bool CalibrateCopiedFile(const std::string& path, const CCalData& cal);
