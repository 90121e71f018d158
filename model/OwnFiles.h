// The program's own temporary files and folders, made beside the files they replace:
// ".<base>.qv580.<pid>-<6 random characters>.tmp". The "qv580" mark tells them from any
// other program's temporaries, and the process id tells whether the process that made one
// still runs: one whose process is gone is stale, and the next run that writes that
// folder removes it (CFileChange.h). A name without the mark is never taken for ours.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace ownfiles {

// The mark in every own temporary name.
inline constexpr std::string_view kMark = "qv580";
// The base of the program's own staging folders (File Transfer's copies).
inline constexpr std::string_view kCopyFolderBase = "qv580-copy";

// A new name of this process for a temporary of `base` (a file name; long ones are
// shortened), ending in `suffix`.
std::string TempName(std::string_view base, std::string_view suffix = ".tmp");
// A new name of this process made of `lead`, the process id, '-', 6 random letters or
// digits and `suffix` (the program's change records).
std::string TempNameAfter(std::string_view lead, std::string_view suffix);
// The process id in an own temporary name with that suffix; 0 when the name is not one.
long OwnerOf(std::string_view name, std::string_view suffix = ".tmp");
// The base of an own temporary name ("" when the name is not one).
std::string_view BaseOf(std::string_view name, std::string_view suffix = ".tmp");
// The process id of a name made of `lead`, the id, '-', 6 letters or digits and `suffix`
// (0 when the name has another shape).
long PidAfter(std::string_view name, std::string_view lead, std::string_view suffix);
// Whether a process with that id runs (a process that has ended but is not yet
// reaped does not count).
bool IsRunning(long pid);

// folder + name ("" is the current folder; one '/' between).
std::string InFolder(const std::string& folder, std::string_view name);
// A name that stays in its folder: not empty, no '/', not "." or "..", at most 255 bytes.
bool IsPlainName(std::string_view name);

// Renames `from` (in folder fromDir) to `to` (in folder toDir; AT_FDCWD for paths) but
// never over an entry of that name: EEXIST then. Where the file system has no such
// rename, a hard link claims the name; where it has neither, a plain rename after a look.
// Returns 0 or errno.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);

// Creates an own temporary of `base` in folder, exclusively and without following a
// link at its name, with the given mode (the umask applies). Returns the open
// descriptor and sets path, or returns -errno.
int CreateTemp(const std::string& folder, std::string_view base, mode_t mode, std::string& path);
// The same for a private folder (mode 0700). Returns 0 or errno.
int CreateTempFolder(const std::string& folder, std::string_view base, std::string& path);

} // namespace ownfiles
