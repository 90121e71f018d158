// Where the program keeps its files for the current user, after the XDG base
// directories: the profile is the file $XDG_CONFIG_HOME/QV580CTL.conf (default
// ~/.config), the data folder $XDG_DATA_HOME/QV580CTL (default ~/.local/share). The
// two never share a path. Paths are the platform's file-name bytes as the
// environment gives them; a relative or empty XDG variable is ignored.
#pragma once

#include <functional>
#include <string>

namespace apppaths {

// Reads an environment variable (nullptr when unset); empty: the process environment.
using EnvLookup = std::function<const char*(const char* name)>;

// The home folder: $HOME, else the password database's entry of the user.
std::string HomeFolder(const EnvLookup& env = {});

// The profile file: <config home>/QV580CTL.conf.
std::string ProfileFile(const EnvLookup& env = {});

// The data folder, with a trailing '/': <data home>/QV580CTL/.
std::string DataFolder(const EnvLookup& env = {});

// The profile of earlier versions, ~/.QV580CTL; read once when ProfileFile is missing
// and this is a regular file.
std::string LegacyProfileFile(const EnvLookup& env = {});

// True when path names an existing regular file (links followed).
bool IsRegularFile(const std::string& path);
// True when something exists at path.
bool Exists(const std::string& path);

// The folder part of a path ("/a/b/c.conf" -> "/a/b"); empty without a '/'.
std::string ParentFolder(const std::string& path);

// Creates the folder with its parents. Empty on success (also when it exists),
// otherwise the reason, e.g. "Not a directory".
[[nodiscard]] std::string CreateFolder(const std::string& folder);

} // namespace apppaths
