/*
 * Looks up, reads and replaces files for the recordings code. Functions that return a string give
 * a message, empty on success; those that return an int give an errno value, 0 on success. Many
 * steps ask InjectFault first and treat its non-zero answer as the error of that step. A CTempFile
 * owns its file from Create or LinkFrom on: Write and SyncAndClose fill and finish it, Release
 * gives it up and leaves it on disk, and Remove or the destructor deletes it.
 */
#include "datafiles/RecFileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "model/CFileChange.h"
#include "model/CTextFile.h"
#include "model/FileFault.h"
#include "model/OwnFiles.h"
#include "model/OwnFolder.h"
#include "model/UniqueFd.h"
#include "model/NumText.h"
#include "model/TextLines.h"


// ---- file facts --------------------------------------------------------------

SFileInfo GetFileInfo(const std::string& path) {
    SFileInfo info;
    struct stat st {};
    // stat follows links, so the facts are those of the target. Any failure, a missing permission
    // on the way included, is reported as not existing.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return info;
    info.exists = true;
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.mode = st.st_mode;
    return info;
}

// Keeps the slash, so FolderOf plus NameOf gives the path back: "/a/b.hdr" splits into "/a/" and
// "b.hdr", and "b.hdr" has an empty folder.
std::string FolderOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string NameOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// An exact name wins; otherwise the one entry that differs only in case is taken. path is set to
// the name as asked for even when the result is false.
bool ResolveInFolder(const std::string& folder, const std::string& name, std::string& path) {
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    path = prefix + name;
    // Only a single entry name is accepted, so the result cannot lead out of the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    struct stat st {};
    // lstat does not follow links, so a link with a missing target still counts as found.
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    std::string found;
    int matches = 0;
    for (const COwnFolder::SEntry& e : COwnFolder(folder).List()) {
        if (e.name.size() == name.size() && MbEqualsNoCase(e.name, name)) {
            found = e.name;
            // Two candidates are ambiguous: with "A.hdr" and "a.HDR" in the folder, "a.hdr" is not
            // resolved.
            if (++matches > 1)
                break;
        }
    }
    if (matches != 1)
        return false;
    path = prefix + found;
    return true;
}

// Only the last part is matched without regard to case; the folder must be spelled exactly. A path
// ending in "/" has an empty name and fails.
bool ResolvePath(const std::string& path, std::string& resolved) {
    return ResolveInFolder(FolderOf(path), NameOf(path), resolved);
}

// ---- reading -----------------------------------------------------------------

std::string ReadSmallTextFile(const std::string& path, std::string& content) {
    // Clearing first, and again after a read error, means a returned message goes with an empty
    // content.
    content.clear();
    if (int err = InjectFault(EFileStep::Open, path))
        return CTextFile::GetFileErrorText(path, err, false, CTextFile::kInvalidFilename);
    // The entry is looked at before it is opened: a folder, device, FIFO or socket
    // (also behind a link) is never opened.
    CUniqueFd fd;
    struct stat st {};
    if (const int err = OpenRegularPath(path, O_RDONLY, fd, st))
        return CTextFile::GetFileErrorText(path, err == EINVAL || err == EAGAIN ? EIO : err, false,
                                           err == EINVAL || err == EAGAIN ? CTextFile::kFailedToOpen
                                                                          : CTextFile::kInvalidFilename);
    // Checked before the resize, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxTextFileBytes)
        return CTextFile::GetFileErrorText(path, EIO, false, CTextFile::kFailedToOpen);
    try {
        content.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return CTextFile::kNoMemory;
    }
    std::size_t got = 0;
    for (;;) {
        if (int err = InjectFault(EFileStep::Read, path)) {
            content.clear();
            return CTextFile::GetFileErrorText(path, err, false, CTextFile::kFailedToOpen);
        }
        ssize_t n;
        // The presized buffer is filled first, then reads go to a small one until the end is seen.
        // For a 10-byte file the second read returns 0 and ends the loop; 5 bytes added meanwhile
        // are appended, and got and the size are both 15.
        if (got < content.size()) {
            n = ::read(fd.Get(), content.data() + got, content.size() - got);
        } else {
            // The file may have grown since fstat: read on up to the limit.
            char more[4096];
            n = ::read(fd.Get(), more, sizeof more);
            if (n > 0) {
                // The size taken at opening no longer bounds a growing file, so the limit is
                // applied to the running total.
                if (got + static_cast<std::size_t>(n) > kMaxTextFileBytes) {
                    content.clear();
                    return CTextFile::GetFileErrorText(path, EIO, false, CTextFile::kFailedToOpen);
                }
                content.append(more, static_cast<std::size_t>(n));
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            content.clear();
            return CTextFile::GetFileErrorText(path, err, false, CTextFile::kFailedToOpen);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts the zero bytes left when the file shrank: 100 bytes at opening but 60 read gives 60.
    content.resize(got);
    return {};
}

void SplitTextLines(std::string_view content, StringArray& lines) {
    lines.clear();
    textlines::SplitLines(content, true, CTextFile::MaxLineLength, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
}

std::string ReadSmallTextLines(const std::string& path, StringArray& lines) {
    std::string content;
    std::string err = ReadSmallTextFile(path, content);
    // Cleared before the error return, so a failed read never leaves the caller's old lines
    // behind.
    lines.clear();
    if (!err.empty())
        return err;
    try {
        SplitTextLines(content, lines);
    } catch (const std::bad_alloc&) {
        lines.clear();
        return CTextFile::kNoMemory;
    }
    return {};
}

std::string JoinTextLines(const StringArray& lines) { return textlines::Join(lines); }

// ---- writing -----------------------------------------------------------------

CTempFile::~CTempFile() { Remove(); }

// Gives up any earlier temporary first. The members are set only after the last step that can
// fail, so an error leaves the object empty.
int CTempFile::Create(const std::string& folder, const char* prefix, mode_t mode) {
    Remove();
    COwnFolder f(folder);
    if (!f.IsOpen())
        return f.Error();
    std::string name;
    CUniqueFd fd;
    if (int err = f.CreateTemp(prefix, 0600, name, fd))
        return err;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return errno;
    // The file starts as 0600 and is opened up only here; fchmod is not subject to the umask. A
    // mode of 0 keeps 0600, bits above 0777 are dropped, and a refusal is ignored.
    if (mode != 0)
        (void)::fchmod(fd.Get(), mode & 0777);
    m_Folder = std::move(f);
    m_Name = std::move(name);
    m_Id = IdOf(st);
    m_Fd = std::move(fd);
    m_Path = m_Folder.PathOf(m_Name);
    m_Written = 0;
    return 0;
}

// Gives an existing file a second, temporary name by a hard link, which needs both on one file
// system. No descriptor is opened, so Write and SyncAndClose then return EBADF.
int CTempFile::LinkFrom(const std::string& file, const std::string& folder, const char* prefix) {
    Remove();
    COwnFolder f(folder);
    if (!f.IsOpen())
        return f.Error();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = ownfiles::TempName(prefix);
        int err = InjectFault(EFileStep::Link, f.PathOf(name));
        if (err == 0 && ::linkat(AT_FDCWD, file.c_str(), f.Fd(), name.c_str(), 0) != 0)
            err = errno;
        if (err == 0) {
            struct stat st {};
            if (f.Stat(name, st) != 0)
                return errno;
            m_Folder = std::move(f);
            m_Name = name;
            m_Id = IdOf(st);
            m_Path = m_Folder.PathOf(m_Name);
            m_Written = 0;
            return 0;
        }
        // Only a name already taken is worth another try; other errors would recur with a new
        // name.
        if (err != EEXIST)
            return err;
    }
    return EEXIST;
}

int CTempFile::Write(const void* data, std::size_t size) {
    if (!m_Fd.IsOpen())
        return EBADF;
    if (int err = InjectFault(EFileStep::Write, m_Path))
        return err;
    const int err = WriteAllTo(m_Fd.Get(), std::string_view(static_cast<const char*>(data), size));
    // Counts complete writes only; whatever part a failed call wrote is not included.
    if (err == 0)
        m_Written += size;
    return err;
}

void CTempFile::StartWriteBack() {
#ifdef SYNC_FILE_RANGE_WRITE
    // Offset 0 with length 0 covers the whole file. This only starts the writing and does not wait
    // for it, so SyncAndClose is still needed for the data to be on disk and for errors to be
    // seen.
    if (m_Fd.IsOpen())
        (void)::sync_file_range(m_Fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

int CTempFile::SyncAndClose() {
    if (!m_Fd.IsOpen())
        return EBADF;
    int err = InjectFault(EFileStep::Sync, m_Path);
    // EINVAL and EROFS mean that the file does not support syncing, which is not counted as a
    // failure.
    if (err == 0 && ::fsync(m_Fd.Get()) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    // The descriptor is closed even after a failed sync, and the first error is the one returned.
    // The name is kept, so the file still belongs to this object.
    if (const int closeErr = m_Fd.Close(); closeErr != 0 && err == 0)
        err = closeErr;
    return err;
}

void CTempFile::Remove() {
    m_Fd.Close();
    // Has to come before Release, which clears the name and folder needed here. As the name is
    // then empty, a second Remove, such as the destructor's, deletes nothing.
    if (!m_Name.empty())
        (void)m_Folder.RemoveIf(m_Name, m_Id);
    Release();
}

// Forgets the file without deleting it, for use once it has been put in place. m_Written keeps its
// count.
void CTempFile::Release() {
    m_Fd.Close();
    m_Name.clear();
    m_Path.clear();
    m_Folder = COwnFolder();
}

int RenameFile(const std::string& from, const std::string& to) {
    if (int err = InjectFault(EFileStep::Rename, to))
        return err;
    // An existing target is replaced in one step; both paths must be on the same file system.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (int err = InjectFault(EFileStep::Rename, to))
        return err;
    return ownfiles::RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

int RemoveFile(const std::string& path) {
    if (int err = InjectFault(EFileStep::Remove, path))
        return err;
    // For a link this removes the link itself and not its target.
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::string ReadOwnTextFile(const std::string& path, std::string& content, SFileId* id) {
    content.clear();
    if (int err = InjectFault(EFileStep::Open, path))
        return CTextFile::GetFileErrorText(path, err, false, CTextFile::kInvalidFilename);
    const COwnFolder folder(FolderOf(path));
    struct stat st {};
    const int err = folder.IsOpen() ? folder.ReadRegular(NameOf(path), kMaxTextFileBytes, content, &st) : folder.Error();
    if (err == ENOMEM)
        return CTextFile::kNoMemory;
    // ELOOP, EINVAL and EFBIG are reported as EIO; a missing file or a folder gets the
    // invalid-filename text, the rest the failed-to-open text.
    if (err != 0)
        return CTextFile::GetFileErrorText(path, err == ELOOP || err == EINVAL || err == EFBIG ? EIO : err, false,
                                           err == ENOENT || err == EISDIR ? CTextFile::kInvalidFilename
                                                                          : CTextFile::kFailedToOpen);
    // Set on success only. The caller can pass this id as expect to ReplaceFileText, which hands
    // it on to WriteFile.
    if (id)
        *id = IdOf(st);
    return {};
}

std::string ReplaceFileText(const std::string& path, std::string_view text, const SFileId* expect) {
    const COwnFolder folder(FolderOf(path));
    if (!folder.IsOpen())
        return CTextFile::GetFileErrorText(path, folder.Error(), true, CTextFile::kInvalidFilename);
    SWriteOptions o;
    o.mode = 0644;
    o.keepMode = true;
    o.expect = expect;
    const int err = folder.WriteFile(NameOf(path), text, o);
    if (err != 0)
        return CTextFile::GetFileErrorText(path, err,
                                           true, err == EISDIR ? CTextFile::kInvalidFilename : CTextFile::kFailedToSave);
    return {};
}
