/*
 * Builds and splits the path strings of recordings; only IsTaken touches the disk, and nothing is
 * created or reserved.
 */
#include "app/logic/HddNames.h"

#include <sys/stat.h>

#include "app/logic/DocFiles.h"
#include "model/Helpers.h"
#include "model/NumText.h"

namespace hddnames {

std::string FolderPath(const std::string& folder)
{
    std::string f = docfiles::TrimFolder(folder);
    if (f.empty()) return f;
    if (f.back() != '/') f += '/';
    return f;
}

std::string TimeStamped(const std::string& prefix, std::time_t t)
{
    return prefix + FormatLocalTime(t, "%y%m%d_%H%M%S");
}

std::string NextNumbered(const std::string& name)
{
    // A name shorter than five characters is read whole. After "T_100000" the last five are
    // "00000", so the next name is "T_100001" and the leading 1 survives as part of the rest.
    const std::size_t cut = name.size() >= 5 ? name.size() - 5 : 0;
    const long long number = AtoI64(name.substr(cut));
    return name.substr(0, cut) + FormatC("%05lld", number + 1);
}

std::string PartBase(const std::string& basePath, int part)
{
    return part > 0 ? basePath + "_" + std::to_string(part) : basePath;
}

std::string Alternative(const std::string& basePath, int n) { return basePath + "-" + std::to_string(n); }

bool IsTaken(const std::string& basePath)
{
    // lstat does not follow links, so even a dangling symbolic link counts as taken.
    struct stat st {};
    return ::lstat((basePath + ".hdr").c_str(), &st) == 0 || ::lstat((basePath + ".dat").c_str(), &st) == 0;
}

std::string FileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace hddnames
