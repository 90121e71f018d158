// A change of several files that ends as the old files or as the new ones, also
// when the process is killed at any step of it:
//   1. the caller writes the new files under own temporary names (OwnFiles.h),
//      complete and flushed, and lists the renames;
//   2. Commit() keeps each file that a rename will replace (a hard link under an own
//      temporary name, or, where the file system has no hard links, the file itself
//      moved aside as a step of its own), writes a change record
//      ".qv580-change.<pid>-XXXXXX.rec" into the record folder, and makes the renames
//      in the order given: the last one is the commit point;
//   3. the record goes, then the kept old files.
// A step that fails puts back the steps before it. RecoverFolder finishes the record
// of a process that is gone: forward when its last rename has been made, else back.
//
//   CFileChange change(folder);
//   change.Rename(convertedTmp, datPath);
//   change.Rename(headerTmp, hdrPath);       // last: the commit point
//   if (int err = change.Commit()) ...;      // the old recording is there again
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class CFileChange {
public:
    explicit CFileChange(std::string recordFolder);
    ~CFileChange() = default;
    CFileChange(const CFileChange&) = delete;
    CFileChange& operator=(const CFileChange&) = delete;

    // At commit `from` takes the name `to`, replacing a file there. A replaced file is
    // kept in keepFolder under its own name until the change stands ("": beside it
    // under an own temporary name).
    void Rename(const std::string& from, const std::string& to, const std::string& keepFolder = {});
    // At commit `path` goes: moved aside under an own temporary name, removed once the
    // change stands.
    void Remove(const std::string& path);

    // 0, or the errno of the step that failed; then the files are as they were, unless a
    // step could not be put back (Kept): the record then stays for RecoverFolder.
    [[nodiscard]] int Commit();
    bool Kept() const { return m_Kept; }

    struct SStep {
        char kind = 'R';          // 'R' rename, 'A' a replaced file moved aside, 'D' removal
        std::string from, to;
        std::string keep;         // hard link of the file `to` replaces ("" for none)
        dev_t dev = 0;            // the file that moves (identity at commit)
        ino_t ino = 0;
    };

private:
    struct SPlanned {
        char kind;
        std::string from, to, keepFolder;
    };
    void Discard(std::vector<SStep>& steps);
    bool Undo(std::size_t count);

    std::string m_RecordFolder;
    std::vector<SPlanned> m_Planned;
    std::vector<SStep> m_Steps;
    bool m_Kept = false;
};

// Finishes the change records of folder whose process is gone (and those of this
// process that no change holds), then removes the folder's own temporaries whose
// process is gone, except those a record that stays still needs.
void RecoverFolder(const std::string& folder);
