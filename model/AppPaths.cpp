/*
 * Works out per-user paths from environment variables, with the password database as the last
 * resort for the home folder, and adds small file-system checks. Every variable goes through one
 * lookup, so a caller's EnvLookup replaces the process environment throughout. Building a path
 * touches no folder, so the target folder has to exist, for example through CreateFolder, before a
 * file is written there.
 */
#include "model/AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace apppaths {
namespace {

const char* Lookup(const EnvLookup& env, const char* name)
{
    return env ? env(name) : std::getenv(name);
}

std::string WithoutTrailingSlash(std::string path)
{
    // Stops at one character so that the root "/" survives; "/home/u//" becomes "/home/u".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An XDG base directory: the variable when it holds an absolute path, otherwise
// the home folder plus the default.
std::string BaseFolder(const EnvLookup& env, const char* variable, const char* fallback)
{
    const char* value = Lookup(env, variable);
    if (value && value[0] == '/')
        return WithoutTrailingSlash(value);
    std::string home = WithoutTrailingSlash(HomeFolder(env));
    // Root is emptied before the join, otherwise the result would start with "//".
    if (home == "/")
        home.clear();
    return home + "/" + fallback;
}

} // namespace

std::string HomeFolder(const EnvLookup& env)
{
    const char* home = Lookup(env, "HOME");
    if (home && home[0] != '\0')
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A missing user entry is reported as 0 with found left null, hence both tests. The strings
    // lie in buffer, so the returned copy is made while it still exists.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string ProfileFile(const EnvLookup& env)
{
    return BaseFolder(env, "XDG_CONFIG_HOME", ".config") + "/QV580CTL.conf";
}

std::string DataFolder(const EnvLookup& env)
{
    return BaseFolder(env, "XDG_DATA_HOME", ".local/share") + "/QV580CTL/";
}

std::string LegacyProfileFile(const EnvLookup& env)
{
    std::string home = WithoutTrailingSlash(HomeFolder(env));
    if (home == "/")
        home.clear();
    return home + "/.QV580CTL";
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path)
{
    // The link itself is examined, so a dangling link counts as existing here but not in
    // IsRegularFile.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ParentFolder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string CreateFolder(const std::string& folder)
{
    if (folder.empty())
        return "No folder given";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec) && !ec)
        return {};
    if (!ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    return ec.message();
}

} // namespace apppaths
