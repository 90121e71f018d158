/*
 * Wraps one file descriptor: a new file is created, bytes are appended in order and a running
 * count is kept beside them. The descriptor alone is the open state, -1 meaning closed, so
 * writing, cutting and syncing load it once and return false when there is no file. Path and count
 * outlive closing and change again with the next successful create.
 */
#include "app/logic/CDatFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/FileFault.h"

bool CDatFile::Create(const COwnFolder& folder, const std::string& name, SFileId* id)
{
    Close();
    const std::string path = folder.PathOf(name);
    if (const int err = InjectFault(EFileStep::Open, path)) {
        errno = err;
        return false;
    }
    if (!folder.IsOpen()) {
        errno = folder.Error();
        return false;
    }
    // O_CREAT with O_EXCL fails with EEXIST on a taken name, even a dangling link. The name is
    // looked up from the folder's descriptor, so a folder renamed meanwhile does not matter.
    const int fd = ::openat(folder.Fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st {};
    if (id && ::fstat(fd, &st) == 0) *id = IdOf(st);
    // Held while the file is open: the next start's recovery leaves a recording alone
    // while another instance still writes it.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    m_Path = path;
    m_Written = 0;
    m_Fd.store(fd);
    return true;
}

bool CDatFile::Write(const void* data, std::size_t bytes)
{
    const int fd = m_Fd.load();
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress would repeat this loop forever, so it is reported as a full disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
        m_Written += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool CDatFile::TruncateTo(std::uint64_t bytes)
{
    const int fd = m_Fd.load();
    if (fd < 0) return false;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
    // ftruncate leaves the file offset alone; without the seek, the next write would leave a gap
    // of zeros.
    if (::lseek(fd, static_cast<off_t>(bytes), SEEK_SET) < 0) return false;
    m_Written = bytes;
    return true;
}

bool CDatFile::Sync()
{
    const int fd = m_Fd.load();
    if (fd < 0) return false;
    // EINVAL and EROFS mean that this kind of file cannot be synchronized, which counts as success
    // here.
    return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

void CDatFile::Close()
{
    const int fd = m_Fd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

std::string CDatFile::GetFileName() const
{
    const std::size_t slash = m_Path.find_last_of('/');
    return slash == std::string::npos ? m_Path : m_Path.substr(slash + 1);
}
