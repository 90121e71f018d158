/*
 * Stages a copy in a temporary folder inside the target folder, so that placing it needs renames
 * and no second copy of the data. Create sets the target, name and path that the other methods
 * work from; the caller then fills the folder, may have the header adjusted by NameDataFile, and
 * passes the order given by Files to Place. Place renames twice: first to temporary names in the
 * target folder, then to the final names as one change. Remove ends a staging, and Create may
 * follow it again.
 */
#include "datafiles/CStagedCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>

#include "datafiles/RecFileIo.h"
#include "datafiles/TransferNames.h"
#include "model/CFileChange.h"
#include "model/OwnFiles.h"
#include "model/OwnFolder.h"

namespace {

bool EntryExists(const std::string& path, bool& isDir)
{
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as an entry and a link to a folder is
    // not reported as a folder. isDir is left alone when false is returned.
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
    const COwnFolder target(targetFolder);
    if (!target.IsOpen()) return target.Error();
    std::string name;
    if (const int err = target.CreateTempFolder(ownfiles::kCopyFolderBase, name)) return err;
    m_Target = targetFolder;
    m_Name = name;
    m_Folder = target.PathOf(name);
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
    // With the error code overloads an unreadable folder, or an error on the way, ends the loop
    // without an exception; the names found so far are still returned.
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
    // Directory order is arbitrary, so the other files are sorted. From b.wav, x.hdr, a.wav and
    // x.dat the result is x.dat, a.wav, b.wav, x.hdr.
    std::sort(others.begin(), others.end());
    std::vector<std::string> out;
    if (dat) out.push_back(datName);
    out.insert(out.end(), others.begin(), others.end());
    if (hdr) out.push_back(hdrName);
    return out;
}

std::string CStagedCopy::NameDataFile(const std::string& hdrName, const std::string& datName) const
{
    const std::string path = PathOf(hdrName);
    std::string content;
    SFileId id;
    if (std::string err = ReadOwnTextFile(path, content, &id); !err.empty()) return err;
    const std::optional<std::string> named = HeaderNamingDataFile(content, datName);
    // No value means that the header needs no rewriting, which counts as success.
    return named ? ReplaceFileText(path, *named, &id) : std::string();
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
        // The whole list is checked before the first rename, so this refusal leaves the staging
        // folder complete.
        bool dir = false;
        if (EntryExists(JoinPcPath(m_Target, name), dir) && dir) return EISDIR;
    }
    // Into the target folder under own temporary names first, both folders held by
    // their descriptors: the change then names files of its own folder only.
    const COwnFolder target(m_Target);
    const COwnFolder staging(target, m_Name);
    if (!staging.IsOpen()) return staging.Error();
    std::vector<std::pair<std::string, SFileId>> moved;
    auto discard = [&] {
        for (const auto& [temp, id] : moved) (void)target.RemoveIf(temp, id);
    };
    CFileChange change(m_Target);
    for (const std::string& name : files) {
        const std::string temp = ownfiles::TempName(name);
        struct stat st {};
        int err = staging.Stat(name, st);
        if (err == 0 && !S_ISREG(st.st_mode)) err = EINVAL;
        if (err == 0) err = InjectFault(EFileStep::Rename, target.PathOf(temp));
        if (err == 0) err = ownfiles::RenameNoReplaceAt(staging.Fd(), name, target.Fd(), temp);
        if (err != 0) {
            // Files already moved are deleted, not returned to the staging folder, so the same
            // list cannot be placed again afterwards.
            discard();
            return err;
        }
        // Recorded only after the rename succeeded, so discard touches just the files this call
        // brought into the target folder.
        moved.emplace_back(temp, IdOf(st));
        change.Rename(target.PathOf(temp), target.PathOf(name));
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
    // Only what is in the private folder now, never through a link.
    const COwnFolder target(m_Target);
    const COwnFolder staging(target, m_Name);
    if (staging.IsOpen()) {
        for (const COwnFolder::SEntry& e : staging.List()) {
            struct stat st {};
            if (staging.Stat(e.name, st) == 0 && !S_ISDIR(st.st_mode)) (void)staging.RemoveIf(e.name, IdOf(st));
        }
        ::unlinkat(target.Fd(), m_Name.c_str(), AT_REMOVEDIR);
    }
    // Cleared even if something could not be deleted: the empty m_Folder makes a further Remove or
    // Place return at once.
    m_Folder.clear();
    m_Name.clear();
}
