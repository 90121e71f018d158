// The program's settings file: the toolkit's file configuration, saved through the
// program's own atomic replace (a temporary beside the file, renamed over it), so the
// previous settings stay until the new ones stand, also when the program is killed.
#pragma once

#include <string>

#include <wx/fileconf.h>

class CProfileFile : public wxFileConfig {
public:
    CProfileFile(const wxString& appName, const wxString& vendor, const std::string& path);
    ~CProfileFile() override;

    // Writes the settings when they differ from the file. False when the file could not
    // be written (the previous file is then as it was).
    bool Flush(bool currentOnly = false) override;

    // Finishes what a killed save left in the file's folder: the program's own change
    // records and temporaries only (what other programs or earlier versions left stays).
    static void FinishInterruptedSaves(const std::string& path);

private:
    std::string m_Path;
};
