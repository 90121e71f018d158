#include "app/CProfileFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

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
    if (ReadSmallTextFile(m_Path, current).empty() && current == text) return true;
    const std::string error = ReplaceFileText(m_Path, text);
    if (!error.empty()) {
        std::fprintf(stderr, "QV580CTL: %s\n", error.c_str());
        return false;
    }
    return true;
}

void CProfileFile::RemoveOldSaveTemps(const std::string& path)
{
    const std::string folder = FolderOf(path);
    std::string stem = NameOf(path);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    RecoverFolder(folder);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
        bool alnum = true;
        for (std::size_t i = stem.size(); i < name.size(); ++i) {
            const char c = name[i];
            alnum = alnum && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        }
        struct stat st {};
        const std::string full = folder + name;
        if (alnum && ::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 60)
            ::unlink(full.c_str());
    }
    ::closedir(dir);
}
