// The simulated recorder's memory card: a folder tree of files served by "GCF", "GSS", "GFI",
// "REQ", "DUD" and "DUF", and the recordings written while the recorder records to the card
// (a ".hdr" header and a ".dat" of the streamed frames).
//
// Card paths are relative to the root "C:\" and use "\" between folders ("DATA\T1.hdr");
// the test API also takes "/". Names are matched without regard to case.
//
//   auto& card = qvsim::SimCardStoreOf(rec);
//   card.addFile("DATA\\T1.hdr", headerText);
//   card.addPatternFile("DATA\\BIG.dat", 600ull << 20);   // generated when read
//   card.updateOptions([](auto& o) { o.pieceSizes = {1, 3}; });   // transfer in odd pieces
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qvsim {

class SimRecorder;
class SimState;

// Bytes of one card file, read on demand.
class SimCardContent {
public:
    virtual ~SimCardContent() = default;
    virtual uint64_t size() const = 0;
    // Copies up to n bytes from offset; returns the number copied (0 at the end).
    virtual size_t read(uint64_t offset, char* buf, size_t n) const = 0;
};

// Date and time of a card entry (the recorder's local clock).
struct SimCardTime {
    int year = 2024, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    static SimCardTime FromTm(const std::tm& t);
    static SimCardTime Now();  // host local time
    uint16_t fatDate() const;
    uint16_t fatTime() const;  // seconds stored halved, as FAT does
};

struct SimCardOptions {
    uint32_t present = 1;                 // "GCF" answer; 0 = no card
    uint64_t capacity = 0x80000000ull;    // bytes, "GSS" high and low words
    uint32_t cardValue = 0;               // third "GSS" number
    std::vector<size_t> pieceSizes{65536};  // transfer pieces, used in turn
    std::string reqFinalReply = "OK";     // text after a complete transfer
    int64_t reqTruncateAfter = -1;        // >= 0: after this many data bytes close the link
    bool volumeEntry = false;             // list a volume entry first
    std::string volumeLabel = "QV580";
    std::string volumeFolder = "C:\\";    // field 2 of the volume entry
    int gfiMalformedAt = -1;              // listing index answered with five fields
    bool gfiNoTerminator = false;         // after the last entry: no reply instead of "OK"
    bool filesBeforeFolders = false;      // list a folder's entry after its contents
    std::string dudFailSuffix;            // "DUD" of a name ending so answers "NG"
    int formatBusyMs = 0;                 // "DUF" shows the card-operation status this long
    std::string recordFolder = "DATA";    // folder of card recordings ("" = root)
};

// One entry of the listing, in "GFI" order.
struct SimCardEntry {
    bool folder = false;
    std::string path;       // "DATA\T1.hdr"
    std::string parent;     // "C:\DATA" (field 2 of "GFI")
    std::string name;
    uint64_t size = 0;
    SimCardTime time;
};

// A finished recording to put on the card: "<folder>\<base>.hdr" in the recording-header
// layout, "<base>.dat" of counter words (generated when read) and one voice memo per entry,
// each named by a MARK line of the header.
struct SimCardRecordingSpec;

class SimCardStore {
public:
    SimCardStore();
    ~SimCardStore();
    SimCardStore(const SimCardStore&) = delete;
    SimCardStore& operator=(const SimCardStore&) = delete;

    // Options are kept under the store's own lock.
    SimCardOptions options() const;
    void setOptions(const SimCardOptions& o);
    void updateOptions(const std::function<void(SimCardOptions&)>& change);

    // Folders in the path are created as needed. An existing file of the same name is replaced.
    bool addFolder(const std::string& path, std::optional<SimCardTime> t = {});
    bool addFile(const std::string& path, std::string bytes, std::optional<SimCardTime> t = {});
    bool addHostFile(const std::string& path, const std::filesystem::path& host,
                     std::optional<SimCardTime> t = {});
    // A file of `size` bytes of 16-bit little-endian counter words (word i = i mod 65536),
    // generated when read, never held in memory.
    bool addPatternFile(const std::string& path, uint64_t size, std::optional<SimCardTime> t = {});
    bool addContent(const std::string& path, std::shared_ptr<const SimCardContent> c,
                    std::optional<SimCardTime> t = {});
    bool addRecording(const SimCardRecordingSpec& spec);
    bool remove(const std::string& path);  // a file, or a folder with everything in it
    void format();                          // empties the card
    bool exists(const std::string& path) const;
    std::optional<uint64_t> fileSize(const std::string& path) const;
    // Whole content of a file (at most maxBytes); nullopt when missing or larger.
    std::optional<std::string> readFile(const std::string& path, uint64_t maxBytes = 64ull << 20) const;
    std::shared_ptr<const SimCardContent> content(const std::string& path) const;
    // Listing in "GFI" order (folders before their contents unless filesBeforeFolders).
    std::vector<SimCardEntry> list() const;
    std::vector<std::string> paths() const;  // files only, listing order

    // Recordings made on the card so far (".hdr" paths), oldest first.
    std::vector<std::string> recordings() const;

    // Internal, for the command handlers and the recording sink:
    // entry i of the "GFI" listing, from a snapshot taken at index 0 or after a change.
    bool listingEntry(uint64_t i, bool restart, SimCardEntry& out);
    void noteRecording(const std::string& hdrPath);

    struct Node;
    struct Impl;

private:
    mutable std::mutex m_mutex;
    SimCardOptions m_options;
    std::unique_ptr<Impl> m_impl;
    friend struct Impl;
};

// The card store of a recorder (created when the recorder starts, or on first use before; it
// receives the frames of card recordings). The reference stays valid as long as the recorder.
SimCardStore& SimCardStoreOf(SimRecorder& r);
// Same, for a handler that holds the state's mutex.
SimCardStore& SimCardStoreOfLocked(SimState& s);

// Lines of a recording header for a card recording (without line ends).
struct SimHeaderChannel {
    int slotPosition = 0;   // 1-based
    int channel = 0;        // 0-based
    int words = 1;          // 1 or 2
    int dataType = 0;       // 0 INT16, 2 INT32, 3 UINT32, 4 FLOAT32
    std::string range;
    std::string filter;
};
struct SimHeaderMark {
    uint64_t position = 0;
    std::string time;
    std::string file;
    std::string memo;
};
struct SimCardRecordingSpec {
    std::string folder = "DATA";    // "" = root; "DATA\\SUB" for a sub-folder
    std::string base = "TEST0001";
    int channels = 2;               // channels of slot 1, range 10V
    // Sample type (FMT) per channel: 0 INT16, 1 UINT16 (one word each), 2 INT32, 3 UINT32,
    // 4 FLOAT32 (two words each, with their "(2)" lines). Channels without an entry are INT16.
    std::vector<int> types;
    uint64_t rows = 1000;
    double rateHz = 1000.0;
    // Voice memos: file name -> bytes. Memo i gets "MARK <10 x (i + 1)>,10:00:0<i>,<name>,memo <i>".
    std::vector<std::pair<std::string, std::string>> voiceMemos;
    std::vector<SimHeaderMark> extraMarks;  // further MARK lines as given (e.g. "..\evil.wav")
    SimCardTime time{2024, 3, 15, 10, 20, 30};
};

// Words per sample of a sample type (2 for INT32, UINT32 and FLOAT32, else 1).
int SimWordsOfType(int fmt);
// A RIFF WAVE file of `samples` 8-bit mono samples at 11025 Hz (a voice memo).
std::string SimMakeWave(size_t samples);

std::vector<std::string> SimBuildCardHeader(const std::string& hdrName, const std::string& datName,
                                            double rateHz, const std::vector<SimHeaderChannel>& chans,
                                            uint64_t rows, const std::vector<SimHeaderMark>& marks,
                                            const std::tm& built);

}  // namespace qvsim
