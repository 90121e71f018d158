#include "app/CProfileFile.h"

#include <cstdio>

#include <wx/mstream.h>

#include "datafiles/RecFileIo.h"
#include "model/CFileChange.h"
#include "model/ui/CWxUiServices.h"

CProfileFile::CProfileFile(const wxString& appName, const wxString& vendor, const std::string& path)
    : wxFileConfig(appName, vendor, PathToWx(path), wxString(), wxCONFIG_USE_LOCAL_FILE),
      m_Path(path)
{
}

CProfileFile::~CProfileFile()
{
    // The base's destructor would save through the toolkit's own replace.
    Flush();
    DisableAutoSave();
}

bool CProfileFile::Flush(bool /*currentOnly*/)
{
    if (m_Path.empty()) return true;
    wxMemoryOutputStream out;
    if (!Save(out)) return false;
    std::string text(out.GetLength(), '\0');
    if (!text.empty()) out.CopyTo(text.data(), text.size());
    std::string current;
    if (ReadOwnTextFile(m_Path, current).empty() && current == text) return true;
    const std::string error = ReplaceFileText(m_Path, text);
    if (!error.empty()) {
        std::fprintf(stderr, "QV580CTL: %s\n", error.c_str());
        return false;
    }
    return true;
}

void CProfileFile::FinishInterruptedSaves(const std::string& path)
{
    // Only the program's own temporaries and change records: the folder is shared with
    // every other program of the user.
    RecoverFolder(FolderOf(path));
}
