/*
 * Reads and writes the keys of one section through wxConfig, converting between its strings and
 * the narrow texts, paths and numbers of the callers. Without a config, reads return false and
 * writes do nothing.
 */
#include "datafiles/ui/CWxProfileSection.h"

#include <wx/config.h>

#include "model/ui/CWxUiServices.h"

// Get(false) doesn't create a config, so m_Config may stay null. The leading slash makes keys
// absolute, whatever the config's current path.
CWxProfileSection::CWxProfileSection(const std::string& section, wxConfigBase* config)
    : m_Config(config ? config : wxConfigBase::Get(false)), m_Group("/" + ToWx(section) + "/")
{
}

bool CWxProfileSection::Read(const std::string& key, wxString& value)
{
    return m_Config && m_Config->Read(m_Group + ToWx(key), &value);
}

bool CWxProfileSection::ReadText(const std::string& key, std::string& value)
{
    wxString v;
    if (!Read(key, v)) return false;
    value = FromWx(v);
    return true;
}

bool CWxProfileSection::ReadInt(const std::string& key, long& value)
{
    wxString v;
    long out = 0;
    // Blanks around the number are allowed, but the rest must be a number: " 12 " gives 12, "12x"
    // fails and leaves value untouched.
    if (!Read(key, v) || !v.Trim(true).Trim(false).ToCLong(&out)) return false;
    value = out;
    return true;
}

bool CWxProfileSection::ReadPath(const std::string& key, std::string& path)
{
    wxString v;
    if (!Read(key, v)) return false;
    path = PathFromWx(v);
    return true;
}

void CWxProfileSection::WriteText(const std::string& key, const std::string& value)
{
    if (m_Config) m_Config->Write(m_Group + ToWx(key), ToWx(value));
}

void CWxProfileSection::WriteInt(const std::string& key, long value)
{
    if (m_Config) m_Config->Write(m_Group + ToWx(key), wxString::Format("%ld", value));
}

void CWxProfileSection::WritePath(const std::string& key, const std::string& path)
{
    if (m_Config) m_Config->Write(m_Group + ToWx(key), PathToWx(path));
}
