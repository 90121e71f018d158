// CDocCore: the comments and the name of the last HDD recording (Edit File).
#include "app/logic/CDocCore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "app/logic/HddHeader.h"
#include "app/logic/HddNames.h"
#include "datafiles/RecFileIo.h"
#include "model/CFileChange.h"
#include "model/CTextFile.h"
#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/OwnFolder.h"

namespace {

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Copies a file into an own temporary of `name` in folder (kept open until closed by
// SyncAndClose). 0 or the errno of the failure.
int CopyIntoTemp(const std::string& from, const std::string& folder, const std::string& name, CTempFile& tmp)
{
    CUniqueFd in;
    struct stat st {};
    // The source is opened first because its mode, left in st, becomes the temporary's mode on the
    // next step.
    if (const int err = OpenRegularPath(from, O_RDONLY, in, st)) return err;
    if (const int err = tmp.Create(folder, name.c_str(), st.st_mode)) return err;
    const int fd = in.Get();
    std::vector<char> buf(1 << 16);
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        // A read broken off by a signal has moved no data and is simply repeated; a result of 0
        // below is the end of the file and leaves err at 0.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        if ((err = tmp.Write(buf.data(), static_cast<std::size_t>(n))) != 0) break;
    }
    // Only a complete copy is synced and closed; after a read or write error the first errno is
    // returned instead.
    if (err == 0) err = tmp.SyncAndClose();
    return err;
}

// Whether two folder paths name one folder.
bool SameFolder(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.empty() ? "." : a.c_str(), &sa) != 0 || ::stat(b.empty() ? "." : b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The blank ends the key: "COMMENT1 " matches the lines "COMMENT1" and "COMMENT1 abc" but not
// "COMMENT10 abc". The key must not be empty, as its last character is cut off for the first
// comparison.
bool StartsWithKey(std::string_view line, std::string_view keyWithBlank)
{
    const std::string_view key = keyWithBlank.substr(0, keyWithBlank.size() - 1);
    return line == key || line.rfind(keyWithBlank, 0) == 0;
}

} // namespace

// Replaces matching lines in place and adds none: a header without a COMMENT2 line stays without
// one. A null newDataName leaves the FILENAME line alone, and without a master condition nothing
// changes.
void CDocCore::RewriteHeaderLines(std::vector<std::string>& lines, const std::string* newDataName) const
{
    const CRecCnd* master = GetMasterCond();
    if (!master) return;
    for (std::string& line : lines) {
        // Matched without trailing blanks; other lines stay byte for byte.
        const std::string_view t = TrimRight(line);
        if (StartsWithKey(t, "COMMENT1 "))
            line = "COMMENT1 " + HeaderText(master->MEMO);
        else if (StartsWithKey(t, "COMMENT2 "))
            line = "COMMENT2 " + HeaderText(master->MEMO2);
        else if (StartsWithKey(t, "COMMENT3 "))
            line = "COMMENT3 " + HeaderText(master->TESTINFO1) + "," + HeaderText(master->TESTINFO2) + "," +
                   HeaderText(master->TESTINFO3);
        else if (newDataName && StartsWithKey(t, "FILENAME "))
            line = "FILENAME " + HeaderText(*newDataName);
    }
}

// Works in three stages: settle the new name, build all new header texts in memory, then collect
// the file steps and commit them. False means no master condition or recording, a cancelled dialog
// or a reported failure; the members are changed only after a successful commit.
bool CDocCore::EditHeaderComments(bool rename)
{
    if (!GetMasterCond() || m_RecBasePath.empty()) return false;
    const std::string oldBase = m_RecBasePath;
    // A count of 0 is treated as one part, which keeps the parts - 1 index below valid.
    const int parts = std::max(m_nRecParts, 1);
    std::string newBase;
    bool replace = false;
    // A cancelled dialog leaves the method, continue asks for another name, and break goes on with
    // the name found or, with rename cleared, with the comments alone.
    while (rename) {
        std::string path;
        if (!AskRecordingName(path)) return false;
        const std::size_t slash = path.find_last_of('/');
        const std::size_t dot = path.find_last_of('.');
        // Only a dot after the last slash starts an extension: "/data/run.dat" becomes
        // "/data/run", while "/data.v2/run" stays whole.
        newBase = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot) : path;
        if (newBase.empty() || newBase == oldBase) {
            rename = false;
            break;
        }
        bool ownPart = false;
        // Each new part name is compared with each old one, nine pairs for three parts, because a
        // new name's part can coincide with a different part of the old recording, whose file
        // would then be both source and target.
        for (int i = 0; i < parts; ++i)
            for (int j = 0; j < parts; ++j) ownPart = ownPart || hddnames::PartBase(newBase, j) == hddnames::PartBase(oldBase, i);
        if (ownPart) {
            Ui().MessageBox(PathText(newBase + ".hdr") + " is a part of this recording.", MsgIcon::Error);
            continue;
        }
        // This looks at the new name's first part only; names of later parts are checked when the
        // steps are collected.
        replace = Exists(newBase + ".dat") || Exists(newBase + ".hdr");
        if (replace && Ui().MessageBox(PathText(newBase + ".dat") + " already exist. Overwrite ? ", MsgIcon::Question,
                                       MsgButtons::YesNo) != MsgResult::Yes)
            continue;
        break;
    }

    // Every part's header with the new comments (and data file name).
    std::vector<std::vector<std::string>> headers(static_cast<std::size_t>(parts));
    // All headers are read before any file step is prepared, so an unreadable one ends the edit
    // with the recording untouched.
    for (int i = 0; i < parts; ++i) {
        const std::string hdr = hddnames::PartBase(oldBase, i) + ".hdr";
        const std::string error = CTextFile::ReadLines(hdr, headers[static_cast<std::size_t>(i)]);
        if (!error.empty()) {
            Ui().MessageBox(error, MsgIcon::Error);
            return false;
        }
        // The header holds the data file's name without its folder. When nothing is renamed, this
        // value is computed but not passed on.
        const std::string dataName = hddnames::FileName(hddnames::PartBase(newBase, i) + ".dat");
        RewriteHeaderLines(headers[static_cast<std::size_t>(i)], rename ? &dataName : nullptr);
    }
    // Every file changes in one change (CFileChange.h) whose commit point is the last
    // header's rename: a kill on the way leaves the old recording or the new one.
    std::vector<std::unique_ptr<CTempFile>> temps;
    auto fail = [&](const std::string& error) {
        Ui().MessageBox(error, MsgIcon::Error);
        return false;
    };
    // A header's new text under a temporary name beside where it goes.
    auto newHeader = [&](const std::string& hdr, const std::vector<std::string>& lines, std::string& tmpPath) {
        // A header that already stands at the target passes its mode on; a new one gets 0644.
        const SFileInfo info = GetFileInfo(hdr);
        auto tmp = std::make_unique<CTempFile>();
        const std::string text = JoinTextLines(lines);
        // The temporary must be in the target's folder, since a rename cannot cross file systems.
        int err = tmp->Create(FolderOf(hdr), NameOf(hdr).c_str(), info.exists ? info.mode : 0644);
        if (err == 0) err = tmp->Write(text.data(), text.size());
        if (err == 0) err = tmp->SyncAndClose();
        if (err != 0) return CTextFile::GetFileErrorText(hdr, err, true, CTextFile::kFailedToSave);
        tmpPath = tmp->Path();
        // The vector keeps the temporary object alive until the commit is done; its path was
        // copied out before the move.
        temps.push_back(std::move(tmp));
        return std::string();
    };
    const std::string base = rename ? newBase : oldBase;
    RecoverFolder(FolderOf(oldBase));
    if (rename) RecoverFolder(FolderOf(newBase));
    // Also true without a rename, so removeOld is then neither filled nor committed.
    const bool sameFolder = !rename || SameFolder(FolderOf(oldBase), FolderOf(newBase));
    CFileChange change(FolderOf(base));
    // Moved to another folder: the new recording stands first, then the old one goes.
    CFileChange removeOld(FolderOf(oldBase));
    if (rename) {
        // The recording that has the new name goes.
        if (replace) {
            // Part 0 needs no test, as replace was set because one of its files exists. Later
            // parts follow up to the first name that is not taken, so an old recording with more
            // parts than this one goes too.
            for (int j = 0;; ++j) {
                const std::string other = hddnames::PartBase(newBase, j);
                if (j > 0 && !hddnames::IsTaken(other)) break;
                // Each extension is tested by itself, because a data file may stand without its
                // header or the other way round.
                for (const char* ext : {".dat", ".hdr"})
                    if (Exists(other + ext)) change.Remove(other + ext);
            }
        }
        // The data files, then the old headers.
        for (int i = 0; i < parts; ++i) {
            const std::string from = hddnames::PartBase(oldBase, i) + ".dat";
            const std::string to = hddnames::PartBase(newBase, i) + ".dat";
            // Without consent to overwrite, a name in use stops the edit. This catches a later
            // part, which the question above did not cover, and a file that appeared since.
            if (!replace && Exists(to))
                return fail(CTextFile::GetFileErrorText(to, EEXIST, true, CTextFile::kFailedToSave));
            // Within one folder the rename itself takes the old name away, so no removal of the
            // data file is needed.
            if (sameFolder) {
                change.Rename(from, to);
                continue;
            }
            // Beside its new name first: a hard link, or a copy on another file system.
            auto tmp = std::make_unique<CTempFile>();
            int err = tmp->LinkFrom(from, FolderOf(to), NameOf(to).c_str());
            // With these codes a hard link cannot be made here, for example EXDEV across file
            // systems, but a copy still can. Other errors end the edit.
            if (err == EXDEV || err == EPERM || err == ENOTSUP || err == EMLINK || err == ENOSYS)
                err = CopyIntoTemp(from, FolderOf(to), NameOf(to), *tmp);
            if (err != 0) return fail(CTextFile::GetFileErrorText(to, err, true, CTextFile::kFailedToSave));
            change.Rename(tmp->Path(), to);
            // The old data file goes into the second change, so it keeps its name until the new
            // recording has been committed.
            removeOld.Remove(from);
            temps.push_back(std::move(tmp));
        }
        for (int i = 0; i < parts; ++i)
            (sameFolder ? change : removeOld).Remove(hddnames::PartBase(oldBase, i) + ".hdr");
    }
    // Headers come after all data files and in part order, so the step added last is the last
    // part's header, on which the commit point rests.
    for (int i = 0; i < parts; ++i) {
        const std::string hdr = hddnames::PartBase(base, i) + ".hdr";
        if (rename && !replace && Exists(hdr))
            return fail(CTextFile::GetFileErrorText(hdr, EEXIST, true, CTextFile::kFailedToSave));
        std::string tmpPath;
        const std::string error = newHeader(hdr, headers[static_cast<std::size_t>(i)], tmpPath);
        if (!error.empty()) return fail(error);
        change.Rename(tmpPath, hdr);
    }
    if (const int err = change.Commit())
        return fail(CTextFile::GetFileErrorText(hddnames::PartBase(base, parts - 1) + ".hdr", err, true,
                                                CTextFile::kFailedToSave));
    // The new recording stands; an old one that cannot go stays beside it, whole.
    if (!sameFolder) {
        if (const int err = removeOld.Commit())
            Ui().MessageBox(CTextFile::GetFileErrorText(hddnames::PartBase(oldBase, parts - 1) + ".hdr", err, false,
                                                        CTextFile::kFailedToSave),
                            MsgIcon::Error);
    }
    // The commit has renamed the temporaries to their final names, so their objects must give the
    // files up.
    for (auto& t : temps) t->Release();
    if (!rename) return true;
    m_RecBasePath = newBase;
    // Both paths name the last part: with three parts that is index 2. They are set before the
    // views are notified, so that a view reads the new names.
    m_HdrPath = hddnames::PartBase(newBase, parts - 1) + ".hdr";
    m_DatPath = hddnames::PartBase(newBase, parts - 1) + ".dat";
    NotifyViews(kHintLastFileName);
    return true;
}
