// The memory card: folder tree, "GCF"/"GSS"/"GFI"/"REQ"/"DUD"/"DUF", and recording to the card.
#include "sim/SimCardStore.h"

#include "sim/SimClock.h"
#include "sim/SimCommandRegistry.h"
#include "sim/SimExtUtil.h"
#include "sim/SimRecorder.h"
#include "sim/SimState.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qvsim {

// ---------------------------------------------------------------- times

SimCardTime SimCardTime::FromTm(const std::tm& t) {
    // std::tm counts years from 1900 and months from 0, so both are shifted here to calendar
    // values; addRecording makes the opposite shift when it fills a tm again.
    SimCardTime c;
    c.year = t.tm_year + 1900;
    c.month = t.tm_mon + 1;
    c.day = t.tm_mday;
    c.hour = t.tm_hour;
    c.minute = t.tm_min;
    c.second = t.tm_sec;
    return c;
}

SimCardTime SimCardTime::Now() {
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    // localtime_r fills the caller's own struct, where localtime would share one static buffer
    // between threads.
    localtime_r(&now, &lt);
    return FromTm(lt);
}

// Packs the date as FAT does: years since 1980 in the top 7 bits, then 4 bits of month and 5 of
// day. 17 May 2024 gives (44 << 9) | (5 << 5) | 17 = 0x58B1. Years before 1980 are stored as 1980
// and years after 2107 as 2107, so the year cannot spill out of its field.
uint16_t SimCardTime::fatDate() const {
    int y = std::clamp(year - 1980, 0, 127);
    return static_cast<uint16_t>((y << 9) | ((month & 15) << 5) | (day & 31));
}

// FAT keeps seconds in 5 bits, in steps of two, so an odd second is rounded down: 13:45:31 packs
// as 13, 45 and 15, giving 0x6DAF.
uint16_t SimCardTime::fatTime() const {
    return static_cast<uint16_t>(((hour & 31) << 11) | ((minute & 63) << 5) | ((second / 2) & 31));
}

// ---------------------------------------------------------------- contents

namespace {

// Holds the whole file in memory. The bytes are not changed after construction, so several readers
// can use one object without a lock.
class BytesContent : public SimCardContent {
public:
    explicit BytesContent(std::string b) : m_bytes(std::move(b)) {}
    uint64_t size() const override { return m_bytes.size(); }
    size_t read(uint64_t off, char* buf, size_t n) const override {
        // Past the end a read yields 0, which callers such as readFile take as the end. The test
        // also keeps the subtraction on the next line from wrapping below zero.
        if (off >= m_bytes.size()) return 0;
        size_t k = std::min<uint64_t>(n, m_bytes.size() - off);
        std::memcpy(buf, m_bytes.data() + off, k);
        return k;
    }

private:
    std::string m_bytes;
};

// A file of any size that costs no memory: its bytes are computed from the offset as little-endian
// 16-bit words counting 0, 1, 2 and on, wrapping after 65535. The same offset gives the same byte
// however a transfer is cut up, so a reader can check what it received.
class PatternContent : public SimCardContent {
public:
    explicit PatternContent(uint64_t size) : m_size(size) {}
    uint64_t size() const override { return m_size; }
    size_t read(uint64_t off, char* buf, size_t n) const override {
        if (off >= m_size) return 0;
        size_t k = std::min<uint64_t>(n, m_size - off);
        size_t i = 0;
        // The word number is the offset halved, cut to 16 bits. Reading 4 bytes at offset 3 starts
        // in word 1: its high byte 00, then word 2 as 02 00, then 03, the low byte of word 3.
        uint16_t word = static_cast<uint16_t>(off / 2);
        if (off & 1) {  // high half of a word first
            buf[i++] = static_cast<char>(word >> 8);
            ++word;
        }
        for (; i + 1 < k; i += 2, ++word) {
            buf[i] = static_cast<char>(word & 0xFF);
            buf[i + 1] = static_cast<char>(word >> 8);
        }
        // One byte is left when the remaining count is odd; it is the low half of the next word.
        if (i < k) buf[i] = static_cast<char>(word & 0xFF);
        return k;
    }

private:
    uint64_t m_size;
};

// A host file read with pread; the descriptor is owned. Also used for a recording's ".dat",
// which grows while the recording runs.
class FdContent : public SimCardContent {
public:
    explicit FdContent(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    // The descriptor closes with the last shared_ptr to this object, so a file removed from the
    // card stays readable for a transfer that still holds it.
    ~FdContent() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    uint64_t size() const override { return m_size.load(std::memory_order_acquire); }
    size_t read(uint64_t off, char* buf, size_t n) const override {
        // The size is loaded once, so the limit stays fixed during this read even if append grows
        // the file meanwhile.
        uint64_t sz = size();
        if (off >= sz) return 0;
        size_t k = std::min<uint64_t>(n, sz - off);
        size_t done = 0;
        while (done < k) {
            ssize_t r = ::pread(m_fd, buf + done, k - done, static_cast<off_t>(off + done));
            // A signal may interrupt pread before it has read anything; that is retried. Other
            // errors, or a host file that has become shorter, end the loop, and the caller gets
            // the bytes read so far.
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
        return done;
    }
    // Writes at the current size and publishes the new size last. The size is read at the start
    // and stored at the end without a lock, so two appends must not overlap; reads may run
    // alongside.
    bool append(const uint8_t* data, size_t n) {
        uint64_t at = size();
        size_t done = 0;
        while (done < n) {
            ssize_t w = ::pwrite(m_fd, data + done, n - done, static_cast<off_t>(at + done));
            if (w < 0 && errno == EINTR) continue;
            // After a failure the size is unchanged, so bytes already written stay invisible to
            // readers and the next append writes over them.
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
        // The release store pairs with the acquire load in size(): a reader that sees the new size
        // also sees the bytes beneath it.
        m_size.store(at + n, std::memory_order_release);
        return true;
    }

private:
    int m_fd;
    std::atomic<uint64_t> m_size;
};

// Makes an empty backing file without a name on the host. Returns null if the file cannot be
// created, which the recording sink must handle.
std::shared_ptr<FdContent> MakeTempContent() {
    char tmpl[] = "/tmp/qv580sim-cardXXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) return nullptr;
    ::unlink(tmpl);  // removed with its last descriptor
    return std::make_shared<FdContent>(fd, 0);
}

// Card names are Shift-JIS text: a first byte 0x81-0x9F or 0xE0-0xFC and the byte after it
// are one character, and that second byte may have the value of '\' without separating.
bool IsDoubleByteStart(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Splits at the '\' and '/' characters of a card path.
std::vector<std::string> SplitCardPath(std::string_view s) {
    // Starts with one empty part, so the result is not empty even for an empty path, and
    // parts.back() is valid from the first character on.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        // Both bytes are taken together, so the pair 0x83 0x5C stays inside its name although 0x5C
        // is a backslash. A lead byte at the very end has no partner and is handled as an ordinary
        // character.
        if (IsDoubleByteStart(static_cast<unsigned char>(ch)) && i + 1 < s.size()) {
            parts.back() += ch;
            parts.back() += s[++i];
        } else if (ch == '\\' || ch == '/') {
            parts.emplace_back();
        } else {
            parts.back() += ch;
        }
    }
    return parts;
}

// Path parts of a card path; nullopt for an unusable path ("..", empty parts, drive letters
// other than a leading "C:").
std::optional<std::vector<std::string>> PathParts(std::string_view p) {
    std::string s(p);
    if (s.size() >= 2 && (s[0] == 'C' || s[0] == 'c') && s[1] == ':') s.erase(0, 2);
    std::vector<std::string> all = SplitCardPath(s);
    // Separators at either end do not count.
    size_t first = 0, last = all.size();
    while (first < last && all[first].empty()) ++first;
    while (last > first && all[last - 1].empty()) --last;
    std::vector<std::string> parts;
    // A path of nothing but separators, or a bare "C:", names the root and gives an empty list
    // rather than nullopt. Callers that need a named entry therefore test for both.
    if (first == last) return parts;
    for (size_t i = first; i < last; ++i) {
        const std::string& part = all[i];
        // What is empty here lies between two separators, as in "A\\B" written with a doubled
        // separator, because the outer ones were trimmed above.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        for (unsigned char ch : part)
            if (ch < 0x20 || ch == ':' || ch == '*' || ch == '?' || ch == '"' || ch == '<' || ch == '>' ||
                ch == '|')
                return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

// ---------------------------------------------------------------- tree

struct SimCardStore::Node {
    // The name keeps the spelling it was created with, while lookups ignore case.
    std::string name;
    bool folder = false;
    SimCardTime time;
    // Set for files and null for folders. It is shared, so a reader can go on using it after the
    // node is erased.
    std::shared_ptr<const SimCardContent> content;
    // Kept in order of insertion, which is also the listing order. Each child is held through a
    // pointer, so a Node* stays valid when this vector grows.
    std::vector<std::unique_ptr<Node>> children;

    Node* child(std::string_view n) const {
        for (auto& c : children)
            if (ext::EqualsNoCase(c->name, n)) return c.get();
        return nullptr;
    }
};

// The state behind SimCardStore. Its methods take no lock themselves: the store's methods must
// hold m_mutex around every use.
struct SimCardStore::Impl {
    Node root;
    // Goes up when the tree or the options change, which tells listingEntry that its snapshot is
    // out of date.
    uint64_t generation = 0;
    std::vector<SimCardEntry> snapshot;  // listing handed out by "GFI"
    // Starts at a value the counter does not have at the outset, so the first listingEntry call
    // builds a snapshot even on an untouched card.
    uint64_t snapshotGeneration = ~0ull;
    std::vector<std::string> recordings;
    size_t pieceTurn = 0;

    // Walks the first upto parts from the root and returns the folder reached, or null. With
    // create set, missing folders are added with time t. A file in the way can be met only among
    // entries that already existed, since a new folder has no children, so a failed call leaves
    // nothing half made.
    Node* folderFor(const std::vector<std::string>& parts, size_t upto, bool create, SimCardTime t) {
        Node* n = &root;
        for (size_t i = 0; i < upto; ++i) {
            Node* c = n->child(parts[i]);
            if (!c) {
                if (!create) return nullptr;
                auto nn = std::make_unique<Node>();
                nn->name = parts[i];
                nn->folder = true;
                nn->time = t;
                c = nn.get();
                n->children.push_back(std::move(nn));
            } else if (!c->folder) {
                return nullptr;
            }
            n = c;
        }
        return n;
    }

    // Resolves the parent as a folder and then looks up the last part, which may be a file or a
    // folder. An empty path is the root.
    Node* find(const std::vector<std::string>& parts) {
        if (parts.empty()) return &root;
        Node* f = folderFor(parts, parts.size() - 1, false, {});
        return f ? f->child(parts.back()) : nullptr;
    }

    // Adds or replaces a file, creating the folders above it. A replaced file keeps its place in
    // the listing and its first spelling; only content and time change. A folder of the same name
    // is left alone and the call fails.
    bool put(const std::string& path, std::shared_ptr<const SimCardContent> c, SimCardTime t) {
        auto parts = PathParts(path);
        if (!parts || parts->empty()) return false;
        Node* f = folderFor(*parts, parts->size() - 1, true, t);
        if (!f) return false;
        Node* existing = f->child(parts->back());
        if (existing && existing->folder) return false;
        if (!existing) {
            auto nn = std::make_unique<Node>();
            nn->name = parts->back();
            existing = nn.get();
            f->children.push_back(std::move(nn));
        }
        existing->content = std::move(c);
        existing->time = t;
        ++generation;
        return true;
    }

    // Gives "C:\" for the root and "C:\A\B" for two parts, so the root is the one result that ends
    // in a separator.
    static std::string FullPath(const std::vector<std::string>& parts) {
        std::string s = "C:\\";
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i) s += "\\";
            s += parts[i];
        }
        return s;
    }

    // Walks the tree depth first, with parts as the path to the current folder, pushed and popped
    // around each descent. The flag moves a folder's entry behind its own contents, not behind its
    // siblings: folder A holding f, then file g, lists as A, A\f, g without it and as A\f, A, g
    // with it.
    void listInto(const Node& n, std::vector<std::string>& parts, bool filesFirst,
                  std::vector<SimCardEntry>& out) const {
        for (auto& c : n.children) {
            SimCardEntry e;
            e.folder = c->folder;
            e.parent = FullPath(parts);
            e.name = c->name;
            e.time = c->time;
            // The size is taken at this moment, so a recording still being written shows the
            // length it had when the list was made.
            e.size = c->content ? c->content->size() : 0;
            // Unlike parent, path carries no drive: "A\f" as against "C:\A".
            e.path = ext::Join(parts, "\\");
            if (!e.path.empty()) e.path += "\\";
            e.path += c->name;
            if (c->folder) {
                parts.push_back(c->name);
                if (!filesFirst) out.push_back(e);
                listInto(*c, parts, filesFirst, out);
                if (filesFirst) out.push_back(e);
                parts.pop_back();
            } else {
                out.push_back(e);
            }
        }
    }

    std::vector<SimCardEntry> listAll(bool filesFirst) const {
        std::vector<SimCardEntry> out;
        std::vector<std::string> parts;
        listInto(root, parts, filesFirst, out);
        return out;
    }
};

SimCardStore::SimCardStore() : m_impl(std::make_unique<Impl>()) {}
SimCardStore::~SimCardStore() = default;

SimCardOptions SimCardStore::options() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_options;
}

void SimCardStore::setOptions(const SimCardOptions& o) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_options = o;
    // Options decide the listing order, so a change to them must make the snapshot stale as well.
    ++m_impl->generation;
}

void SimCardStore::updateOptions(const std::function<void(SimCardOptions&)>& change) {
    std::lock_guard<std::mutex> lk(m_mutex);
    // The callback runs while m_mutex is held, so it must not call back into the store; the mutex
    // is not recursive and the call would deadlock.
    change(m_options);
    ++m_impl->generation;
}

bool SimCardStore::addFolder(const std::string& path, std::optional<SimCardTime> t) {
    auto parts = PathParts(path);
    if (!parts || parts->empty()) return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    // A folder that already exists counts as success and keeps its old time.
    if (!m_impl->folderFor(*parts, parts->size(), true, t ? *t : SimCardTime::Now())) return false;
    ++m_impl->generation;
    return true;
}

bool SimCardStore::addFile(const std::string& path, std::string bytes, std::optional<SimCardTime> t) {
    return addContent(path, std::make_shared<BytesContent>(std::move(bytes)), t);
}

// The size is measured once and stays fixed, so bytes added to the host file later do not appear
// on the card. From here the FdContent owns the descriptor and closes it even if adding the path
// fails.
bool SimCardStore::addHostFile(const std::string& path, const std::filesystem::path& host,
                               std::optional<SimCardTime> t) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        ::close(fd);
        return false;
    }
    return addContent(path, std::make_shared<FdContent>(fd, static_cast<uint64_t>(end)), t);
}

bool SimCardStore::addPatternFile(const std::string& path, uint64_t size, std::optional<SimCardTime> t) {
    return addContent(path, std::make_shared<PatternContent>(size), t);
}

// Every file enters the tree through here, whatever its kind of content, and takes the current
// local time if none is given.
bool SimCardStore::addContent(const std::string& path, std::shared_ptr<const SimCardContent> c,
                              std::optional<SimCardTime> t) {
    if (!c) return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_impl->put(path, std::move(c), t ? *t : SimCardTime::Now());
}

// Builds a finished recording in one call: the .hdr text, a patterned .dat of matching size and
// the voice memo files. Each add locks for itself, so the lock must not be held here, and files
// added before a failing step remain on the card.
bool SimCardStore::addRecording(const SimCardRecordingSpec& spec) {
    if (spec.base.empty() || spec.channels < 1 || spec.channels > 100) return false;
    std::string prefix = spec.folder.empty() ? "" : spec.folder + "\\";
    std::vector<SimHeaderChannel> chans;
    uint64_t words = 0;
    for (int c = 0; c < spec.channels; ++c) {
        // Channels beyond the end of the types list fall back to type 0, so a short list is
        // allowed.
        const int fmt = static_cast<size_t>(c) < spec.types.size() ? spec.types[static_cast<size_t>(c)] : 0;
        if (fmt < 0 || fmt > 4) return false;
        chans.push_back({1, c, SimWordsOfType(fmt), fmt, "10V", "OFF"});
        // Two channels of type 0 and one of type 4 take 1 + 1 + 2 = 4 words a row; with 1000 rows
        // the .dat is then 1000 * 4 * 2 = 8000 bytes.
        words += static_cast<uint64_t>(SimWordsOfType(fmt));
    }
    std::vector<SimHeaderMark> marks;
    for (size_t i = 0; i < spec.voiceMemos.size(); ++i) {
        // The seconds wrap at 60 to keep the time text valid: memo 61 is stamped 10:00:01 while
        // its position goes on to 620.
        std::string sec = ext::Dec(static_cast<long long>(i % 60));
        if (sec.size() < 2) sec.insert(0, "0");
        marks.push_back({10 * (i + 1), "10:00:" + sec, spec.voiceMemos[i].first, "memo " + ext::Dec(static_cast<long long>(i))});
    }
    marks.insert(marks.end(), spec.extraMarks.begin(), spec.extraMarks.end());
    std::tm built{};
    built.tm_year = spec.time.year - 1900;
    built.tm_mon = spec.time.month - 1;
    built.tm_mday = spec.time.day;
    built.tm_hour = spec.time.hour;
    built.tm_min = spec.time.minute;
    built.tm_sec = spec.time.second;
    auto lines = SimBuildCardHeader(spec.base + ".hdr", spec.base + ".dat", spec.rateHz, chans, spec.rows, marks, built);
    std::string text;
    for (auto& l : lines) text += l + "\r\n";
    if (!addFile(prefix + spec.base + ".hdr", std::move(text), spec.time)) return false;
    if (!addPatternFile(prefix + spec.base + ".dat", spec.rows * words * 2, spec.time))
        return false;
    for (const auto& [name, bytes] : spec.voiceMemos)
        if (!addFile(prefix + name, bytes, spec.time)) return false;
    return true;
}

// Erases a file, or a folder with everything in it; the root is refused. Content that a reader
// still holds lives on until it is released.
bool SimCardStore::remove(const std::string& path) {
    auto parts = PathParts(path);
    if (!parts || parts->empty()) return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    Node* f = m_impl->folderFor(*parts, parts->size() - 1, false, {});
    if (!f) return false;
    auto it = std::find_if(f->children.begin(), f->children.end(),
                           [&](auto& c) { return ext::EqualsNoCase(c->name, parts->back()); });
    if (it == f->children.end()) return false;
    f->children.erase(it);
    ++m_impl->generation;
    return true;
}

// Drops the tree and the list of noted recordings but leaves the options as they are.
void SimCardStore::format() {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_impl->root.children.clear();
    m_impl->recordings.clear();
    ++m_impl->generation;
}

// The root counts as existing, so an empty path gives true.
bool SimCardStore::exists(const std::string& path) const {
    auto parts = PathParts(path);
    if (!parts) return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_impl->find(*parts) != nullptr;
}

// Returns a share of the content, not a view into the tree, so the caller can read it after the
// lock is gone and after the file is deleted. Folders and the root give null.
std::shared_ptr<const SimCardContent> SimCardStore::content(const std::string& path) const {
    auto parts = PathParts(path);
    if (!parts || parts->empty()) return nullptr;
    std::lock_guard<std::mutex> lk(m_mutex);
    Node* n = m_impl->find(*parts);
    return (n && !n->folder) ? n->content : nullptr;
}

std::optional<uint64_t> SimCardStore::fileSize(const std::string& path) const {
    auto c = content(path);
    if (!c) return std::nullopt;
    return c->size();
}

std::optional<std::string> SimCardStore::readFile(const std::string& path, uint64_t maxBytes) const {
    auto c = content(path);
    // The limit is checked before the buffer is allocated, so a huge pattern file is turned down
    // without using memory for it.
    if (!c || c->size() > maxBytes) return std::nullopt;
    std::string out(static_cast<size_t>(c->size()), '\0');
    size_t got = 0;
    while (got < out.size()) {
        size_t r = c->read(got, out.data() + got, out.size() - got);
        if (r == 0) break;
        got += r;
    }
    // If reading stopped early, the result is cut to the bytes received and holds no padding
    // zeros.
    out.resize(got);
    return out;
}

std::vector<SimCardEntry> SimCardStore::list() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_impl->listAll(m_options.filesBeforeFolders);
}

std::vector<std::string> SimCardStore::paths() const {
    std::vector<std::string> out;
    // list() takes the lock itself, so this method must not hold it.
    for (auto& e : list())
        if (!e.folder) out.push_back(e.path);
    return out;
}

// Serves one entry by index from a stored snapshot, so that a caller stepping through the indexes
// does not walk the tree for each one. A change to the tree or options between two calls rebuilds
// the snapshot, and an index may then name another entry. False means the index is past the end,
// and out is left untouched.
bool SimCardStore::listingEntry(uint64_t i, bool restart, SimCardEntry& out) {
    std::lock_guard<std::mutex> lk(m_mutex);
    if (restart || m_impl->snapshotGeneration != m_impl->generation) {
        m_impl->snapshot = m_impl->listAll(m_options.filesBeforeFolders);
        m_impl->snapshotGeneration = m_impl->generation;
    }
    if (i >= m_impl->snapshot.size()) return false;
    out = m_impl->snapshot[i];
    return true;
}

void SimCardStore::noteRecording(const std::string& hdrPath) {
    std::lock_guard<std::mutex> lk(m_mutex);
    // The generation stays as it is, because this list is separate from the tree and does not
    // affect the listing.
    m_impl->recordings.push_back(hdrPath);
}

std::vector<std::string> SimCardStore::recordings() const {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_impl->recordings;
}

// ---------------------------------------------------------------- recording header

int SimWordsOfType(int fmt) { return fmt >= 2 && fmt <= 4 ? 2 : 1; }

std::string SimMakeWave(size_t samples) {
    // Appends the low bytes of v, lowest first, as the RIFF format requires.
    auto le = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The cap leaves room for the 36 added below, so neither length field can overflow 32 bits.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(samples, 0x7FFFFF00u));
    std::string w = "RIFF";
    // The RIFF length counts what follows it: 4 bytes of "WAVE", 24 of format chunk and 8 of data
    // chunk header make 36, plus the samples. For 11025 samples it is 11061.
    le(w, 36 + n, 4);
    w += "WAVEfmt ";
    le(w, 16, 4);
    le(w, 1, 2);      // PCM
    le(w, 1, 2);      // mono
    le(w, 11025, 4);  // samples per second
    le(w, 11025, 4);  // bytes per second
    le(w, 1, 2);      // block align
    le(w, 8, 2);      // bits per sample
    w += "data";
    le(w, n, 4);
    w.reserve(w.size() + n);
    // A 440 Hz triangle around the 8-bit midpoint.
    for (uint32_t i = 0; i < n; ++i) {
        // One period is split into 64 steps, rising over the first 32 and falling over the rest.
        // The sample is 96 + 2 * v with v from 0 to 32, so it swings between 96 and 160.
        const uint32_t phase = (i * 440u * 64u / 11025u) % 64u;
        const int v = phase < 32 ? static_cast<int>(phase) : static_cast<int>(64 - phase);
        w.push_back(static_cast<char>(128 - 32 + 2 * v));
    }
    return w;
}

namespace {
// The range text after its leading run of digits and points ("10V" -> "V").
std::string RangeUnit(const std::string& range) {
    size_t i = 0;
    while (i < range.size() && ((range[i] >= '0' && range[i] <= '9') || range[i] == '.')) ++i;
    return range.substr(i);
}
}  // namespace

// Produces the header as lines without line ends; the callers add "\r\n". The comma-separated
// lists must keep the same number of columns, one for each 16-bit word of a row, so that a reader
// can match them by position.
std::vector<std::string> SimBuildCardHeader(const std::string& hdrName, const std::string& datName,
                                            double rateHz, const std::vector<SimHeaderChannel>& chans,
                                            uint64_t rows, const std::vector<SimHeaderMark>& marks,
                                            const std::tm& built) {
    std::vector<std::string> L;
    std::string dataset = hdrName;
    // Dots become underscores: "RUN.hdr" is named as "RUN_hdr" in the dataset line.
    std::replace(dataset.begin(), dataset.end(), '.', '_');
    L.push_back("DATASET " + dataset);
    L.push_back("VERSION 1");
    char buf[64];
    std::strftime(buf, sizeof buf, "%m-%d-%Y", &built);
    L.push_back(std::string("DATE ") + buf);
    std::strftime(buf, sizeof buf, "%H:%M:%S", &built);
    L.push_back(std::string("TIME ") + buf);
    // Rates below 1 Hz are given as the time between samples, since rounding to whole hertz would
    // lose them: 0.5 Hz becomes an interval of 2 seconds. A rate of zero or less is written as 0,
    // avoiding the division.
    if (rateHz >= 1.0)
        L.push_back("RATE " + ext::FixedW(rateHz, 5, 0));
    else
        L.push_back("INTERVAL " + ext::FixedW(rateHz > 0 ? 1.0 / rateHz : 0.0, 5, 3));
    L.push_back("COMMENT1 ");
    L.push_back("COMMENT2 ");
    L.push_back("COMMENT3 ,,");

    std::string series, slope, yoff, units;
    int words = 0;
    for (size_t i = 0; i < chans.size(); ++i) {
        const auto& ch = chans[i];
        // The number joins the digits of slot and channel rather than adding them: slot 1 channel
        // 0 gives 10, slot 1 channel 12 gives 112. The second loop below must build it the same
        // way, or the CH lines would not match SERIES.
        int n = std::stoi(ext::Dec(ch.slotPosition) + ext::Dec(ch.channel));
        // The number is read from the front of the range text, so "10V" gives 10 and a slope of
        // 0.0004; text without a leading number counts as 0.
        double range = ext::LeadingNumber(ext::TrimLeft(ch.range)).value_or(0.0);
        std::string unit = RangeUnit(ch.range);
        if (i) {
            series += ",";
            slope += ",";
            yoff += ",";
            units += ",";
        }
        series += "CH_" + ext::Dec(n);
        slope += ext::Sci(range * 0.00004);
        yoff += ext::Sci(0.0);
        // An empty unit is written as a space so that its column still holds something.
        units += unit.empty() ? " " : unit;
        words += 1;
        // A two-word channel takes a second column with slope 1, offset 0 and a blank unit.
        // Channels 0 and 1 in slot 1, the second with two words, give "CH_10,CH_11,CH_11(2)" and
        // NUM_SERIES 3.
        if (ch.words == 2) {
            series += ",CH_" + ext::Dec(n) + "(2)";
            slope += ",1";
            yoff += ",0";
            units += ", ";
            words += 1;
        }
    }
    L.push_back("SERIES " + series);
    L.push_back("SLOPE " + slope);
    L.push_back("Y_OFFSET " + yoff);
    L.push_back("VERT_UNITS " + units);
    L.push_back("NUM_SERIES " + ext::Dec(words));
    L.push_back("HORZ_UNITS Sec");
    L.push_back("STORAGE_MODE INTERLACED");
    L.push_back("FILE_TYPE INTEGER");
    L.push_back("X_OFFSET 0");
    L.push_back("NUM_SAMPS " + ext::Dec(static_cast<long long>(rows)));
    L.push_back("FILENAME " + datName);
    for (const auto& m : marks)
        L.push_back("MARK " + ext::Dec(static_cast<long long>(m.position)) + "," + m.time + "," + m.file + "," +
                    m.memo);
    L.push_back("DATA");
    L.push_back("DEVICE QV580");
    L.push_back("END " + ext::Dec(static_cast<long long>(rows)));
    for (const auto& ch : chans) {
        int n = std::stoi(ext::Dec(ch.slotPosition) + ext::Dec(ch.channel));
        double range = ext::LeadingNumber(ext::TrimLeft(ch.range)).value_or(0.0);
        // The name counts channels from 1, whereas n uses the channel from 0: slot 1 channel 0 is
        // CH10 with the name 1-1.
        std::string name = ext::Dec(ch.slotPosition) + "-" + ext::Dec(ch.channel + 1);
        L.push_back("CH" + ext::Dec(n) + " RANGE=" + ch.range + ",FILTER=" + ch.filter + ",NAME=" + name +
                    ",MIN=" + ext::Fixed(-range, 3) + ",MAX=" + ext::Fixed(range, 3) +
                    ",FMT=" + ext::Dec(ch.dataType));
        if (ch.words == 2)
            L.push_back("CH" + ext::Dec(n) + "(2) RANGE=" + ch.range + ",FILTER=" + ch.filter + ",NAME=" + name);
    }
    return L;
}

// ---------------------------------------------------------------- recording to the card

namespace {

// Bare recording name: the file name part of a requested name, without its extension.
std::string BareName(std::string s) {
    // Cuts after the last separator or drive colon, so a requested path contributes its file name
    // alone and the folder comes from the options.
    size_t p = s.find_last_of("\\/:");
    if (p != std::string::npos) s.erase(0, p + 1);
    size_t dot = s.rfind('.');
    // Cuts at the last dot: "A.B.DAT" becomes "A.B". A dot in first place is kept, as cutting
    // there would leave nothing.
    if (dot != std::string::npos && dot > 0) s.erase(dot);
    std::string out;
    // Drops characters that PathParts would refuse, and also commas, which would split the fields
    // of a GFI reply carrying the name. The result may be empty, and begin then falls back to a
    // numbered name.
    for (unsigned char c : s)
        if (c >= 0x20 && c != ',' && c != '*' && c != '?' && c != '"' && c != '<' && c != '>' && c != '|')
            out += static_cast<char>(c);
    if (out == "." || out == "..") out.clear();
    return out;
}

std::string ClockText(const std::tm& t) {
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &t);
    return buf;
}

// Writes a live recording to the card: begin picks a name and adds the .dat, frames and mark
// collect data, and end writes the .hdr. The methods take the state mutex themselves, so it must
// not be held by the caller, and the other members have no lock, so calls must come one at a time.
// It keeps plain references and must not outlive the state or the store.
class CardRecordingSink : public SimRecordingSink {
public:
    CardRecordingSink(SimState& s, SimCardStore& store) : m_state(s), m_store(store) {}

    void begin(const SimRecordingInfo& info) override {
        std::string base;
        std::vector<SimHeaderChannel> chans;
        std::tm clock{};
        {
            // Clock, base name and slot settings are copied under one lock, so the channel details
            // belong together and later changes to the configuration do not reach this recording's
            // header.
            std::lock_guard<std::mutex> lk(m_state.mutex());
            clock = SimRecorderClockNow(m_state);
            base = BareName(info.requestedName);
            bool numbered = base.empty();
            if (numbered) base = BareName(m_state.acq.baseName);
            if (base.empty()) base = "QV580";
            m_numbered = numbered;
            for (const auto& c : info.channels) {
                SimHeaderChannel h;
                h.slotPosition = c.slotPosition;
                h.channel = c.channel;
                h.words = c.words();
                h.dataType = c.kind == SimWordKind::Int16 ? 0 : (c.kind == SimWordKind::Float32 ? 4 : 2);
                // Both indexes are checked before use; a channel without a matching slot keeps the
                // default range and filter.
                if (c.slotIndex >= 0 && c.slotIndex < static_cast<int>(m_state.config.slots.size())) {
                    const auto& slot = m_state.config.slots[c.slotIndex];
                    if (slot.cardType == 5 && c.kind == SimWordKind::Int32) h.dataType = 3;
                    if (c.channel >= 0 && c.channel < static_cast<int>(slot.channels.size())) {
                        h.range = slot.channels[c.channel].range;
                        h.filter = slot.channels[c.channel].filter;
                    }
                }
                chans.push_back(h);
            }
        }
        auto opts = m_store.options();
        std::string folder = opts.recordFolder;
        std::string prefix = folder.empty() ? "" : folder + "\\";
        // Never overwrite a recording: take the next free name.
        std::string name;
        // Numbered names start at 1 and are padded to four digits, so base "QV580" gives
        // "QV5800001". A requested name is tried as it is, then as "RUN_1", "RUN_2" and so on.
        for (int n = m_numbered ? 1 : 0; n < 100000; ++n) {
            if (m_numbered) {
                std::string num = ext::Dec(n);
                if (num.size() < 4) num.insert(0, 4 - num.size(), '0');
                name = base + num;
            } else {
                name = n == 0 ? base : base + "_" + ext::Dec(n);
            }
            // Both names are tested because the .hdr is written at the end: a recording in
            // progress, or one that was cut off, has a .dat alone.
            if (!m_store.exists(prefix + name + ".hdr") && !m_store.exists(prefix + name + ".dat")) break;
        }
        m_hdrPath = prefix + name + ".hdr";
        m_datPath = prefix + name + ".dat";
        m_hdrName = name + ".hdr";
        m_datName = name + ".dat";
        m_channels = std::move(chans);
        m_rateHz = SimRateHz(info.rateCode);
        m_rows = 0;
        m_marks.clear();
        m_dat = MakeTempContent();
        if (!folder.empty()) m_store.addFolder(folder, SimCardTime::FromTm(clock));
        // Sink and card share this one object, so appended frames are readable through the card at
        // once, without another change to the tree.
        if (m_dat) m_store.addContent(m_datPath, m_dat, SimCardTime::FromTm(clock));
    }

    void frames(const uint8_t* data, size_t bytes, uint64_t frameCount) override {
        if (!m_dat) return;
        // Rows are counted after the whole block is stored, so the row count in the header does
        // not include a block that failed.
        if (m_dat->append(data, bytes)) m_rows += frameCount;
    }

    void mark(uint64_t frame, double) override {
        std::tm clock{};
        {
            std::lock_guard<std::mutex> lk(m_state.mutex());
            clock = SimRecorderClockNow(m_state);
        }
        SimHeaderMark m;
        m.position = frame;
        m.time = ClockText(clock);
        m_marks.push_back(m);
    }

    // Writes the header now because row count and marks are known only at the end; its DATE and
    // TIME are therefore the moment of stopping. Without a data file nothing is written.
    void end() override {
        if (!m_dat) return;
        std::tm clock{};
        {
            std::lock_guard<std::mutex> lk(m_state.mutex());
            clock = SimRecorderClockNow(m_state);
        }
        auto lines = SimBuildCardHeader(m_hdrName, m_datName, m_rateHz, m_channels, m_rows, m_marks, clock);
        std::string text;
        for (auto& l : lines) text += l + "\r\n";
        m_store.addFile(m_hdrPath, std::move(text), SimCardTime::FromTm(clock));
        m_store.noteRecording(m_hdrPath);
        // Gives up the sink's share while the card keeps its own. A second end, or frames without
        // a new begin, then does nothing.
        m_dat.reset();
    }

private:
    SimState& m_state;
    SimCardStore& m_store;
    std::shared_ptr<FdContent> m_dat;
    std::string m_hdrPath, m_datPath, m_hdrName, m_datName;
    std::vector<SimHeaderChannel> m_channels;
    std::vector<SimHeaderMark> m_marks;
    double m_rateHz = 0;
    uint64_t m_rows = 0;
    bool m_numbered = true;
};

// Kept once for each SimState through family(), so separate simulators have separate cards.
struct CardHolder {
    std::shared_ptr<SimCardStore> store = std::make_shared<SimCardStore>();
    bool attached = false;
};

}  // namespace

// Returns the card of this state and, on the first call, tries to install the recording sink. The
// caller must hold the state mutex, as the command handlers are expected to.
SimCardStore& SimCardStoreOfLocked(SimState& s) {
    auto& h = s.family<CardHolder>();
    // A sink installed by someone else (a test's own) is left in place.
    if (!h.attached) {
        // Set even when another sink is found, so the check is made once and this sink does not
        // appear later if the other is taken away.
        h.attached = true;
        if (!s.recordingSink()) s.setRecordingSink(std::make_shared<CardRecordingSink>(s, *h.store));
    }
    return *h.store;
}

// For callers outside the lock. Calling it with the state mutex already held would deadlock.
SimCardStore& SimCardStoreOf(SimRecorder& r) {
    std::lock_guard<std::mutex> lk(r.state().mutex());
    return SimCardStoreOfLocked(r.state());
}

// ---------------------------------------------------------------- commands

namespace {

// Answers with or without a card, whereas the other card commands reply with an error when none is
// present.
SimReply OnGcf(SimContext& c) {
    auto& card = SimCardStoreOfLocked(c.state);
    return SimReply::Text(ext::Hex(card.options().present));
}

SimReply OnGss(SimContext& c) {
    auto o = SimCardStoreOfLocked(c.state).options();
    if (!o.present) return SimReply::Ng();
    // The 64-bit capacity is sent as two 32-bit halves, high first: 6 GiB is 0x180000000 and goes
    // out as 1 and 80000000 in hex.
    return SimReply::Text(ext::Hex(o.capacity >> 32) + "," + ext::Hex(o.capacity & 0xFFFFFFFFull) + "," +
                          ext::Hex(o.cardValue));
}

// Returns one listing entry for a hex index; the client counts up until the reply is no longer an
// entry. If a volume entry is configured it takes index 0 and moves the rest up by one, so index 1
// is then the first entry of the tree.
SimReply OnGfi(SimContext& c) {
    auto& card = SimCardStoreOfLocked(c.state);
    auto idx = ext::ParseHex(c.command.args);
    if (!c.command.hasArgs || !idx) return SimReply::Ng();
    auto o = card.options();
    if (!o.present) return SimReply::Ng();
    uint64_t i = *idx;
    if (o.volumeEntry) {
        if (i == 0) {
            std::string label = o.volumeLabel.empty() ? "QV580" : o.volumeLabel;
            SimCardTime t = SimCardTime::Now();
            return SimReply::Text("08," + o.volumeFolder + "," + label + ",0," + ext::Hex(t.fatDate()) + "," +
                                  ext::Hex(t.fatTime()));
        }
        --i;
    }
    SimCardEntry e;
    // Past the last entry the reply is a plain "OK", or none at all when the options ask for that,
    // which leaves the client waiting.
    if (!card.listingEntry(i, *idx == 0, e)) {
        if (o.gfiNoTerminator) return SimReply::None();
        return SimReply::Text("OK");
    }
    std::string r = std::string(e.folder ? "10" : "20") + "," + e.parent + "," + e.name + "," + ext::Hex(e.size) +
                    "," + ext::Hex(e.time.fatDate());
    // Leaves off the time field for one chosen entry, to give the client a reply that is too
    // short. The number is compared with the index as sent, including the volume entry, and a
    // negative setting turns this off.
    if (o.gfiMalformedAt >= 0 && static_cast<uint64_t>(o.gfiMalformedAt) == *idx) return SimReply::Text(r);
    return SimReply::Text(r + "," + ext::Hex(e.time.fatTime()));
}

// Appends a length as 4 bytes, lowest first: 70000 is 0x00011170 and becomes 70 11 01 00.
void PutLength(std::string& out, uint32_t n) {
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    out.push_back(static_cast<char>((n >> 24) & 0xFF));
}

// Sends a card file as a series of pieces, each a 4-byte length and that many bytes, closed by a
// length of zero. The path follows the "CFF," prefix. If there is nothing to send, an error reply
// still comes with a lone zero length, so a client reading pieces finds an end.
SimReply OnReq(SimContext& c) {
    auto& card = SimCardStoreOfLocked(c.state);
    auto o = card.options();
    std::string name = c.command.args;
    std::shared_ptr<const SimCardContent> content;
    if (o.present && c.command.hasArgs && ext::StartsWith(name, "CFF,")) content = card.content(name.substr(4));
    SimReply r;
    if (!content) {
        r = SimReply::Ng();
        r.binary = [](SimSink& sink) {
            std::string z;
            PutLength(z, 0);
            return sink.write(z);
        };
        return r;
    }
    r = SimReply::Text(o.reqFinalReply);
    std::vector<size_t> pieces = o.pieceSizes;
    if (pieces.empty()) pieces.push_back(65536);
    // A piece of size 0 would read nothing and abort the transfer, so 1 is the least; the upper
    // limit of 16 MiB bounds the buffer.
    for (auto& p : pieces) p = std::clamp<size_t>(p, 1, 16u << 20);
    int64_t truncate = o.reqTruncateAfter;
    // Everything is captured by value, so the transfer does not depend on this function's locals.
    // The shared content also keeps the file alive if it is deleted or the card is formatted
    // meanwhile.
    r.binary = [content, pieces, truncate](SimSink& sink) {
        // The size is fixed at the start, so a recording that is still growing is sent up to its
        // present length and the loop is sure to end.
        uint64_t size = content->size();
        uint64_t off = 0;
        size_t turn = 0;
        std::string buf;
        while (off < size) {
            // The sizes are used in turn and then from the start again: sizes 3 and 5 cut a file
            // of 10 bytes into 3, 5 and 2.
            size_t want = static_cast<size_t>(std::min<uint64_t>(pieces[turn % pieces.size()], size - off));
            ++turn;
            buf.clear();
            // The first 4 bytes are kept free for the length, so length and data leave in a single
            // write.
            buf.resize(4 + want);
            size_t got = content->read(off, buf.data() + 4, want);
            if (got == 0) return false;  // the file shrank under the transfer
            // A short read shrinks the piece, and the length is written from got, so prefix and
            // data agree.
            buf.resize(4 + got);
            std::string len;
            PutLength(len, static_cast<uint32_t>(got));
            std::memcpy(buf.data(), len.data(), 4);
            // With a cut after 5 bytes and pieces of 4, the first piece goes out whole; the second
            // announces 4 bytes but carries 1, and returning false ends the transfer. Pieces sent
            // before did not pass the cut, so truncate - off cannot go below zero.
            if (truncate >= 0 && off + got > static_cast<uint64_t>(truncate)) {
                // Send the length and only the bytes up to the cut, then drop the link.
                size_t keep = static_cast<size_t>(static_cast<uint64_t>(truncate) - off);
                sink.write(buf.data(), 4 + keep);
                return false;
            }
            if (!sink.write(buf.data(), buf.size())) return false;
            off += got;
        }
        std::string z;
        PutLength(z, 0);
        return sink.write(z);
    };
    return r;
}

SimReply OnDud(SimContext& c) {
    auto& card = SimCardStoreOfLocked(c.state);
    auto o = card.options();
    if (!o.present || !c.command.hasArgs) return SimReply::Ng();
    if (!o.dudFailSuffix.empty() && ext::EndsWithNoCase(c.command.args, o.dudFailSuffix)) return SimReply::Ng();
    // Looking up the content first is what keeps folders out: remove alone would erase a folder
    // with all its contents.
    auto content = card.content(c.command.args);
    if (!content) return SimReply::Ng();  // a missing file or a folder
    return card.remove(c.command.args) ? SimReply::Ok() : SimReply::Ng();
}

SimReply OnDuf(SimContext& c) {
    auto& card = SimCardStoreOfLocked(c.state);
    auto o = card.options();
    if (!o.present) return SimReply::Ng();
    card.format();
    // The card is already empty when the busy time begins; the delay affects what the state
    // reports, not when the files disappear.
    if (o.formatBusyMs > 0) c.state.setCardOperation(std::chrono::milliseconds(o.formatBusyMs));
    return SimReply::Ok();
}

// Each handler fetches the card through SimCardStoreOfLocked, so whichever runs first sets up the
// store and its sink if that has not been done yet.
QV_SIM_REGISTER_COMMAND("GCF", OnGcf);
QV_SIM_REGISTER_COMMAND("GSS", OnGss);
QV_SIM_REGISTER_COMMAND("GFI", OnGfi);
QV_SIM_REGISTER_COMMAND("REQ", OnReq);
QV_SIM_REGISTER_COMMAND("DUD", OnDud);
QV_SIM_REGISTER_COMMAND("DUF", OnDuf);
// Recordings made straight after start ("RMT 40" before any card command) go to the card too.
QV_SIM_REGISTER_START_HOOK("card store", [](SimState& s) { SimCardStoreOfLocked(s); });

}  // namespace

}  // namespace qvsim
