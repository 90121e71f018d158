// A recording copied off the card into a private folder inside the target folder, and
// moved into place only once it is complete: a failed or refused copy leaves the target
// folder as it was.
//
//   CStagedCopy s;
//   if (!s.Create(target)) ...;                 // <target>/.qv580-copy.qv580.<host>.<pid>-XXXXXX.tmp
//   ops.Copy(s.PathOf("test0001.hdr"), card);  // the library writes .hdr, .dat, voices
//   s.Place("test0001.hdr", "test0001.dat");   // data, voice files, header last
//
// Whatever is left in the folder (a failed download) is removed with it. The files move
// into the target folder under own temporary names, then go into place as one change
// (CFileChange.h): a run killed on the way leaves the old recording or the new one once
// the next run has opened the folder.
#pragma once

#include <string>
#include <vector>

class CStagedCopy {
public:
    CStagedCopy() = default;
    ~CStagedCopy();
    CStagedCopy(const CStagedCopy&) = delete;
    CStagedCopy& operator=(const CStagedCopy&) = delete;

    // Creates the private folder. Returns 0 or errno.
    [[nodiscard]] int Create(const std::string& targetFolder);
    // Path of a file in the private folder.
    std::string PathOf(const std::string& name) const;
    const std::string& Folder() const { return m_Folder; }

    // The names of the files in the private folder, in the order they go into place: the
    // data file, the others by name, the header last. Only the files an item brought.
    std::vector<std::string> Files(const std::string& hdrName, const std::string& datName) const;
    // Makes the staged header name the staged data file by its name here (the card's
    // header may name it in other letters): the header is rewritten in the private folder
    // before anything goes into place. Returns "" or the error text.
    [[nodiscard]] std::string NameDataFile(const std::string& hdrName, const std::string& datName) const;
    // The names among files that exist in the target folder (any kind of entry).
    std::vector<std::string> Existing(const std::vector<std::string>& files) const;

    // Moves the files into the target folder in the order given, as one change whose
    // last rename is its commit point. An existing target file is kept beside it until
    // every file stands; a folder in the way, or any failed step, puts everything back
    // as it was and gives the errno.
    [[nodiscard]] int Place(const std::vector<std::string>& files);
    // An old file that Place moved could not be put back: the change's record stays in
    // the target folder, and RecoverFolder puts the old file back.
    bool Kept() const { return m_Keep; }

    // Removes the private folder with everything in it (also done by the destructor).
    void Remove();

private:
    std::string m_Target;
    std::string m_Name;     // the private folder's name in the target folder
    std::string m_Folder;
    bool m_Keep = false;
};
