// Where benchmarks write: folders below $QV_BENCH_DIR, or below bench-data in the build
// folder when it is unset (the disk of the checkout). A folder is named after the
// benchmark and the process; its file system type is printed when it is made, and the
// measurements that are about a disk refuse a memory file system (tmpfs, ramfs).
// Programs that include it link qv_test_paths.
#pragma once

#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/TestPaths.h"

namespace benchdisk {

// The folder the benchmarks' folders go below.
inline std::filesystem::path Root()
{
    const char* d = std::getenv("QV_BENCH_DIR");
    return d && *d ? std::filesystem::path(d) : std::filesystem::path(qvtest::BuildPath("bench-data"));
}

// The type of the file system that holds path: "ext4", "tmpfs", ... or its magic number.
inline std::string FileSystemType(const std::filesystem::path& path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return "unknown";
    switch (static_cast<std::uint32_t>(fs.f_type)) {
    case 0xEF53u: return "ext4";   // also ext2 and ext3
    case 0x01021994u: return "tmpfs";
    case 0x858458F6u: return "ramfs";
    case 0x58465342u: return "xfs";
    case 0x9123683Eu: return "btrfs";
    case 0x794C7630u: return "overlayfs";
    case 0x6969u: return "nfs";
    case 0x65735546u: return "fuse";
    default: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(fs.f_type));
        return hex;
    }
    }
}

inline bool IsMemoryFileSystem(const std::string& type) { return type == "tmpfs" || type == "ramfs"; }

inline std::uint64_t FreeBytes(const std::filesystem::path& dir)
{
    struct statvfs s {};
    if (::statvfs(dir.c_str(), &s) != 0)
        return 0;
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

// A new folder name_<pid> below Root(), created, with the line "<name> writes to <folder>
// (<type>)"; empty (after a message) when it cannot be made.
inline std::filesystem::path NewFolder(const std::string& name)
{
    const std::filesystem::path dir = Root() / (name + "_" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::printf("%s: cannot make %s: %s\n", name.c_str(), dir.c_str(), ec.message().c_str());
        return {};
    }
    std::printf("%s writes to %s (%s)\n", name.c_str(), dir.c_str(), FileSystemType(dir).c_str());
    std::fflush(stdout);
    return dir;
}

// NewFolder for a measurement of the disk: empty, with a message and nothing left behind,
// on a memory file system or with less than minFree bytes free.
inline std::filesystem::path NewDiskFolder(const std::string& name, std::uint64_t minFree = 0)
{
    std::filesystem::path dir = NewFolder(name);
    if (dir.empty())
        return dir;
    std::error_code ec;
    const std::string type = FileSystemType(dir);
    if (IsMemoryFileSystem(type)) {
        std::printf("Skipped: %s is on %s, not a disk (set QV_BENCH_DIR to a folder on a disk)\n", dir.c_str(),
                    type.c_str());
        std::filesystem::remove_all(dir, ec);
        return {};
    }
    if (minFree > 0 && FreeBytes(dir) < minFree) {
        std::printf("Skipped: less than %.1f GB free in %s\n", static_cast<double>(minFree) / 1e9, dir.c_str());
        std::filesystem::remove_all(dir, ec);
        return {};
    }
    return dir;
}

} // namespace benchdisk
