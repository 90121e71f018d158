/*
 * Gives a test a folder of limited size by mounting a tmpfs on it in the calling thread's own
 * mount namespace. When the namespace or the mount is refused, the folder stays a plain one and
 * the reason is kept. The caller can then create a CFileSizeLimit, which caps file sizes for the
 * whole process until it is destroyed.
 */
#include "tests/support/SmallDisk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace smalldisk {

// Makes the calling thread's mounts its own, once: "" or why not.
std::string PrivateMounts()
{
    // Kept per thread because unshare moves only the calling thread; a failure is remembered too
    // and returned again.
    static thread_local bool done = false;
    static thread_local std::string why;
    if (done) return why;
    done = true;
    if (::unshare(CLONE_NEWNS) != 0)
        why = std::string("no mount namespace: ") + std::strerror(errno);
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        why = std::string("mounts not private: ") + std::strerror(errno);
    return why;
}

} // namespace smalldisk

CSmallDisk::CSmallDisk(const std::string& parent, const std::string& name, std::uint64_t bytes) : m_nBytes(bytes)
{
    m_Path = (std::filesystem::path(parent) / name).string();
    std::error_code ec;
    std::filesystem::create_directories(m_Path, ec);
    m_WhyNot = smalldisk::PrivateMounts();
    if (m_WhyNot.empty()) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", m_Path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            m_bMounted = true;
        else
            m_WhyNot = std::string("tmpfs not mounted: ") + std::strerror(errno);
    }
    if (!m_bMounted)
        std::printf("[ FALLBACK ] %s: %s; RLIMIT_FSIZE of %llu bytes per file instead of a full disk\n",
                    m_Path.c_str(), m_WhyNot.c_str(), static_cast<unsigned long long>(bytes));
    else
        std::printf("[ SMALLDISK ] tmpfs of %llu bytes at %s\n", static_cast<unsigned long long>(bytes),
                    m_Path.c_str());
    std::fflush(stdout);
}

CSmallDisk::~CSmallDisk()
{
    // Unmounting comes first, since a mount point cannot be removed; MNT_DETACH lets it succeed
    // while files are still open.
    if (m_bMounted) ::umount2(m_Path.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
}

std::uint64_t CSmallDisk::FreeBytes() const
{
    struct statvfs vfs {};
    if (!m_bMounted || ::statvfs(m_Path.c_str(), &vfs) != 0) return 0;
    // f_bavail counts blocks of f_frsize: 16 blocks of 4096 give 65536 bytes.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

CFileSizeLimit::CFileSizeLimit(std::uint64_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Ignored before the limit drops, because SIGXFSZ ends the process by default; when ignored,
    // an oversized write fails with EFBIG.
    if (::sigaction(SIGXFSZ, &ignore, &m_OldAction) != 0) return;
    if (::getrlimit(RLIMIT_FSIZE, &m_Saved) != 0) {
        ::sigaction(SIGXFSZ, &m_OldAction, nullptr);
        return;
    }
    rlimit small = m_Saved;
    // Only the soft limit changes; the hard one stays, so the destructor may raise it back without
    // privileges.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    m_bSet = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (!m_bSet) ::sigaction(SIGXFSZ, &m_OldAction, nullptr);
}

CFileSizeLimit::~CFileSizeLimit()
{
    if (!m_bSet) return;
    ::setrlimit(RLIMIT_FSIZE, &m_Saved);
    ::sigaction(SIGXFSZ, &m_OldAction, nullptr);
}
