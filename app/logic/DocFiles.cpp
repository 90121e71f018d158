/*
 * Works out recording names, condition file paths and recorder list texts, and checks folders.
 * NextNumberedNameInFolder lists a folder, keeps the names that start with the prefix and passes
 * them to NextNumberedName, which picks the number from strings alone. SplitDocumentText cuts off
 * the list text that RecorderListAddresses reads, and RecorderListText writes such a text back.
 * Only the folder listing and the writable check touch the disk, and no function keeps state
 * between calls.
 */
#include "app/logic/DocFiles.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

namespace docfiles {
namespace {

// Changes A to Z only, so the bytes of non-ASCII names pass unchanged and the locale has no
// influence.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(const std::string& s)
{
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    // Keeps the index below within s. An empty prefix matches every name.
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(s[i]) != LowerAscii(prefix[i])) return false;
    return true;
}

// The part of a file name in front of ".hdr" (else ".dat"), in lower case;
// false when it has neither.
bool RecordingBase(const std::string& name, std::string& base)
{
    const std::string low = LowerAscii(name);
    // The extension is searched anywhere in the name, so "Test_00012.hdr.bak" also gives the base
    // "test_00012".
    std::size_t at = low.find(".hdr");
    if (at == std::string::npos) at = low.find(".dat");
    if (at == std::string::npos) return false;
    base = low.substr(0, at);
    return true;
}

constexpr std::uint64_t kMaxNumber = 999'999'999'999'999'999ULL; // 18 digits

// Five or more digits; the value without leading zeros must fit 18 digits.
bool ParseRecordingNumber(const std::string& digits, std::uint64_t& value)
{
    if (digits.size() < 5) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) { value = 0; return true; }
    // Leading zeros do not count towards the 18 digits, and 18 digits cannot overflow 64 bits.
    // "00042" gives 42, and "00000" was already answered with 0 above.
    if (digits.size() - first > 18) return false;
    value = 0;
    for (std::size_t i = first; i < digits.size(); ++i)
        value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    return true;
}

std::string FormatNumber(std::uint64_t n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%05llu", static_cast<unsigned long long>(n));
    return buf;
}

} // namespace

std::string RecordingPrefix(const std::string& baseFileName)
{
    std::string name = baseFileName;
    // The folder part goes first, so a dot in a folder name is not taken for the extension:
    // "dir.x/run" gives "run_". Only the last dot cuts, so "run.a.b" gives "run.a_".
    const std::size_t sep = name.find_last_of("/\\");
    if (sep != std::string::npos) name.erase(0, sep + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + "_";
}

std::string NextNumberedName(const std::string& prefix, const std::vector<std::string>& fileNames)
{
    bool any = false;
    std::uint64_t largest = 0;
    std::set<std::string> existing; // lower-case bases of the recordings
    for (const std::string& name : fileNames) {
        if (!StartsWithNoCase(name, prefix)) continue;
        std::string base;
        if (!RecordingBase(name, base)) continue;
        // Stored before the number is parsed, so a recording whose number is too long to count
        // still blocks its own name.
        existing.insert(base);
        // Happens when the prefix itself contains ".dat" or ".hdr" and the base was cut there;
        // substr would throw for a start beyond the end.
        if (base.size() < prefix.size()) continue;
        std::uint64_t value = 0;
        if (!ParseRecordingNumber(base.substr(prefix.size()), value)) continue;
        if (!any || value > largest) largest = value;
        any = true;
    }
    // With "Test_00003.hdr" and "Test_00012.dat" the largest is 12, so the result is "Test_00013".
    std::uint64_t next = any ? largest + 1 : 1;
    if (next > kMaxNumber) next = 1;
    std::string candidate = prefix + FormatNumber(next);
    // Only a name that overflowed the count or wrapped could meet a recording.
    while (existing.count(LowerAscii(candidate)) != 0) {
        // After the largest 18-digit number the count starts again at 1 and moves on until a name
        // is free. The comparison is in lower case because the stored bases are.
        next = next >= kMaxNumber ? 1 : next + 1;
        candidate = prefix + FormatNumber(next);
    }
    return candidate;
}

std::string NextNumberedNameInFolder(const std::string& folder, const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // An empty folder text means the current directory. The error-code forms keep listing errors
    // from being thrown; a folder that cannot be opened leaves names empty, which gives number 1.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (!ec) {
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            std::error_code tec;
            // When the type cannot be read this yields false and the entry is kept, so its number
            // still counts.
            if (it->is_directory(tec)) continue;
            std::string name = it->path().filename().string();
            if (StartsWithNoCase(name, prefix)) names.push_back(std::move(name));
        }
    }
    return NextNumberedName(prefix, names);
}

std::string TimeStampedName(const std::string& prefix) { return prefix + "yymmdd_hhmmss"; }

std::string DefaultConditionFile(const std::string& folder, int index, const std::string& ext)
{
    // An empty folder stays empty and gives a relative path. "/data" with index 2 and ".c2d" gives
    // "/data/DefRecCnd_2.c2d".
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += "DefRecCnd";
    if (index > 0) path += "_" + std::to_string(index);
    return path + ext;
}

void SplitDocumentText(const std::string& text, std::string& run, std::string& rest)
{
    // "2024_run.hdr" splits into "2024_" and "run.hdr". An empty text gives two empty parts and so
    // looks like a list.
    const std::size_t end = text.find_first_not_of("0123456789_,");
    if (end == std::string::npos) {
        run = text;
        rest.clear();
    } else {
        run = text.substr(0, end);
        rest = text.substr(end);
    }
}

std::vector<std::string> RecorderListAddresses(const std::string& run)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = run.find(',', start);
        std::string entry = run.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        for (char& c : entry)
            if (c == '_') c = '.';
        // Empty entries are dropped, so "1_2,,3_4," gives "1.2" and "3.4".
        if (!entry.empty()) out.push_back(entry);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string RecorderListText(const std::vector<std::string>& addresses)
{
    std::string out;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i) out += ',';
        for (char c : addresses[i]) out += (c == '.') ? '_' : c;
    }
    return out;
}

bool IsValidIPv4(const std::string& text)
{
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        // Reading stops after four digits, so value stays below 10000 and cannot overflow, while
        // the fourth digit makes the test below refuse the part.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (i == text.size()) break;
        // Refuses anything after the fourth number, including a final dot. A text that ends after
        // fewer numbers leaves the loop and fails the last test.
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
    return parts == 4;
}

std::string TrimFolder(const std::string& folder)
{
    // The loop keeps at least one character, so the root folder "/" remains "/".
    std::string out = folder;
    while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    return out;
}

bool IsWritableDirectory(const std::string& folder)
{
    if (folder.empty()) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) || ec) return false;
    // Creating a file in a directory needs both write and search permission. The answer describes
    // the moment of the call, so a later write can still fail.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace docfiles
