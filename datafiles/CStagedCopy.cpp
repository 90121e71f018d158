#include "datafiles/CStagedCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "datafiles/RecFileIo.h"
#include "datafiles/TransferNames.h"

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
    if (const int fault = InjectFault(EFileStep::CreateTemp, targetFolder)) return fault;
    std::string templ = JoinPcPath(targetFolder, ".qv580-copy-XXXXXX");
    if (!::mkdtemp(templ.data())) return errno;
    m_Target = targetFolder;
    m_Folder = templ;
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
    const std::string aside = JoinPcPath(m_Folder, kAsideFolder);
    std::vector<std::string> placed, movedAside;
    auto undo = [&] {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it)
            (void)RenameFile(JoinPcPath(m_Target, *it), PathOf(*it));
        for (auto it = movedAside.rbegin(); it != movedAside.rend(); ++it)
            // An old file that cannot go back stays in the private folder, which is then kept.
            if (RenameNoReplace(JoinPcPath(aside, *it), JoinPcPath(m_Target, *it)) != 0) m_Keep = true;
    };
    for (const std::string& name : files) {
        const std::string to = JoinPcPath(m_Target, name);
        bool dir = false;
        if (EntryExists(to, dir)) {
            if (dir) {
                undo();
                return EISDIR;
            }
            if (movedAside.empty() && ::mkdir(aside.c_str(), 0700) != 0 && errno != EEXIST) {
                const int err = errno;
                undo();
                return err;
            }
            if (const int err = RenameNoReplace(to, JoinPcPath(aside, name))) {
                undo();
                return err;
            }
            movedAside.push_back(name);
        }
        if (const int err = RenameNoReplace(PathOf(name), to)) {
            undo();
            return err;
        }
        placed.push_back(name);
    }
    // Everything stands: the old files go with the private folder.
    return 0;
}

void CStagedCopy::Remove()
{
    if (m_Folder.empty()) return;
    std::error_code ec;
    if (!m_Keep) std::filesystem::remove_all(m_Folder, ec);
    m_Folder.clear();
    m_Keep = false;
}
