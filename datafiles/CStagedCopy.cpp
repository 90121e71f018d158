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
    if (const int err = ownfiles::CreateTempFolder(targetFolder, ownfiles::kCopyFolderBase, folder)) return err;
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
    m_Keep = false;
    // A folder in the way is never replaced.
    for (const std::string& name : files) {
        bool dir = false;
        if (EntryExists(JoinPcPath(m_Target, name), dir) && dir) return EISDIR;
    }
    // Into the target folder under own temporary names first: the change then names
    // files of its own folder only.
    std::vector<std::string> moved;
    auto discard = [&] {
        for (const std::string& path : moved) ::unlink(path.c_str());
    };
    CFileChange change(m_Target);
    for (const std::string& name : files) {
        const std::string temp = JoinPcPath(m_Target, ownfiles::TempName(name));
        if (const int err = RenameNoReplace(PathOf(name), temp)) {
            discard();
            return err;
        }
        moved.push_back(temp);
        change.Rename(temp, JoinPcPath(m_Target, name));
    }
    const int err = change.Commit();
    if (err == 0) return 0;
    // An old file that could not go back is put back from its kept link by the next
    // look at the folder; the new files are not needed for that.
    m_Keep = change.Kept();
    discard();
    return err;
}

void CStagedCopy::Remove()
{
    if (m_Folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_Folder, ec);
    m_Folder.clear();
}
