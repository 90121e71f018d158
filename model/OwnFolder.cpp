/*
 * Does file work relative to an open folder descriptor, so that it stays with the same folder even
 * if the path to it is renamed or replaced meanwhile. A constructor keeps either the descriptor or
 * the errno of the failed open, and the operations that report errors return that errno later.
 * WriteFile checks what holds the name, fills a temporary beside it, syncs and closes it, checks
 * again and renames it into place. Reading goes through OpenRegular, which compares the entry it
 * looked at with the file it opened. Error codes are errno values, with 0 for success.
 */
#include "model/OwnFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include "model/FileFault.h"
#include "model/OwnFiles.h"

namespace {

// Whether WriteFile may put its file in place of what st describes (exists: the name
// holds an entry). 0 or the errno that refuses it.
int Replaceable(const struct stat& st, bool exists, const SWriteOptions& o)
{
    if (!exists) return 0;
    // Tested before the link case, so with createOnly even a link blocks the name.
    if (o.createOnly) return EEXIST;
    // A link holds no data: it is replaced, what it names stays as it is.
    if (S_ISLNK(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EEXIST;
    // Links have returned above, so owner and expected identity are demanded of regular files
    // alone.
    if (!o.otherUsers && st.st_uid != ::geteuid()) return EEXIST;
    if (o.expect && IdOf(st) != *o.expect) return EEXIST;
    return 0;
}

} // namespace

int WriteAllTo(int fd, std::string_view data, std::size_t* done)
{
    const char* p = data.data();
    std::size_t left = data.size();
    // The count is kept up to date after each write, so on failure it tells how much got out: 10
    // bytes with 4 taken before an error leave 4.
    if (done) *done = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A zero return for a non-empty request would otherwise repeat forever.
        if (n == 0) return EIO;
        p += n;
        left -= static_cast<std::size_t>(n);
        if (done) *done += static_cast<std::size_t>(n);
    }
    return 0;
}

int OpenRegularPath(const std::string& path, int flags, CUniqueFd& fd, struct stat& st)
{
    struct stat entry {};
    // stat follows links, so a path may lead through one, unlike in COwnFolder::OpenRegular. The
    // type is checked before opening because opening a FIFO or device can block or have effects.
    if (::stat(path.c_str(), &entry) != 0) return errno;
    if (S_ISDIR(entry.st_mode)) return EISDIR;
    if (!S_ISREG(entry.st_mode)) return EINVAL;
    CUniqueFd f(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!f.IsOpen()) return errno;
    if (::fstat(f.Get(), &st) != 0) return errno;
    // The path led to something else between stat and open. The caller's fd is set on success
    // alone, while st may already be filled.
    if (!S_ISREG(st.st_mode) || IdOf(st) != IdOf(entry)) return EAGAIN;
    fd = std::move(f);
    return 0;
}

int ReadAllFrom(int fd, std::size_t limit, std::string& text)
{
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        // Text already in the string counts towards the limit, and blocks appended before EFBIG
        // stay in it. A total of exactly limit bytes is accepted.
        if (text.size() + static_cast<std::size_t>(n) > limit) return EFBIG;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

COwnFolder::COwnFolder(const std::string& path) : m_Path(path)
{
    m_Fd = CUniqueFd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    m_Error = m_Fd.IsOpen() ? 0 : errno;
}

COwnFolder::COwnFolder(const COwnFolder& parent, const std::string& name) : m_Path(parent.PathOf(name))
{
    // O_NOFOLLOW refuses a link in place of the subfolder. If the parent is not open, its error
    // becomes this object's error.
    m_Fd = CUniqueFd(parent.IsOpen() ? ::openat(parent.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                     : -1);
    m_Error = m_Fd.IsOpen() ? 0 : parent.IsOpen() ? errno : parent.Error();
}

std::string COwnFolder::PathOf(std::string_view name) const
{
    return ownfiles::InFolder(m_Path, name);
}

int COwnFolder::Stat(const std::string& name, struct stat& st) const
{
    if (!IsOpen()) return m_Error;
    // Describes a link itself, not its target; the type checks for links in this class depend on
    // that.
    return ::fstatat(Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool COwnFolder::IsAt(const std::string& name, const SFileId& id) const
{
    struct stat st {};
    return Stat(name, st) == 0 && IdOf(st) == id && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool COwnFolder::IsThisFolder(const std::string& path) const
{
    // Compares the folder the path leads to now with the one held open; they differ once the path
    // has been moved or replaced.
    struct stat a {}, b {};
    return IsOpen() && ::stat(path.empty() ? "." : path.c_str(), &a) == 0 && ::fstat(Fd(), &b) == 0 &&
           IdOf(a) == IdOf(b);
}

int COwnFolder::OpenRegular(const std::string& name, int flags, CUniqueFd& fd, struct stat& st) const
{
    struct stat entry {};
    if (const int err = Stat(name, entry)) return err;
    if (S_ISLNK(entry.st_mode)) return ELOOP;
    if (S_ISDIR(entry.st_mode)) return EISDIR;
    if (!S_ISREG(entry.st_mode)) return EINVAL;
    // O_NOFOLLOW catches a link put there since the look, and O_NONBLOCK keeps a FIFO put there
    // from hanging the open.
    CUniqueFd f(::openat(Fd(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!f.IsOpen()) return errno;
    if (::fstat(f.Get(), &st) != 0) return errno;
    // Another entry came in between: it is not the file looked at.
    if (!S_ISREG(st.st_mode) || IdOf(st) != IdOf(entry)) return EAGAIN;
    fd = std::move(f);
    return 0;
}

int COwnFolder::ReadRegular(const std::string& name, std::size_t limit, std::string& text, struct stat* st) const
{
    text.clear();
    CUniqueFd fd;
    struct stat own {};
    struct stat& s = st ? *st : own;
    if (const int err = OpenRegular(name, O_RDONLY, fd, s)) return err;
    // Refuses a large file before memory is reserved. ReadAllFrom applies the limit again, since
    // the file may grow while it is read.
    if (static_cast<std::uint64_t>(s.st_size) > limit) return EFBIG;
    try {
        text.reserve(static_cast<std::size_t>(s.st_size));
        return ReadAllFrom(fd.Get(), limit, text);
    } catch (const std::bad_alloc&) {
        text.clear();
        return ENOMEM;
    }
}

std::vector<COwnFolder::SEntry> COwnFolder::List(bool hiddenOnly) const
{
    std::vector<SEntry> out;
    if (!IsOpen()) return out;
    // A fresh descriptor has its own read position and can be closed by closedir without touching
    // m_Fd.
    const int fd = ::openat(Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    // fdopendir takes over the descriptor on success; on failure it still has to be closed here.
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (hiddenOnly && e->d_name[0] != '.') continue;
        // Some file systems report DT_UNKNOWN as the type, so a caller that needs certainty has to
        // use Stat.
        out.push_back({e->d_name, e->d_type});
    }
    ::closedir(dir);
    return out;
}

int COwnFolder::CreateTemp(std::string_view base, mode_t mode, std::string& name, CUniqueFd& fd) const
{
    if (!IsOpen()) return m_Error;
    if (const int err = InjectFault(EFileStep::CreateTemp, PathOf(base))) return err;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = ownfiles::TempName(base);
        CUniqueFd f(::openat(Fd(), candidate.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        // O_EXCL guarantees a newly made file. A taken name leads to another random one, up to 100
        // times; other errors end the loop at once.
        if (f.IsOpen()) {
            name = std::move(candidate);
            fd = std::move(f);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int COwnFolder::CreateTempFolder(std::string_view base, std::string& name) const
{
    if (!IsOpen()) return m_Error;
    if (const int err = InjectFault(EFileStep::CreateTemp, PathOf(base))) return err;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = ownfiles::TempName(base);
        // mkdirat fails on an existing name, which gives the same guarantee as O_EXCL; mode 0700
        // keeps other users out.
        if (::mkdirat(Fd(), candidate.c_str(), 0700) == 0) {
            name = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int COwnFolder::WriteFile(const std::string& name, std::string_view data, const SWriteOptions& o,
                          SFileId* written) const
{
    if (!IsOpen()) return m_Error;
    if (!ownfiles::IsPlainName(name)) return EINVAL;
    struct stat old {};
    int found = Stat(name, old);
    if (found != 0 && found != ENOENT) return found;
    if (const int err = Replaceable(old, found == 0, o)) return err;
    // A replaced link passes on no mode, so then o.mode applies.
    const bool keep = o.keepMode && found == 0 && S_ISREG(old.st_mode);

    std::string tmp;
    CUniqueFd fd;
    // With keep the file starts as 0600 and gets the old mode through fchmod, which the umask does
    // not reduce as it does o.mode here.
    if (const int err = CreateTemp(name, keep ? 0600 : o.mode, tmp, fd)) return err;
    struct stat made {};
    const SFileId id = ::fstat(fd.Get(), &made) == 0 ? IdOf(made) : SFileId{};
    auto fail = [&](int err) {
        // RemoveIf deletes the temporary only while its name still holds the file made here.
        fd.Close();
        (void)RemoveIf(tmp, id);
        return err;
    };
    if (keep) {
        // The replaced file's permissions and group, where the user may give them.
        (void)::fchmod(fd.Get(), old.st_mode & 07777);
        if (::fchown(fd.Get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
            // another group of the user's only
        }
    }
    if (int err = InjectFault(EFileStep::Write, PathOf(tmp))) return fail(err);
    if (o.bytesWritten) *o.bytesWritten = 0;
    if (int err = WriteAllTo(fd.Get(), data, o.bytesWritten)) return fail(err);
    if (int err = InjectFault(EFileStep::Sync, PathOf(tmp))) return fail(err);
    // EINVAL and EROFS mean that this file cannot be synced and are passed over. Syncing before
    // the rename keeps a crash from leaving the name on incomplete data.
    if (::fsync(fd.Get()) != 0 && errno != EINVAL && errno != EROFS) return fail(errno);
    // Closing can report a late write error, so it comes before the old file is given up.
    if (int err = fd.Close()) return fail(err);
    if (int err = InjectFault(EFileStep::Rename, PathOf(name))) return fail(err);
    // The name is looked at once more right before the rename: what the caller checked,
    // nothing, or a link.
    found = Stat(name, old);
    if (found != 0 && found != ENOENT) return fail(found);
    if (int err = Replaceable(old, found == 0, o)) return fail(err);
    // If the name was free at the last look, an entry that has appeared since gives EEXIST instead
    // of being replaced.
    const int err = o.createOnly || found == ENOENT ? RenameNoReplace(tmp, name) : Rename(tmp, name);
    if (err != 0) return fail(err);
    if (o.syncFolder) Sync();
    // A rename keeps the file's identity, so the id taken from the temporary now describes the
    // entry under name.
    if (written) *written = id;
    return 0;
}

int COwnFolder::RemoveIf(const std::string& name, const SFileId& id) const
{
    struct stat st {};
    if (const int err = Stat(name, st)) return err;
    // ENOENT here also means that the name holds another file, another user's or an unsuitable
    // type; nothing is removed then.
    if (IdOf(st) != id || st.st_uid != ::geteuid() || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return ENOENT;
    return ::unlinkat(Fd(), name.c_str(), 0) == 0 ? 0 : errno;
}

int COwnFolder::Rename(const std::string& from, const std::string& to) const
{
    if (!IsOpen()) return m_Error;
    return ::renameat(Fd(), from.c_str(), Fd(), to.c_str()) == 0 ? 0 : errno;
}

int COwnFolder::RenameNoReplace(const std::string& from, const std::string& to) const
{
    if (!IsOpen()) return m_Error;
    return ownfiles::RenameNoReplaceAt(Fd(), from, Fd(), to);
}

int COwnFolder::Link(const std::string& from, const std::string& to) const
{
    if (!IsOpen()) return m_Error;
    return ::linkat(Fd(), from.c_str(), Fd(), to.c_str(), 0) == 0 ? 0 : errno;
}

void COwnFolder::Sync() const
{
    // Syncing the folder makes renames and new names durable, not file contents; a failure is not
    // reported.
    if (IsOpen()) (void)::fsync(Fd());
}

std::uint64_t COwnFolder::BlockSize() const
{
    struct statvfs vfs {};
    // A zero fragment size counts as unknown, so callers can divide by the result.
    if (IsOpen() && ::fstatvfs(Fd(), &vfs) == 0 && vfs.f_frsize > 0) return vfs.f_frsize;
    return 4096;
}
