// The program's own temporary files and folders, made beside the files they
// replace: ".<base>.<pid>-<6 random characters>.tmp". The process id in the name
// tells whether the process that made one still runs: one whose process is gone is
// stale, and the next run that writes that folder removes it (CFileChange.h).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace ownfiles {

// A new name of this process for a temporary of `base` (a file name; long ones are
// shortened), ending in `suffix`.
std::string TempName(std::string_view base, std::string_view suffix = ".tmp");
// The process id in an own temporary name with that suffix; 0 when the name is not one.
long OwnerOf(std::string_view name, std::string_view suffix = ".tmp");
// Whether a process with that id runs (a process that has ended but is not yet
// reaped does not count).
bool IsRunning(long pid);

// folder + name ("" is the current folder; one '/' between).
std::string InFolder(const std::string& folder, std::string_view name);

// Creates an own temporary of `base` in folder, exclusively and without following a
// link at its name, with the given mode (the umask applies). Returns the open
// descriptor and sets path, or returns -errno.
int CreateTemp(const std::string& folder, std::string_view base, mode_t mode, std::string& path);
// The same for a private folder (mode 0700). Returns 0 or errno.
int CreateTempFolder(const std::string& folder, std::string_view base, std::string& path);

} // namespace ownfiles
