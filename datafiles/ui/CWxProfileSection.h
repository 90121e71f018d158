// A profile section of the program's profile (wxConfig): texts in the narrow code page,
// paths as file-name bytes, numbers written as decimal text whatever the locale.
#pragma once

#include "datafiles/SFileTransferProfile.h"

#include <wx/string.h>

class wxConfigBase;

class CWxProfileSection : public IProfileSection {
public:
    // config nullptr: the program's profile (wxConfigBase::Get), none when there is none.
    explicit CWxProfileSection(const std::string& section, wxConfigBase* config = nullptr);

    bool ReadText(const std::string& key, std::string& value) override;
    bool ReadInt(const std::string& key, long& value) override;
    bool ReadPath(const std::string& key, std::string& path) override;
    void WriteText(const std::string& key, const std::string& value) override;
    void WriteInt(const std::string& key, long value) override;
    void WritePath(const std::string& key, const std::string& path) override;

private:
    bool Read(const std::string& key, wxString& value);
    wxConfigBase* m_Config;
    wxString m_Group;
};
