// Names of HDD recordings. A recording is "<folder>/<base>.hdr" with "<base>.dat"; when it
// is split, the parts after the first are "<base>_1", "<base>_2", ... Numbered names end
// in five (or more) digits; time-stamped names carry "_yymmdd_hhmmss". A name that is
// taken goes on to the next number, or gets "-1", "-2", ... after the time stamp.
#pragma once

#include <ctime>
#include <string>

namespace hddnames {

// The HDD folder with one trailing '/' ("" stays "").
std::string FolderPath(const std::string& folder);
// prefix + "yymmdd_hhmmss" of local time t.
std::string TimeStamped(const std::string& prefix, std::time_t t);
// The numbered name after `name`: its last five characters read as a number plus one,
// written "%05d" after the rest ("Test_00007" -> "Test_00008", "T_99999" -> "T_100000").
std::string NextNumbered(const std::string& name);
// The path of part `part` of a recording (0: the base path itself).
std::string PartBase(const std::string& basePath, int part);
// The n-th alternative of a time-stamped base path that is taken (n >= 1): base + "-n".
std::string Alternative(const std::string& basePath, int n);
// Whether any file of that base path (".hdr" or ".dat") exists.
bool IsTaken(const std::string& basePath);
// The file name (after the last '/').
std::string FileName(const std::string& path);

} // namespace hddnames
