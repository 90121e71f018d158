/*
 * Lists, downloads, deletes and formats the recorder's memory card through text commands on a
 * link. Listing turns each answer into an entry, sorts the entries into folders and then copies
 * these into the plain arrays the caller receives. A download holds the command lock from the
 * request to the closing reply and writes to a temporary file, which takes the target's name only
 * on success. The copy fetches header and data first, because the saved header names the sound
 * files still to fetch; the move deletes only after a complete copy.
 */
#include "devlink/card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "devlink/link_access.h"
#include "devlink/mbcs.h"
#include "devlink/trace.h"
#include "devlink/wire_text.h"

// ---- Listing ----

std::optional<card_dir_entry> parse_card_entry(std::string_view reply) {
    std::vector<std::string> f = qvwire::split(reply, ',');
    // Exactly six fields, none empty: an empty reply or a name with a comma in it fails here, and
    // KbtGetDataStatus then gives up the whole listing.
    if (f.size() != 6) return std::nullopt;
    for (const std::string& s : f)
        if (s.empty()) return std::nullopt;
    card_dir_entry e;
    // The attribute is matched as text; any other text is an entry the listing ignores.
    if (f[0] == "08")
        e.attribute = 0x08;
    else if (f[0] == "10")
        e.attribute = 0x10;
    else if (f[0] == "20")
        e.attribute = 0x20;
    e.folder = f[1];
    e.name = f[2];
    e.size = static_cast<uint32_t>(qvwire::to_hex(f[3]));
    e.fat_date = static_cast<uint32_t>(qvwire::to_hex(f[4]));
    e.fat_time = static_cast<uint32_t>(qvwire::to_hex(f[5]));
    return e;
}

// For "20,C:\REC,A,B.DAT" the start is 2 + 1 + 6 + 1 = 10, so the text becomes "C:\REC\" plus
// "A,B.DAT". With fewer than three fields the folder can't be told from the name and the reply is
// used whole.
std::string unlisted_card_entry_text(std::string_view reply) {
    std::vector<std::string> f = qvwire::split(reply, ',');
    std::string text;
    if (f.size() >= 3) {
        text = f[1];
        if (!text.empty() && text.back() != '\\') text += '\\';
        // The name may hold commas: everything after the folder field is its start.
        const std::size_t start = f[0].size() + 1 + f[1].size() + 1;
        text += std::string(reply.substr(std::min(start, reply.size())));
    } else {
        text = std::string(reply);
    }
    // The dots come on top of the limit, so the result can be up to 203 bytes long; whole_length
    // picks the cut within the first 200.
    if (text.size() > kUnlistedTextBytes) {
        text.resize(qvmbcs::whole_length(text.substr(0, kUnlistedTextBytes)));
        text += "...";
    }
    return text;
}

// Unpacks the bit fields: date 0x5A21 gives year 45 + 1980, month 1, day 1 and time 0x645E gives
// 12, 34, 30, hence "2025/01/01 12:34:30". Bits above the low 16 are dropped first.
std::string fat_date_text(uint32_t fat_date, uint32_t fat_time) {
    uint32_t d = fat_date & 0xFFFFu;
    uint32_t t = fat_time & 0xFFFFu;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u", (d >> 9) + 1980u, (d >> 5) & 15u, d & 31u,
                  (t >> 11) & 31u, (t >> 5) & 63u, t & 31u);
    return buf;
}

std::string relative_card_path(std::string_view full_path) {
    if (full_path.size() <= 3) return {};
    std::string rel(full_path.substr(3));
    rel += '\\';
    return rel;
}

card_listing::card_listing() {
    append({"", "C:\\", {}});
}

// The index is taken before the push, so it is the new folder's own position. emplace keeps an
// existing entry, so of two folders with the same path the first goes on receiving the files,
// while both stay in the list.
void card_listing::append(folder f) {
    first_by_path.emplace(f.full_path, list.size());
    list.push_back(std::move(f));
}

// Depends on the order of the answers: a folder must be added before the files in it, since a file
// is matched against the paths known so far. Other attributes are dropped without an error.
void card_listing::add(const card_dir_entry& e) {
    switch (e.attribute) {
    case 0x08:
        append({"", e.folder, {}});
        break;
    case 0x10: {
        std::string path = e.folder;
        if (!qvmbcs::ends_with(path, '\\')) path += '\\';
        path += e.name;
        append({e.name, std::move(path), {}});
        break;
    }
    case 0x20: {
        std::size_t dot = e.name.rfind('.');
        if (dot == std::string::npos) return;
        std::string_view ext = std::string_view(e.name).substr(dot + 1);
        if (ext != "DAT" && ext != "dat") return;
        // The first folder listed with that path takes the file; none: it is left out.
        auto it = first_by_path.find(e.folder);
        if (it == first_by_path.end()) return;
        SDataFileInfo info{};
        qvwire::copy_text(info.name, e.name);
        qvwire::copy_text(info.date, fat_date_text(e.fat_date, e.fat_time));
        info.size = e.size;
        list[it->second].files.push_back(info);
        break;
    }
    default:
        break;
    }
}

// ---- Names ----

std::optional<split_file_name> split_card_name(std::string_view name) {
    // The base keeps its folder: "C:\REC\R1.DAT" gives base "C:\REC\R1" and folder "C:\REC\", so a
    // caller can append another extension to the base or another name to the folder.
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < 1) return std::nullopt;
    split_file_name s;
    s.base = name.substr(0, dot);
    std::size_t sep = qvmbcs::find_last(name, '\\');
    if (sep != std::string_view::npos) s.folder = name.substr(0, sep + 1);
    return s;
}

std::string pc_path_form(std::string_view path) {
    if (path.find('/') != std::string_view::npos) return std::string(path);
    return qvmbcs::replace_all(path, '\\', '/');
}

std::optional<split_file_name> split_pc_path(std::string_view given) {
    const std::string path = pc_path_form(given);
    std::size_t dot = path.rfind('.');
    std::size_t sep = path.rfind('/');
    // At least one character must stand between the last separator and the dot: in "/d/a.hdr" they
    // are at 2 and 4, which passes, while "/d/.hdr" has 2 and 3 and is refused.
    if (dot == std::string::npos || dot < 1 || sep == std::string::npos || dot < sep + 2) return std::nullopt;
    split_file_name s;
    s.base = path.substr(0, dot);
    s.folder = path.substr(0, sep + 1);
    return s;
}

// KbtCopy appends such a name to the PC folder, so without separators and ".." the file lands in
// that folder itself.
bool is_bare_file_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
    }
    // A backslash that is the second byte of a double-byte character belongs to the name.
    if (qvmbcs::find_last(name, '\\') != std::string_view::npos) return false;
    if (name.find_first_of("/:") != std::string_view::npos) return false;
    return name.find("..") == std::string_view::npos;
}

header_sound_files sound_files_in_header(std::string_view text) {
    header_sound_files out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Any line whose third field names a ".wav" file, in any case, names a sound file.
        std::vector<std::string> f = qvwire::split(line, ',');
        std::string_view name = qvwire::field_at(f, 2);
        if (!qvwire::iends_with(name, ".wav")) continue;
        // One refused name ends the scan; the names found before it remain in the result, so a
        // caller must look at refused first.
        if (!is_bare_file_name(name)) {
            out.refused = name;
            return out;
        }
        out.names.emplace_back(name);
    }
    return out;
}

std::optional<header_sound_files> read_copied_header(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The header comes from the recorder: scan it line by line, keeping at most the start of
    // each line, so that its size never decides how much memory is used.
    header_sound_files out;
    std::string line;
    auto scan = [&] {
        header_sound_files one = sound_files_in_header(line);
        line.clear();
        out.names.insert(out.names.end(), one.names.begin(), one.names.end());
        if (!one.refused.empty()) out.refused = one.refused;
        return out.refused.empty();
    };
    char buf[65536];
    // A short last read sets the stream's fail state but still counts its bytes, so they are
    // handled before the loop ends.
    while (in) {
        in.read(buf, sizeof buf);
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                if (!scan()) return out;
            } else if (line.size() < kMaxHeaderLine) {
                line.push_back(buf[i]);
            }
        }
    }
    // The last line may lack a newline; an empty one names nothing.
    scan();
    return out;
}

// ---- Download ----

namespace {

// A file written under a temporary name beside its target and renamed over the target on
// commit; removed when not committed.
class temporary_file {
public:
    // The calls go open, write, close, commit. path is non-empty while a temporary file exists on
    // disk, and that alone decides whether discard removes one.
    explicit temporary_file(std::string target_path) : target(std::move(target_path)) {}
    ~temporary_file() { discard(); }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    bool open() {
        static std::atomic<unsigned> serial{0};
        for (int attempt = 0; attempt < 16; ++attempt) {
            // The process id and the shared counter keep parallel downloads apart; O_EXCL makes
            // open fail on an existing name instead of overwriting it, and only that failure is
            // worth another number.
            path = target + "." + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".part";
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) return true;
            if (errno != EEXIST) break;
        }
        path.clear();
        return false;
    }

    bool write(const char* data, std::size_t n) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a
        // signal before any byte was written is simply retried.
        while (n > 0) {
            ssize_t w = ::write(fd, data, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    // The descriptor is forgotten even when close fails, so it is never closed twice. A later call
    // then returns true, which is why the caller must keep the first result.
    bool close() {
        if (fd < 0) return true;
        int rc = ::close(fd);
        fd = -1;
        return rc == 0;
    }

    // Closing comes first so that a late write error stops the rename. Clearing path afterwards
    // keeps the destructor from unlinking a name that is no longer this object's.
    bool commit() {
        if (!close()) return false;
        if (::rename(path.c_str(), target.c_str()) != 0) return false;
        path.clear();
        return true;
    }

    void discard() {
        close();
        if (!path.empty()) ::unlink(path.c_str());
        path.clear();
    }

private:
    std::string target;
    std::string path;
    int fd = -1;
};

struct transfer_outcome {
    bool received = false;  // the whole transfer up to its 0 block came in
    bool stored = true;     // every piece went into the file
};

// Lowest byte first: 34 12 00 00 gives 0x1234. The casts come before the shifts because a byte is
// promoted to int, where a shift by 24 could reach the sign bit.
uint32_t little_endian32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// Sends the request and reads the blocks up to the 0 block into the file. After a local
// write failure the remaining blocks are still read (and dropped), so the closing reply can
// be read in step.
transfer_outcome request_binary_data(tcpip& sock, const std::string& request, temporary_file& file) {
    transfer_outcome out;
    std::vector<char> buf(kDownloadChunk);
    sock.put_string(request);
    for (;;) {
        unsigned char len_bytes[4];
        if (!sock.get_data(reinterpret_cast<char*>(len_bytes), 4)) {
            devlink::trace("get data length failed.\n");
            break;
        }
        uint32_t len = little_endian32(len_bytes);
        devlink::trace("send data size:%X.\n", len);
        if (len == 0) {
            devlink::trace("terminate data send.\n");
            out.received = true;
            break;
        }
        bool ok = true;
        // A length is not limited by the buffer: 0x20000 bytes come in as two pieces of 65536.
        while (len > 0) {
            int n = static_cast<int>(std::min<uint32_t>(len, static_cast<uint32_t>(buf.size())));
            if (!sock.get_data(buf.data(), n)) {
                devlink::trace("get data failed.\n");
                ok = false;
                break;
            }
            if (out.stored && !file.write(buf.data(), static_cast<std::size_t>(n))) {
                devlink::trace("write data failed.\n");
                out.stored = false;
            }
            len -= static_cast<uint32_t>(n);
        }
        if (!ok) break;
    }
    if (!out.received || !out.stored) devlink::trace("request_binary_data() [%s] failed.\n", request.c_str());
    return out;
}

}  // namespace

std::string save_request_binary_data(qv580ctrl& link, const std::string& card_name, const std::string& pc_path) {
    const std::string request = "REQ " + card_name;
    if (request.size() > qv580ctrl::max_command_length) {
        devlink::trace("request_binary_data() [%s] failed.\n", request.c_str());
        return {};
    }
    return link.with_command_lock([&](clientsock* sock) -> std::string {
        if (sock == nullptr) return {};
        temporary_file file(pc_path);
        if (!file.open()) {
            devlink::trace("open file [%s] failed.\n", pc_path.c_str());
            return {};
        }
        transfer_outcome t = request_binary_data(*sock, request, file);
        bool closed = file.close();
        // The closing reply follows the 0 block and has to be taken off the socket even when the
        // local file failed, or the next command would read it as its own answer.
        std::string reply = sock->get_string();
        if (reply.size() >= 1023) sock->skip_to_nul();
        devlink::trace("save_request_binary_data() [%s] [%s]\n", card_name.c_str(), reply.c_str());
        // Checked before the reply: the recorder may answer "OK" although the local file is
        // incomplete. On every return without a commit the temporary file is removed by its
        // destructor.
        if (!t.received || !t.stored || !closed) return {};
        if (reply != "OK") return reply;
        if (!file.commit()) {
            devlink::trace("rename to [%s] failed.\n", pc_path.c_str());
            return {};
        }
        return reply;
    });
}

// ---- Exports ----

extern "C" {

int KbtCardExist(QvHandle handle) {
    devlink::trace("KbtCardExist()\n");
    auto link = link_of(handle);
    if (!link) return 0;
    std::string reply = exchange(*link, "GCF");
    if (reply.empty()) return 0;
    uint64_t v = qvwire::to_hex(reply);
    // Clamped so that a value with the top bit set, such as 80000000, doesn't turn negative in the
    // int.
    return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(v);
}

// Asks for the card first, then its size, then its entries by rising index until "OK". dir_count
// and dirs are filled in only once the listing has ended properly, so they must not be used after
// a return of 0.
int KbtGetDataStatus(QvHandle handle, SDataInfo* info) {
    devlink::trace("KbtGetDataStatus()\n");
    auto link = link_of(handle);
    if (!link || info == nullptr) return 0;
    std::string reply = exchange(*link, "GCF");
    if (reply.empty() || qvwire::to_hex(reply) == 0) return 0;

    reply = exchange(*link, "GSS");
    std::vector<std::string> f = qvwire::split(reply, ',');
    if (reply.empty() || f.size() != 3) return 0;
    for (const std::string& s : f)
        if (!qvwire::is_hex_number(s)) return 0;
    uint64_t high = qvwire::to_hex(f[0]) & 0xFFFFFFFFu;
    uint64_t low = qvwire::to_hex(f[1]) & 0xFFFFFFFFu;
    info->valid = 1;
    info->card_value = static_cast<uint32_t>(qvwire::to_hex(f[2]));
    // The two 32-bit halves form a byte count, shifted to KiB: high 1 and low 0 are 4294967296
    // bytes, giving 4194304.
    info->card_size_kb = static_cast<int32_t>(static_cast<uint32_t>((((high << 32) + low) >> 10) & 0xFFFFFFFFu));

    card_listing listing;
    link->unlisted_card_entries.clear();
    for (int index = 0;; ++index) {
        if (index >= kMaxCardEntries) {
            devlink::trace("KbtGetDataStatus() more than %d entries.\n", kMaxCardEntries);
            return 0;
        }
        const std::string command = "GFI " + qvwire::hex(static_cast<uint32_t>(index));
        bool cut = false;
        reply = link->command_base_qv580(command, cut);
        if (cut) {
            // An answer longer than a reply can be: the entry is named as far as it came and
            // the listing goes on with the next one.
            const std::string entry = unlisted_card_entry_text(reply);
            devlink::trace("KbtGetDataStatus() entry %d not listed: answer longer than 1023 bytes [%s]\n", index,
                           entry.c_str());
            link->unlisted_card_entries.push_back(entry);
            continue;
        }
        if (reply == "OK") break;
        std::optional<card_dir_entry> e = parse_card_entry(reply);
        if (!e) return 0;
        listing.add(*e);
    }

    const auto& folders = listing.folders();
    SDataDirInfo* dirs = link->arrays.new_dirs(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        qvwire::copy_text(dirs[i].full_path, folders[i].full_path);
        qvwire::copy_text(dirs[i].rel_path, relative_card_path(folders[i].full_path));
        dirs[i].file_count = static_cast<uint32_t>(folders[i].files.size());
        dirs[i].files = link->arrays.new_files(folders[i].files.size());
        for (std::size_t k = 0; k < folders[i].files.size(); ++k) dirs[i].files[k] = folders[i].files[k];
    }
    info->dir_count = static_cast<uint32_t>(folders.size());
    info->dirs = dirs;
    return 1;
}

// A caller can count index up from 0 until the result is 0. Longer text is cut to size - 1 bytes
// to leave room for the NUL, so a size of 1 gives empty text.
int KbtGetUnlistedCardEntry(QvHandle handle, int index, char* out, int size) {
    devlink::trace("KbtGetUnlistedCardEntry()\n");
    auto link = link_of(handle);
    if (!link || out == nullptr || size <= 0 || index < 0) return 0;
    if (static_cast<std::size_t>(index) >= link->unlisted_card_entries.size()) return 0;
    const std::string& text = link->unlisted_card_entries[static_cast<std::size_t>(index)];
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return 1;
}

// Both extensions given are replaced: "/d/T1.dat" and "C:\REC\R1.dat" fetch R1.hdr into T1.hdr,
// then R1.dat into T1.dat. Files already stored stay in place when a later step fails.
int KbtCopy(QvHandle handle, const char* pc_file, const char* card_file) {
    devlink::trace("KbtCopy()\n");
    auto link = link_of(handle);
    if (!link || pc_file == nullptr || card_file == nullptr) return 0;
    std::optional<split_file_name> pc = split_pc_path(pc_file);
    std::optional<split_file_name> card = split_card_name(card_file);
    if (!pc || !card) return 0;

    const std::string hdr = pc->base + ".hdr";
    if (save_request_binary_data(*link, "CFF," + card->base + ".hdr", hdr) != "OK") return 0;
    if (save_request_binary_data(*link, "CFF," + card->base + ".dat", pc->base + ".dat") != "OK") return 0;

    std::optional<header_sound_files> sounds = read_copied_header(hdr);
    if (!sounds) return 0;
    // Tested before the first sound file is fetched, so one refused name stops them all.
    if (!sounds->refused.empty()) {
        devlink::trace("KbtCopy() sound file [%s] refused.\n", sounds->refused.c_str());
        return 0;
    }
    for (const std::string& n : sounds->names) {
        if (save_request_binary_data(*link, "CFF," + card->folder + n, pc->folder + n) != "OK") return 0;
    }
    return 1;
}

// Works on the pair, whatever extension card_file has; the ".dat" is not touched unless deleting
// the ".hdr" was answered with "OK".
int KbtDelete(QvHandle handle, const char* card_file) {
    devlink::trace("KbtDelete()\n");
    auto link = link_of(handle);
    if (!link || card_file == nullptr) return 0;
    std::optional<split_file_name> card = split_card_name(card_file);
    if (!card) return 0;
    if (exchange(*link, "DUD " + card->base + ".hdr") != "OK") return 0;
    return exchange(*link, "DUD " + card->base + ".dat") == "OK" ? 1 : 0;
}

int KbtMove(QvHandle handle, const char* pc_file, const char* card_file) {
    devlink::trace("KbtMove()\n");
    if (!link_of(handle) || pc_file == nullptr || card_file == nullptr) return 0;
    if (!KbtCopy(handle, pc_file, card_file)) {
        devlink::trace("KbtCopy() [%s] [%s] failed.\n", pc_file, card_file);
        return 0;
    }
    // Reached only when the whole copy succeeded, so the recording is not deleted before its PC
    // copy exists. If deleting fails, the copies remain and 0 is returned.
    if (!KbtDelete(handle, card_file)) {
        devlink::trace("KbtDelete() [%s] failed.\n", card_file);
        return 0;
    }
    return 1;
}

int KbtFormat(QvHandle handle) {
    devlink::trace("KbtFormat()\n");
    auto link = link_of(handle);
    if (!link) return 0;
    return exchange(*link, "DUF") == "OK" ? 1 : 0;
}

}  // extern "C"
