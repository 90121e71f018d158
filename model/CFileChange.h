// A change of several files in one folder that ends as the old files or as the new ones,
// also when the process is killed at any step of it:
//   1. the caller writes the new files under own temporary names (OwnFiles.h) in the
//      folder, complete and flushed, and lists the renames;
//   2. Commit() keeps each file that a rename will replace (a hard link under an own
//      temporary name, or, where the file system has no hard links, the file itself
//      moved aside as a step of its own), writes a change record
//      ".qv580-change.<host>.<pid>-XXXXXX.rec" into the folder, and makes the renames in
//      the order given: the last one is the commit point;
//   3. the record goes, then the kept old files.
// A step that fails puts back the steps before it. RecoverFolder finishes the record
// of a process that is gone: forward when its last rename has been made, else back.
//
// A record names plain names of its own folder only, with the identity (device and
// inode) of the folder and the identity and size of each file it moves or keeps, and
// carries the seal of this user's program (RecordSeal.h). The recovery works on a
// descriptor of the folder without following links (OwnFolder.h) and acts only on what it
// can prove:
//   - a record that is not a sealed record of this version, naming plain names and
//     files of this user, stays as it is with every own temporary of its process, and
//     the log says once which record and why;
//   - in the folder it was written in, the identities tell how far the change went: it
//     is finished forward or back; a rename is put back only for a file the change
//     itself moved, only to a free name;
//   - in a copy of that folder (a backup restored, a card mounted again: every file has
//     a new identity) it is finished only when the names and sizes alone show that the
//     change was made; otherwise it stays with its temporaries and is reported;
//   - the stale clean-up then removes own temporaries of gone processes that no record
//     names, or whose identity a record wrote down for that name, never one an undo
//     has just put back under its temporary name.
//
//   CFileChange change(folder);
//   change.Rename(convertedTmp, datPath);
//   change.Rename(headerTmp, hdrPath);       // last: the commit point
//   if (int err = change.Commit()) ...;      // the old recording is there again
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "model/OwnFolder.h"

class CFileChange {
public:
    explicit CFileChange(std::string folder);
    ~CFileChange() = default;
    CFileChange(const CFileChange&) = delete;
    CFileChange& operator=(const CFileChange&) = delete;

    // At commit `from` takes the name `to`, replacing a file there. Both are paths of
    // entries directly in the change's folder. A replaced file is kept beside it under
    // an own temporary name until the change stands.
    void Rename(const std::string& from, const std::string& to);
    // At commit `path` (directly in the change's folder) goes: moved aside under an own
    // temporary name, removed once the change stands.
    void Remove(const std::string& path);

    // 0, or the errno of the step that failed (EXDEV for a path outside the folder);
    // then the files are as they were, unless a step could not be put back (Kept): the
    // record then stays for RecoverFolder.
    [[nodiscard]] int Commit();
    bool Kept() const { return m_Kept; }

    struct SStep {
        char kind = 'R';          // 'R' rename, 'A' a replaced file moved aside, 'D' removal
        std::string from, to;     // names in the folder
        std::string keep;         // hard link of the file `to` replaces ("" for none)
        dev_t dev = 0;            // the file that moves (identity and size at commit)
        ino_t ino = 0;
        std::uint64_t size = 0;
        dev_t keepDev = 0;        // the file `keep` holds
        ino_t keepIno = 0;
        std::uint64_t keepSize = 0;
    };

private:
    struct SPlanned {
        char kind;
        std::string from, to;
    };

    std::string m_Folder;
    std::vector<SPlanned> m_Planned;
    bool m_Kept = false;
};

// Finishes the change records of folder whose process is gone (and those of this
// process that no change holds), then removes the folder's stale own temporaries, as the
// header comment says. Nothing else is touched. The folder is listed once.
void RecoverFolder(const std::string& folder);

// Held through every look at a folder's own files (RecoverFolder, the finishing of
// cut-off recordings): two looks never interleave, whatever threads they run on. Taken
// before the lock of the changes this process is making.
[[nodiscard]] std::unique_lock<std::mutex> LockFileRecovery();

// Where RecoverFolder says which record it left and why (once per record and reason,
// from any thread). By default the text goes to stderr; an empty function restores that.
void SetFileRecoveryReport(std::function<void(const std::string& text)> report);

namespace filechange {
// The text of a change record named `name` of a change in the folder of that identity
// with these steps, sealed with this user's key.
std::string RecordText(const std::string& name, const SFileId& folder, const std::vector<CFileChange::SStep>& steps);
} // namespace filechange
