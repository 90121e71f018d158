// Memory-card directory and file operations: listing ("GCF", "GSS", "GFI"), downloads
// ("REQ" with length-prefixed blocks), deletion ("DUD") and formatting ("DUF").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "devlink/qv580dll.h"

class qv580ctrl;

// Longest directory listing accepted; more entries fail the call.
inline constexpr int kMaxCardEntries = 100000;
// Size of the pieces in which a download is read and written.
inline constexpr std::size_t kDownloadChunk = 64 * 1024;

// One "GFI" answer: six non-empty comma fields.
struct card_dir_entry {
    uint32_t attribute = 0;  // "08" volume, "10" folder, "20" file; 0 for any other text
    std::string folder;      // full path of the folder it lies in
    std::string name;
    uint32_t size = 0;
    uint32_t fat_date = 0;
    uint32_t fat_time = 0;
};
std::optional<card_dir_entry> parse_card_entry(std::string_view reply);

// How an entry whose "GFI" answer was cut is named: its folder, "\" and its name as far
// as they came (at most kUnlistedTextBytes of them, then "...").
inline constexpr std::size_t kUnlistedTextBytes = 200;
std::string unlisted_card_entry_text(std::string_view reply);

// "YYYY/MM/DD hh:mm:ss" from a FAT date and time; the second is the stored number.
std::string fat_date_text(uint32_t fat_date, uint32_t fat_time);

// A folder's path relative to the card root: without "C:\", with "\" appended ("" for the root).
std::string relative_card_path(std::string_view full_path);

// The folders of a card with the recording files (".DAT"/".dat") in them, built from the
// listing answers in order. The root "C:\" comes first.
class card_listing {
public:
    card_listing();
    void add(const card_dir_entry& e);

    struct folder {
        std::string name;
        std::string full_path;
        std::vector<SDataFileInfo> files;
    };
    const std::vector<folder>& folders() const { return list; }

private:
    void append(folder f);
    std::vector<folder> list;
    std::unordered_map<std::string, std::size_t> first_by_path;  // full path -> first folder
};

// A file name split into the text before its last '.' and its folder (the text up to and
// including its last separator, "" when none).
struct split_file_name {
    std::string base;
    std::string folder;
};
// A card name: '\' separated (never the second byte of a double-byte character); it must
// hold a '.' after its first character.
std::optional<split_file_name> split_card_name(std::string_view name);
// A PC path as the platform takes it: a path that holds a '/' is kept as it is (only '/'
// separates in it); in one without, the '\' separators (not the second bytes of double-byte
// characters) become '/'.
std::string pc_path_form(std::string_view path);
// A PC path in that form: it must name a folder and a file with an extension.
std::optional<split_file_name> split_pc_path(std::string_view path);

// True for a name with no folder part and no control byte: no '\', '/', ':', no "..", no
// byte below 0x20 and no 0x7F.
bool is_bare_file_name(std::string_view name);

// The sound files a recording header names: the third comma field of every line that
// contains "wav", when that field ends in ".wav" (any case). `refused` receives a ".wav"
// name that is not a bare name (the copy must then fail).
struct header_sound_files {
    std::vector<std::string> names;
    std::string refused;
};
header_sound_files sound_files_in_header(std::string_view header_text);
// As above, reading the header file; nothing when it cannot be read. Only the first
// kMaxHeaderLine bytes of each line are looked at.
inline constexpr std::size_t kMaxHeaderLine = 64 * 1024;
std::optional<header_sound_files> read_copied_header(const std::string& path);

// One download of a card file ("REQ " + card name) into pc_path, through a temporary file
// in the same folder that replaces pc_path only when the recorder sent the whole file and
// answered "OK". Returns the recorder's closing reply, or the empty text when the transfer
// or the file failed.
std::string save_request_binary_data(qv580ctrl& link, const std::string& card_name, const std::string& pc_path);
