// The names of the program's own files in a folder: temporaries made beside the files
// they replace, ".<base>.qv580.<host>.<pid>-<6 random characters>.tmp", and change
// records. The "qv580" mark tells them from any other program's temporaries; the host
// tag (a short hash of the machine) and the process id tell whether the process that
// made one still runs: one whose process is gone on this machine is stale, and the next
// run that writes that folder removes it (CFileChange.h). A name of another machine is
// never taken for stale, and a name without the mark is never taken for ours. Names of
// earlier versions carry no host tag; they count as this machine's.
//
// The work on such files goes through a descriptor of their folder (OwnFolder.h).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace ownfiles {

// The mark in every own temporary name.
inline constexpr std::string_view kMark = "qv580";
// The base of the program's own staging folders (File Transfer's copies).
inline constexpr std::string_view kCopyFolderBase = "qv580-copy";

// The process that made an own file, as its name tells.
struct SOwner {
    long pid = 0;           // 0: the name is none of the program's own
    bool thisHost = false;  // made on this machine (or by a version without host tags)
    explicit operator bool() const { return pid != 0; }
};

// This machine's tag in own names: 8 lowercase hex digits.
const std::string& HostTag();

// A new name of this process for a temporary of `base` (a file name; long ones are
// shortened), ending in `suffix`.
std::string TempName(std::string_view base, std::string_view suffix = ".tmp");
// A new name of this process made of `lead`, the host tag, '.', the process id, '-', 6
// random letters or digits and `suffix` (the program's change records).
std::string TempNameAfter(std::string_view lead, std::string_view suffix);
// The maker of an own temporary name with that suffix.
SOwner MakerOf(std::string_view name, std::string_view suffix = ".tmp");
// Its process id (0 when the name is not one).
long OwnerOf(std::string_view name, std::string_view suffix = ".tmp");
// The base of an own temporary name ("" when the name is not one).
std::string_view BaseOf(std::string_view name, std::string_view suffix = ".tmp");
// The maker of a name made by TempNameAfter with that lead and suffix.
SOwner MakerAfter(std::string_view name, std::string_view lead, std::string_view suffix);
// Its process id (0 when the name has another shape).
long PidAfter(std::string_view name, std::string_view lead, std::string_view suffix);
// Whether a process with that id runs (a process that has ended but is not yet
// reaped does not count).
bool IsRunning(long pid);
// Whether the maker of an own file is provably gone: a process of this machine that
// no longer runs.
bool IsGone(const SOwner& owner);

// folder + name ("" is the current folder; one '/' between).
std::string InFolder(const std::string& folder, std::string_view name);
// A name that stays in its folder: not empty, no '/', not "." or "..", at most 255 bytes.
bool IsPlainName(std::string_view name);
// A name or path as a log line may show it: control characters, bytes that are not
// UTF-8 and the backslash written as escapes ("\x0a", "\\"), so a name cannot forge a line.
std::string Escaped(std::string_view name);

// Renames `from` (in folder fromDir) to `to` (in folder toDir; AT_FDCWD for paths) but
// never over an entry of that name: EEXIST then. Where the file system has no such
// rename, a hard link claims the name; where it has neither, a plain rename after a look.
// Returns 0 or errno.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);

} // namespace ownfiles
