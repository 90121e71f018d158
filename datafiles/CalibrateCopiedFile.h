// Calibration of a recording right after it was copied off the memory card:
// channels of other types than INT16 are first converted to one common type,
// then the calibration template is written into the header.
//
// Both files change together or not at all: the converted data and the new
// header are written to temporaries beside them and renamed over the originals
// as one change (CFileChange.h): the header's rename is its commit point, and a
// change cut off by a kill is finished by the next run that writes the folder.
//
// The conversion runs on the window's thread and hands the window's events to the
// progress every 50 ms (the windows keep painting, its Cancel is taken), handing the
// converted data to the disk as it goes. Cancel is taken until the change is committed:
// the temporaries go and the recording stays as it was copied.
#pragma once

#include <string>

#include "datafiles/CCalData.h"

class IProgress;

// Calibrates the recording whose header is at path, reporting through progress (the
// conversion's percent follows its message) and taking its Cancel; without one, through
// the running command's window or a progress window of its own. On failure the message has been
// shown (stop icon), on Cancel one message says the recording is left as it was copied;
// both files are then as they were.
[[nodiscard]] bool CalibrateCopiedFile(const std::string& path, const CCalData& cal, IProgress* progress = nullptr);
