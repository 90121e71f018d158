// The File Transfer's profile section "CFileTransferDlg_Section": read when the dialog is
// made, written back when it goes, whichever way it was closed.
#pragma once

#include <string>

// Access to one profile section (the program's profile, or a recording double in tests).
// PC paths are the file system's bytes; texts are narrow text.
class IProfileSection {
public:
    virtual ~IProfileSection() = default;
    virtual bool ReadText(const std::string& key, std::string& value) = 0;
    virtual bool ReadInt(const std::string& key, long& value) = 0;
    virtual bool ReadPath(const std::string& key, std::string& path) = 0;
    virtual void WriteText(const std::string& key, const std::string& value) = 0;
    virtual void WriteInt(const std::string& key, long value) = 0;
    virtual void WritePath(const std::string& key, const std::string& path) = 0;
};

struct SFileTransferProfile {
    static constexpr const char* kSection = "CFileTransferDlg_Section";

    std::string tgtFolder;   // Tgt_Folder
    int calChk = 0;          // CalChk
    std::string calFile;     // CalFile
    int srcLastColumn = 1;   // SRC_Last_Column
    int tgtLastColumn = 1;   // TGT_Last_Column
    int srcLastAsc = 0;      // SRC_Last_ASC
    int tgtLastAsc = 0;      // TGT_Last_ASC

    // Every key with its default; Tgt_Folder defaults to defaultFolder.
    void Read(IProfileSection& section, const std::string& defaultFolder);
    // Tgt_Folder, CalFile, CalChk, SRC_Last_Column, TGT_Last_Column, then SRC_Last_ASC and
    // TGT_Last_ASC, each only when its list's last column is 0, 1 or 2.
    void Write(IProfileSection& section) const;

    // The default target folder: a new condition's HDD folder.
    static std::string DefaultTargetFolder();
};
