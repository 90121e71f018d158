#include "datafiles/RecFileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "model/CFileChange.h"
#include "model/CTextFile.h"
#include "model/FileFault.h"
#include "model/OwnFiles.h"
#include "model/NumText.h"
#include "model/TextLines.h"

namespace {

class CFd {
public:
    explicit CFd(int fd) : m_Fd(fd) {}
    ~CFd() {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

std::string DirForOpen(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

} // namespace

// ---- file facts --------------------------------------------------------------

SFileInfo GetFileInfo(const std::string& path) {
    SFileInfo info;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return info;
    info.exists = true;
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.mode = st.st_mode;
    return info;
}

std::string FolderOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string NameOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool ResolveInFolder(const std::string& folder, const std::string& name, std::string& path) {
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    path = prefix + name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    DIR* dir = ::opendir(DirForOpen(folder).c_str());
    if (!dir)
        return false;
    std::string found;
    int matches = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry.size() == name.size() && MbEqualsNoCase(entry, name)) {
            found.assign(entry);
            if (++matches > 1)
                break;
        }
    }
    ::closedir(dir);
    if (matches != 1)
        return false;
    path = prefix + found;
    return true;
}

bool ResolvePath(const std::string& path, std::string& resolved) {
    return ResolveInFolder(FolderOf(path), NameOf(path), resolved);
}

// ---- reading -----------------------------------------------------------------

std::string ReadSmallTextFile(const std::string& path, std::string& content) {
    content.clear();
    if (int err = InjectFault(EFileStep::Open, path))
        return CTextFile::GetFileErrorText(path, err, false, CTextFile::kInvalidFilename);
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0)
        return CTextFile::GetFileErrorText(path, errno, false, CTextFile::kInvalidFilename);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return CTextFile::GetFileErrorText(path, errno, false, CTextFile::kFailedToOpen);
    if (S_ISDIR(st.st_mode))
        return CTextFile::GetFileErrorText(path, EISDIR, false, CTextFile::kInvalidFilename);
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxTextFileBytes)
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
        if (got < content.size()) {
            n = ::read(fd.Get(), content.data() + got, content.size() - got);
        } else {
            // The file may have grown since fstat: read on up to the limit.
            char more[4096];
            n = ::read(fd.Get(), more, sizeof more);
            if (n > 0) {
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

int CTempFile::Create(const std::string& folder, const char* prefix, mode_t mode) {
    Remove();
    std::string path;
    int fd = ownfiles::CreateTemp(folder, prefix, 0600, path);
    if (fd < 0)
        return -fd;
    m_Fd = fd;
    m_Path = path;
    m_Written = 0;
    if (mode != 0)
        (void)::fchmod(fd, mode & 0777);
    return 0;
}

int CTempFile::LinkFrom(const std::string& file, const std::string& folder, const char* prefix) {
    Remove();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = ownfiles::InFolder(folder, ownfiles::TempName(prefix));
        int err = InjectFault(EFileStep::Link, candidate);
        if (err == 0 && ::link(file.c_str(), candidate.c_str()) != 0)
            err = errno;
        if (err == 0) {
            m_Path = candidate;
            m_Written = 0;
            return 0;
        }
        if (err != EEXIST)
            return err;
    }
    return EEXIST;
}

int CTempFile::Write(const void* data, std::size_t size) {
    if (m_Fd < 0)
        return EBADF;
    if (int err = InjectFault(EFileStep::Write, m_Path))
        return err;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(m_Fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        p += n;
        size -= static_cast<std::size_t>(n);
        m_Written += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int CTempFile::SyncAndClose() {
    if (m_Fd < 0)
        return EBADF;
    int err = InjectFault(EFileStep::Sync, m_Path);
    if (err == 0 && ::fsync(m_Fd) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    if (::close(m_Fd) != 0 && err == 0)
        err = errno;
    m_Fd = -1;
    return err;
}

void CTempFile::Remove() {
    if (m_Fd >= 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
    if (!m_Path.empty()) {
        ::unlink(m_Path.c_str());
        m_Path.clear();
    }
}

void CTempFile::Release() {
    if (m_Fd >= 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
    m_Path.clear();
}

int RenameFile(const std::string& from, const std::string& to) {
    if (int err = InjectFault(EFileStep::Rename, to))
        return err;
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
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int MakeBackup(const std::string& path, std::string& backup, bool& moved) {
    moved = false;
    backup.clear();
    const std::string folder = FolderOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = ownfiles::InFolder(folder, ownfiles::TempName(NameOf(path)));
        int err = InjectFault(EFileStep::Link, candidate);
        if (err == 0) {
            if (::link(path.c_str(), candidate.c_str()) == 0) {
                backup = candidate;
                return 0;
            }
            err = errno;
        }
        if (err == EEXIST)
            continue;
        if (err != EPERM && err != ENOTSUP && err != EMLINK && err != ENOSYS)
            return err;
        // No hard links here: move the file itself aside.
        err = RenameNoReplace(path, candidate);
        if (err == EEXIST)
            continue;
        if (err != 0)
            return err;
        backup = candidate;
        moved = true;
        return 0;
    }
    return EEXIST;
}

std::string ReplaceFileText(const std::string& path, std::string_view text) {
    std::string target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto real = std::filesystem::canonical(path, ec);
        if (!ec)
            target = real.string();
    }
    SFileInfo info = GetFileInfo(target);
    if (info.directory)
        return CTextFile::GetFileErrorText(path, EISDIR, true, CTextFile::kInvalidFilename);
    RecoverFolder(FolderOf(target));
    CTempFile tmp;
    if (int err = tmp.Create(FolderOf(target), NameOf(target).c_str(), info.exists ? info.mode : 0644))
        return CTextFile::GetFileErrorText(path, err, true, CTextFile::kInvalidFilename);
    int err = tmp.Write(text.data(), text.size());
    if (err == 0)
        err = tmp.SyncAndClose();
    if (err == 0)
        err = RenameFile(tmp.Path(), target);
    if (err != 0) {
        tmp.Remove();
        return CTextFile::GetFileErrorText(path, err, true, CTextFile::kFailedToSave);
    }
    tmp.Release();
    return {};
}
