/*
 * Looks up settings in an INI file named after the library. read_setting loads the file into
 * memory and leaves the parsing to read_setting_text, which works on plain text and so needs no
 * file. A file that cannot be opened is treated as an empty text, so the default takes the same
 * path and the same length limit as a found value.
 */
#include "devlink/ini_settings.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "devlink/mbcs.h"
#include "devlink/wire_text.h"

namespace {

constexpr std::size_t kMaxValue = 1023;
constexpr std::size_t kMaxIniBytes = 1 << 20;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string current_directory() {
    std::vector<char> buf(256);
    for (;;) {
        // Only ERANGE means the buffer was too small; it then doubles from 256 bytes. Other
        // errors, or a path too long even for 2 MiB, fall back to ".".
        if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::string get_version_string(std::string_view key) {
    if (key == "InternalName") return kLibraryInternalName;
    if (key == "ProductVersion") return kLibraryProductVersion;
    return {};
}

std::string get_ini_path(const std::string& folder) {
    std::string dir = folder.empty() ? current_directory() : folder;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + get_version_string("InternalName") + ".ini";
}

std::string read_setting_text(std::string_view text, std::string_view section, std::string_view key,
                              std::string_view def) {
    bool in_section = false;
    std::size_t pos = 0;
    // With <= a last line without a newline is still read; pos then becomes size + 1 and the loop
    // ends.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            // A header without ']' is ignored, so the section before it stays in force.
            if (close == std::string_view::npos) continue;
            in_section = qvwire::iequals(trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!in_section) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The first match wins, also when the section appears more than once.
        if (!qvwire::iequals(trim(line.substr(0, eq)), key)) continue;
        std::string_view value = trim(line.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes
        // survive, since trimming came first.
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\''))) {
            value = value.substr(1, value.size() - 2);
        }
        // The cut keeps double-byte characters whole, so the result can be 1022 bytes when one
        // would straddle the limit.
        value = qvmbcs::cut(value, kMaxValue);
        return std::string(value);
    }
    std::string_view d = qvmbcs::cut(def, kMaxValue);
    return std::string(d);
}

std::string read_setting(std::string_view section, std::string_view key, std::string_view def,
                         const std::string& ini_path) {
    std::ifstream in(ini_path, std::ios::binary);
    if (!in) return read_setting_text({}, section, key, def);
    std::string content;
    char buf[4096];
    // Reading stops at 1 MiB; settings beyond that are not seen.
    while (in && content.size() < kMaxIniBytes) {
        in.read(buf, sizeof buf);
        content.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    return read_setting_text(content, section, key, def);
}
