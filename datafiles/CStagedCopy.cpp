#include "datafiles/CStagedCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "datafiles/RecFileIo.h"
#include "datafiles/TransferNames.h"
#include "model/CFileChange.h"
#include "model/OwnFiles.h"

namespace {

constexpr const char* kAsideFolder = ".old";

bool EntryExists(const std::string& path, bool& isDir)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    isDir = S_ISDIR(st.st_mode);
    return true;
}

} // namespace

CStagedCopy::~CStagedCopy()
{
    Remove();
}

int CStagedCopy::Create(const std::string& targetFolder)
{
    Remove();
    struct stat st {};
    if (targetFolder.empty()) return ENOENT;
    if (::stat(targetFolder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // What an earlier run left here is finished first.
    RecoverFolder(targetFolder);
    std::string folder;
    if (const int err = ownfiles::CreateTempFolder(targetFolder, "qv580-copy", folder)) return err;
    m_Target = targetFolder;
    m_Folder = folder;
    return 0;
}

std::string CStagedCopy::PathOf(const std::string& name) const
{
    return JoinPcPath(m_Folder, name);
}

std::vector<std::string> CStagedCopy::Files(const std::string& hdrName, const std::string& datName) const
{
    std::vector<std::string> others;
    bool hdr = false, dat = false;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_Folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name == hdrName)
            hdr = true;
        else if (name == datName)
            dat = true;
        else
            others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    std::vector<std::string> out;
    if (dat) out.push_back(datName);
    out.insert(out.end(), others.begin(), others.end());
    if (hdr) out.push_back(hdrName);
    return out;
}

std::vector<std::string> CStagedCopy::Existing(const std::vector<std::string>& files) const
{
    std::vector<std::string> out;
    for (const std::string& f : files) {
        bool dir = false;
        if (EntryExists(JoinPcPath(m_Target, f), dir)) out.push_back(f);
    }
    return out;
}

int CStagedCopy::Place(const std::vector<std::string>& files)
{
    if (m_Folder.empty()) return ENOENT;
    // A folder in the way is never replaced.
    for (const std::string& name : files) {
        bool dir = false;
        if (EntryExists(JoinPcPath(m_Target, name), dir) && dir) return EISDIR;
    }
    CFileChange change(m_Target);
    for (const std::string& name : files)
        change.Rename(PathOf(name), JoinPcPath(m_Target, name), PathOf(kAsideFolder));
    const int err = change.Commit();
    // An old file that could not go back stays in the private folder, which is then kept
    // for the next run to put back.
    if (err != 0 && change.Kept()) m_Keep = true;
    return err;
}

void CStagedCopy::Remove()
{
    if (m_Folder.empty()) return;
    std::error_code ec;
    if (!m_Keep) std::filesystem::remove_all(m_Folder, ec);
    m_Folder.clear();
    m_Keep = false;
}
