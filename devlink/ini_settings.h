// The library's settings file and its version texts.
#pragma once

#include <string>
#include <string_view>

// The library's name: the settings file is this name plus ".ini".
inline constexpr const char* kLibraryInternalName = "qv580dll";
// The library's version as four comma-separated numbers.
inline constexpr const char* kLibraryProductVersion = "1, 0, 0, 1";

// A value of the library's version information ("InternalName", "ProductVersion"); the
// empty text for any other key.
std::string get_version_string(std::string_view key);

// The settings file in the given folder, or in the current directory when the folder is
// empty: folder, "/", the library's name, ".ini".
std::string get_ini_path(const std::string& folder);

// The value of key in [section] of an INI text: section and key names compare without
// regard to ASCII case, blanks around the value are dropped, and so are quotes around it.
// The default when the section or key is missing. At most 1023 bytes are returned.
std::string read_setting_text(std::string_view ini_text, std::string_view section, std::string_view key,
                              std::string_view def);

// As read_setting_text, for the file at ini_path; the default when it cannot be read.
std::string read_setting(std::string_view section, std::string_view key, std::string_view def,
                         const std::string& ini_path);
