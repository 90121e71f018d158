// A folder whose disk runs full after a few KiB, for the disk-full tests.
//
// The folder is a tmpfs of the size asked for, mounted in a mount namespace of the
// calling thread (made private once per process, so nothing is seen or left outside the
// test program; threads the calling thread starts afterwards see the folder too). Where
// the system refuses the namespace or the mount, the folder is a plain one and the test
// falls back to RLIMIT_FSIZE (CFileSizeLimit) on every file it writes: that limits each
// file, not the disk, so what needs a shared full disk cannot be shown then. The fallback
// is printed, so a test run says which of the two it proved.
#pragma once

#include <sys/resource.h>
#include <signal.h>

#include <cstdint>
#include <string>

class CSmallDisk {
public:
    // A new folder `name` below parent, of `bytes` (rounded up to whole pages).
    CSmallDisk(const std::string& parent, const std::string& name, std::uint64_t bytes);
    // Unmounts and removes the folder.
    ~CSmallDisk();
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    // Whether the folder is the small file system (else a plain folder).
    bool IsMounted() const { return m_bMounted; }
    // Why it is not mounted ("" when it is).
    const std::string& WhyNot() const { return m_WhyNot; }
    const std::string& Path() const { return m_Path; }
    std::uint64_t Bytes() const { return m_nBytes; }
    // Bytes still free on it (0 when not mounted).
    std::uint64_t FreeBytes() const;

private:
    std::string m_Path;
    std::uint64_t m_nBytes = 0;
    bool m_bMounted = false;
    std::string m_WhyNot;
};

// RLIMIT_FSIZE of `bytes` for the process (every file it writes) with SIGXFSZ ignored,
// both restored at destruction.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(std::uint64_t bytes);
    ~CFileSizeLimit();
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_Saved{};
    struct sigaction m_OldAction {};
    bool m_bSet = false;
};
