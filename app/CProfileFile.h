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

    // Removes temporaries that the toolkit's own save left beside the file in earlier
    // versions ("<name><6 characters>", unchanged for a minute).
    static void RemoveOldSaveTemps(const std::string& path);

private:
    std::string m_Path;
};
