// Memory-card listing and file operations against simulated recorders (127.0.0.67-75).
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "devlink/trace.h"
#include "sim/SimCardStore.h"
#include "sim/SimExtUtil.h"
#include "tests/devlink/cmd_test_support.h"

namespace fs = std::filesystem;
using cmdtest::Recorder;

namespace {

// A fresh folder for the PC side of a test, removed afterwards.
struct TempDir {
    // mkdtemp writes the generated suffix over the X characters of its argument, so the template
    // has to be a writable array and not a pointer to a literal.
    TempDir() {
        char t[] = "/tmp/qv580card.XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Returns a string and not a path, so that callers can append text to it or pass c_str() to
    // the C interface. The temporary lives until the end of the full expression, which covers the
    // call it is passed to.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // Lists files and folders directly below the folder, without descending. The sort is needed
    // because directory_iterator gives no fixed order, while the tests compare the whole list.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path path;
};

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, so an expected empty file needs its own existence check.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same seed gives the same bytes in every run, because mt19937 has a specified sequence. Each
// byte is the low 8 bits of one generator value.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Three marks, but only two name a sound file: the second has an empty name field and must not
// lead to a request. The header writes voice1.wav while the fixture stores VOICE1.WAV, so the
// lookup on the card has to ignore case.
const char* kHeader =
    "VERSION 1\r\n"
    "DEVICE QV580\r\n"
    "CH1 RANGE=10V,FILTER=OFF,NAME=wave,MIN=-10.000,MAX=10.000,FMT=0\r\n"
    "MARK 100,00:00:01.000,voice1.wav,first memo\r\n"
    "MARK 250,00:00:02.500,,a memo about the wave\r\n"
    "MARK 400,00:00:04.000,voice2.wav,second memo\r\n"
    "END 1000\r\n";

// One complete recording: header, data and the two sound files its marks name. The tests compare
// downloaded files with these members, and the different seeds make a mix-up between files
// visible.
struct Fixture {
    std::string hdr = kHeader;
    // An odd length, and longer than the 69640 bytes that the five piece sizes of the copy test
    // add up to.
    std::string dat = random_bytes(200001, 1);
    std::string wav1 = random_bytes(11025, 2);
    std::string wav2 = random_bytes(7000, 3);
    // The folder is put directly in front of the name, so it must end in a backslash, or be empty
    // for the root.
    void put(qvsim::SimCardStore& card, const std::string& folder = "DATA\\") const {
        card.addFile(folder + "TEST0001.hdr", hdr);
        card.addFile(folder + "TEST0001.dat", dat);
        card.addFile(folder + "VOICE1.WAV", wav1);
        card.addFile(folder + "voice2.wav", wav2);
    }
};

// The folder records expected here follow from the paths of the added files; no folder is added by
// itself. Only names ending in .DAT or .dat count as recordings, so a folder can hold more files
// than its record shows.
TEST(CmdCardSim, CardStatusAndListing) {
    Recorder r("127.0.0.67");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    card.updateOptions([](qvsim::SimCardOptions& o) {
        // 2^32 bytes divided by 1024 gives the 4194304 kB expected below.
        o.capacity = 1ull << 32;
        o.cardValue = 0x1234;
    });
    qvsim::SimCardTime t;
    t.year = 2017;
    t.month = 1;
    t.day = 1;
    t.hour = 13;
    t.minute = 33;
    // The card time keeps seconds in units of two, so 30 is stored as 15. The listing shows that
    // stored number without doubling it, hence 13:33:15 below.
    t.second = 30;
    card.addFile("ROOT.DAT", "r", t);
    card.addFile("DATA\\x.DAT", std::string(500, 'x'), t);
    card.addFile("DATA\\x.hdr", "h", t);
    // Mixed case on purpose: x.DAT and z.dat are listed, but this spelling is not.
    card.addFile("DATA\\y.Dat", "y", t);
    card.addFile("DATA\\SUB\\z.dat", "zz", t);
    ASSERT_NE(r.open(), 0u);
    EXPECT_EQ(KbtCardExist(r.handle), 1);

    SDataInfo info{};
    ASSERT_EQ(KbtGetDataStatus(r.handle, &info), 1);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.card_size_kb, 4194304);
    EXPECT_EQ(info.card_value, 0x1234u);
    // The root, DATA and DATA\SUB, in that order. The full path ends in a backslash for the root
    // only, while a relative path other than the root's empty one does.
    ASSERT_EQ(info.dir_count, 3u);
    EXPECT_STREQ(info.dirs[0].full_path, "C:\\");
    EXPECT_STREQ(info.dirs[0].rel_path, "");
    ASSERT_EQ(info.dirs[0].file_count, 1u);
    EXPECT_STREQ(info.dirs[0].files[0].name, "ROOT.DAT");
    EXPECT_STREQ(info.dirs[1].full_path, "C:\\DATA");
    EXPECT_STREQ(info.dirs[1].rel_path, "DATA\\");
    ASSERT_EQ(info.dirs[1].file_count, 1u);  // x.hdr and y.Dat are not recordings
    EXPECT_STREQ(info.dirs[1].files[0].name, "x.DAT");
    EXPECT_EQ(info.dirs[1].files[0].size, 500u);
    EXPECT_STREQ(info.dirs[1].files[0].date, "2017/01/01 13:33:15");  // the stored half seconds
    EXPECT_STREQ(info.dirs[2].full_path, "C:\\DATA\\SUB");
    EXPECT_STREQ(info.dirs[2].rel_path, "DATA\\SUB\\");
    EXPECT_EQ(info.dirs[2].file_count, 1u);

    // No card: 0 and no further command.
    card.updateOptions([](qvsim::SimCardOptions& o) { o.present = 0; });
    r.clear_log();
    // A fresh zeroed record, so the check of valid is not met by values left from the listing
    // above.
    SDataInfo none{};
    EXPECT_EQ(KbtGetDataStatus(r.handle, &none), 0);
    EXPECT_EQ(r.commands(), std::vector<std::string>{"GCF"});
    EXPECT_EQ(none.valid, 0);
    EXPECT_EQ(KbtCardExist(r.handle), 0);
    EXPECT_EQ(KbtGetDataStatus(r.handle, nullptr), 0);
}

// Each fault is switched on through options that stay set until changed, so every step first
// resets the one before it.
TEST(CmdCardSim, ListingFaults) {
    Recorder r("127.0.0.68");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    // Enough entries in a single folder to show that the file list of one record grows to 1500.
    for (int i = 0; i < 1500; ++i) card.addFile("MANY\\F" + std::to_string(i) + ".DAT", "d");
    ASSERT_NE(r.open(1), 0u);

    SDataInfo info{};
    ASSERT_EQ(KbtGetDataStatus(r.handle, &info), 1);
    ASSERT_EQ(info.dir_count, 2u);
    EXPECT_EQ(info.dirs[1].file_count, 1500u);

    // A malformed entry fails the call; the size fields stay written.
    card.updateOptions([](qvsim::SimCardOptions& o) { o.gfiMalformedAt = 3; });
    // The size fields are filled before the entries are read, so valid is 1 although the call
    // fails. The folder list is all or nothing: the entries read before the malformed one are not
    // handed out.
    SDataInfo bad{};
    EXPECT_EQ(KbtGetDataStatus(r.handle, &bad), 0);
    EXPECT_EQ(bad.valid, 1);
    EXPECT_EQ(bad.dir_count, 0u);
    EXPECT_EQ(bad.dirs, nullptr);

    // No end marker: the listing ends with the reply time-out, as a failure.
    card.updateOptions([](qvsim::SimCardOptions& o) {
        // Without this reset the malformed entry would end the listing first, and the time-out
        // would not be reached.
        o.gfiMalformedAt = -1;
        o.gfiNoTerminator = true;
    });
    EXPECT_EQ(KbtGetDataStatus(r.handle, &bad), 0);

    // Files listed before their folder find no folder and are left out; a volume entry adds
    // a folder record.
    card.updateOptions([](qvsim::SimCardOptions& o) {
        o.gfiNoTerminator = false;
        o.filesBeforeFolders = true;
        o.volumeEntry = true;
    });
    ASSERT_NE(r.open(1), 0u);
    SDataInfo odd{};
    ASSERT_EQ(KbtGetDataStatus(r.handle, &odd), 1);
    // The root, the extra record from the volume entry, which also reads C:\, and MANY. The last
    // one has no files, because all 1500 came before it and were dropped.
    ASSERT_EQ(odd.dir_count, 3u);
    EXPECT_STREQ(odd.dirs[1].full_path, "C:\\");
    EXPECT_EQ(odd.dirs[2].file_count, 0u);
}

// An entry whose answer is longer than a reply can be (1023 bytes) is left out and named;
// the listing goes on with the entries after it. An answer of exactly 1023 bytes is whole.
TEST(CmdCardSim, AnOverLongListingAnswerSkipsOnlyThatEntry) {
    Recorder r("127.0.0.68");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    const qvsim::SimCardTime t{2024, 3, 5, 14, 3, 8};
    // The answer for an entry with its name left empty, between the two adjacent commas. Its
    // length is measured here so that the name below can fill the answer to the limit.
    const std::string fixed = "20,C:\\DATA,,1," + qvsim::ext::Hex(t.fatDate()) + "," + qvsim::ext::Hex(t.fatTime());
    const std::string fits = std::string(1023 - fixed.size() - 4, 'F') + ".DAT";   // answer of 1023 bytes
    // The name alone is already longer than 1023 bytes, so the answer is too long whatever the
    // other fields take.
    const std::string longer = std::string(1100, 'L') + ".DAT";
    card.addFile("DATA\\TEST0001.DAT", "1", t);
    card.addFile("DATA\\" + fits, "1", t);
    card.addFile("DATA\\" + longer, "1", t);
    card.addFile("DATA\\TEST0002.DAT", "1", t);
    ASSERT_NE(r.open(1), 0u);
    SDataInfo info{};
    ASSERT_EQ(KbtGetDataStatus(r.handle, &info), 1);
    ASSERT_EQ(info.dir_count, 2u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < info.dirs[1].file_count; ++i) names.emplace_back(info.dirs[1].files[i].name);
    // The name field holds 255 bytes: the 1023-byte answer's name arrives cut to that.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "TEST0001.DAT");
    // The cut falls inside the run of F characters, so the extension is lost from the reported
    // name. The entry still counts as a recording, which means that the extension was judged
    // before the cut.
    EXPECT_EQ(names[1], fits.substr(0, 255));
    EXPECT_EQ(names[2], "TEST0002.DAT");
    char text[512];
    ASSERT_EQ(KbtGetUnlistedCardEntry(r.handle, 0, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), "C:\\DATA\\" + std::string(200 - 8, 'L') + "...");
    // Exactly one entry was left out, so index 1 is past the end.
    EXPECT_EQ(KbtGetUnlistedCardEntry(r.handle, 1, text, sizeof text), 0);
    char small[8];
    // Eight bytes hold seven characters and the terminating zero. A text cut to the caller's
    // buffer still counts as success.
    ASSERT_EQ(KbtGetUnlistedCardEntry(r.handle, 0, small, sizeof small), 1);
    EXPECT_STREQ(small, "C:\\DATA");
    // The link stays in step: the next listing is the same.
    SDataInfo again{};
    ASSERT_EQ(KbtGetDataStatus(r.handle, &again), 1);
    EXPECT_EQ(again.dirs[1].file_count, 3u);
    EXPECT_EQ(KbtGetUnlistedCardEntry(0, 0, text, sizeof text), 0);
}

// A copy is driven by the header: the data file takes its name from the header path passed in, and
// the sound files take theirs from the marks. The small and uneven pieces make blocks arrive split
// at awkward places, which must not show in the saved bytes.
TEST(CmdCardSim, CopyFixtureRecordingWithTwoVoiceMemos) {
    Recorder r("127.0.0.69");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    Fixture fx;
    fx.put(card);
    card.updateOptions([](qvsim::SimCardOptions& o) { o.pieceSizes = {1, 3, 4093, 65536, 7}; });
    ASSERT_NE(r.open(), 0u);
    TempDir dir;
    r.clear_log();
    ASSERT_EQ(KbtCopy(r.handle, (dir / "test0001.hdr").c_str(), "DATA\\test0001.hdr"), 1);
    // Four requests, one after the other. The sound names have the spelling of the header text and
    // get the card folder of the recording in front; the mark without a sound file adds none.
    EXPECT_EQ(r.commands(),
              (std::vector<std::string>{"REQ CFF,DATA\\test0001.hdr", "REQ CFF,DATA\\test0001.dat",
                                        "REQ CFF,DATA\\voice1.wav", "REQ CFF,DATA\\voice2.wav"}));
    EXPECT_EQ(file_bytes(dir / "test0001.hdr"), fx.hdr);
    EXPECT_EQ(file_bytes(dir / "test0001.dat"), fx.dat);
    EXPECT_EQ(file_bytes(dir / "voice1.wav"), fx.wav1);
    EXPECT_EQ(file_bytes(dir / "voice2.wav"), fx.wav2);
    // The complete list also shows that no temporary file is left beside the four results.
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"test0001.dat", "test0001.hdr", "voice1.wav", "voice2.wav"}));
    // The link is still in step.
    EXPECT_EQ(KbtCardExist(r.handle), 1);
}

// With no folder in the card path, nothing may be put in front of the names. The trace also fixes
// how a transfer is framed, including one without data.
TEST(CmdCardSim, CopyFromTheRootAndEmptyFiles) {
    Recorder r("127.0.0.70");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    card.addFile("T1.hdr", "MARK 1,00:00:01,T1_1.wav,m\r\n");
    card.addFile("T1.dat", "");
    card.addFile("T1_1.wav", "RIFF");
    ASSERT_NE(r.open(), 0u);
    TempDir dir;
    r.clear_log();
    devlink::trace_capture trace;
    ASSERT_EQ(KbtCopy(r.handle, (dir / "t1.hdr").c_str(), "t1.hdr"), 1);
    EXPECT_EQ(r.commands(), (std::vector<std::string>{"REQ CFF,t1.hdr", "REQ CFF,t1.dat", "REQ CFF,T1_1.wav"}));
    std::vector<std::string> transfer_lines;
    // Keeps only the lines of the copy and its transfers, so other trace output cannot disturb the
    // exact comparison below.
    for (const std::string& l : trace.lines()) {
        if (l.rfind("KbtCopy", 0) == 0 || l.rfind("send data", 0) == 0 || l.rfind("terminate", 0) == 0 ||
            l.rfind("save_request", 0) == 0)
            transfer_lines.push_back(l);
    }
    // Block sizes are traced in hexadecimal: the header line has 28 bytes, which is 1C. A block of
    // size 0 ends each transfer, so the empty t1.dat shows that block alone, and the 4 bytes of
    // RIFF show a 4 and then a 0.
    EXPECT_EQ(transfer_lines, (std::vector<std::string>{
                                  "KbtCopy()\n\n",
                                  "send data size:1C.\n\n",
                                  "send data size:0.\n\n",
                                  "terminate data send.\n\n",
                                  "save_request_binary_data() [CFF,t1.hdr] [OK]\n\n",
                                  "send data size:0.\n\n",
                                  "terminate data send.\n\n",
                                  "save_request_binary_data() [CFF,t1.dat] [OK]\n\n",
                                  "send data size:4.\n\n",
                                  "send data size:0.\n\n",
                                  "terminate data send.\n\n",
                                  "save_request_binary_data() [CFF,T1_1.wav] [OK]\n\n",
                              }));
    // An empty data file must still be created. Comparing its bytes would not prove that, since
    // file_bytes gives an empty string for a missing file too.
    EXPECT_TRUE(fs::exists(dir / "t1.dat"));
    EXPECT_EQ(fs::file_size(dir / "t1.dat"), 0u);
    EXPECT_EQ(file_bytes(dir / "T1_1.wav"), "RIFF");

    // Names the PC side cannot use are refused before anything is sent.
    r.clear_log();
    EXPECT_EQ(KbtCopy(r.handle, "t1.hdr", "t1.hdr"), 0);                    // no folder
    EXPECT_EQ(KbtCopy(r.handle, (dir / "t1").c_str(), "t1.hdr"), 0);       // no extension
    EXPECT_EQ(KbtCopy(r.handle, (dir / "t1.hdr").c_str(), "NODOT"), 0);
    EXPECT_EQ(KbtCopy(r.handle, nullptr, "t1.hdr"), 0);
    EXPECT_EQ(KbtCopy(r.handle, (dir / "t1.hdr").c_str(), nullptr), 0);
    EXPECT_TRUE(r.commands().empty());
}

// A first good copy sets the state that each later failure has to leave alone, both in the list of
// names and in the bytes.
TEST(CmdCardSim, FailedDownloadsLeaveNoPartialFile) {
    Recorder r("127.0.0.71");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    Fixture fx;
    fx.put(card);
    ASSERT_NE(r.open(), 0u);
    TempDir dir;
    ASSERT_EQ(KbtCopy(r.handle, (dir / "test0001.hdr").c_str(), "DATA\\test0001.hdr"), 1);
    const auto good = dir.names();

    // The recorder answers "NG" after the transfer: no file, the earlier copy stays.
    card.addFile("DATA\\TEST0001.dat", std::string(5000, 'N'));
    // The data on the card was just replaced by 5000 N characters, so a local file overwritten by
    // this failed transfer would differ from fx.dat.
    card.updateOptions([](qvsim::SimCardOptions& o) { o.reqFinalReply = "NG"; });
    EXPECT_EQ(KbtCopy(r.handle, (dir / "test0001.hdr").c_str(), "DATA\\test0001.hdr"), 0);
    EXPECT_EQ(file_bytes(dir / "test0001.dat"), fx.dat);
    EXPECT_EQ(dir.names(), good);

    // A missing card file.
    card.updateOptions([](qvsim::SimCardOptions& o) { o.reqFinalReply = "OK"; });
    EXPECT_EQ(KbtCopy(r.handle, (dir / "none.hdr").c_str(), "DATA\\none.hdr"), 0);
    EXPECT_EQ(dir.names(), good);

    // A transfer cut off in the middle of a block: the recorder closes the connection.
    devlink::trace_capture trace;
    // The header is shorter than 3000 bytes and still arrives whole. The data file has 5000 bytes,
    // so it is the one that breaks off, as the trace below confirms.
    card.updateOptions([](qvsim::SimCardOptions& o) {
        o.reqTruncateAfter = 3000;
        o.pieceSizes = {4096};
    });
    EXPECT_EQ(KbtCopy(r.handle, (dir / "test0001.hdr").c_str(), "DATA\\test0001.hdr"), 0);
    EXPECT_TRUE(trace.contains("get data failed.\n"));
    EXPECT_TRUE(trace.contains("request_binary_data() [REQ CFF,DATA\\test0001.dat] failed.\n"));
    EXPECT_EQ(file_bytes(dir / "test0001.hdr"), fx.hdr);
    EXPECT_EQ(dir.names(), good);

    // A PC folder that does not exist: nothing is sent.
    ASSERT_NE(r.open(), 0u);
    r.clear_log();
    trace.clear();
    EXPECT_EQ(KbtCopy(r.handle, (dir / "nofolder/test0001.hdr").c_str(), "DATA\\test0001.hdr"), 0);
    // The local file is opened before the request goes out. In the other order, the recorder would
    // already be sending data with nowhere to put it.
    EXPECT_TRUE(trace.contains("open file [" + (dir / "nofolder/test0001.hdr") + "] failed.\n"));
    EXPECT_TRUE(r.commands().empty());
}

// Sound file names come from the header text, not from the caller, so a name with a path in it
// could lead out of the target folder. Such a name fails the copy before its request is sent.
TEST(CmdCardSim, SoundFileNamesFromTheRecorderAreBareNames) {
    Recorder r("127.0.0.72");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    card.addFile("DATA\\EVIL.hdr", "MARK 1,00:00:01,..\\evil.wav,m\r\n");
    card.addFile("DATA\\EVIL.dat", "d");
    // The file the name points to does exist on the card, so the copy cannot fail merely because
    // it is missing.
    card.addFile("evil.wav", "x");
    card.addFile("DATA\\ABS.hdr", "MARK 1,00:00:01,/tmp/abs.wav,m\r\n");
    card.addFile("DATA\\ABS.dat", "d");
    ASSERT_NE(r.open(), 0u);
    TempDir dir;
    // The target is one level down, so that a followed .. would put the file into dir itself,
    // where the test can look for it.
    fs::create_directory(dir.path / "sub");
    devlink::trace_capture trace;
    r.clear_log();
    EXPECT_EQ(KbtCopy(r.handle, (dir / "sub/evil.hdr").c_str(), "DATA\\evil.hdr"), 0);
    EXPECT_TRUE(trace.contains("KbtCopy() sound file [..\\evil.wav] refused.\n"));
    // Header and data only. The log is not cleared before the second copy, so the count then
    // reaches 4.
    EXPECT_EQ(r.count_starting("REQ"), 2u);
    EXPECT_FALSE(fs::exists(dir.path / "evil.wav"));
    // On this platform a backslash is an ordinary character in a file name, so the name could also
    // have been created literally.
    EXPECT_FALSE(fs::exists(dir.path / "sub" / "..\\evil.wav"));
    EXPECT_EQ(KbtCopy(r.handle, (dir / "sub/abs.hdr").c_str(), "DATA\\abs.hdr"), 0);
    // Two more requests for the second recording, again without one for its sound file.
    EXPECT_EQ(r.count_starting("REQ"), 4u);
}

// When the disk refuses data in mid-transfer, the rest must still be read from the link. Otherwise
// the unread bytes would be taken for the reply to the next command.
TEST(CmdCardSim, LocalWriteFailureKeepsTheLinkInStep) {
    Recorder r("127.0.0.73");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    card.addFile("DATA\\BIG.hdr", "VERSION 1\r\n");
    card.addFile("DATA\\BIG.dat", random_bytes(300000, 4));
    ASSERT_NE(r.open(), 0u);
    TempDir dir;

    // Files may grow to 100 kB only: the .dat write fails half way.
    struct sigaction ignore {}, saved{};
    // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write returns an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft limit again afterwards.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    devlink::trace_capture trace;
    // The result is kept and checked later, so that the limit and the signal handler are restored
    // before any check can leave the test.
    int copied = KbtCopy(r.handle, (dir / "big.hdr").c_str(), "DATA\\big.hdr");
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_EQ(copied, 0);
    EXPECT_TRUE(trace.contains("write data failed.\n"));
    // One message for the whole file: after the first failed write, the remaining blocks are read
    // without another attempt.
    EXPECT_EQ(trace.count("write data failed.\n"), 1u);
    EXPECT_TRUE(trace.contains("save_request_binary_data() [CFF,DATA\\big.dat] [OK]\n"));
    // The header was complete before the failure and stays; the partly written data file is
    // removed.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"big.hdr"});
    // The rest of the transfer was read: the next exchange gets its own reply.
    EXPECT_EQ(KbtCardExist(r.handle), 1);
    ASSERT_EQ(KbtCopy(r.handle, (dir / "big.hdr").c_str(), "DATA\\big.hdr"), 1);
    EXPECT_EQ(fs::file_size(dir.path / "big.dat"), 300000u);
}

// A recording is deleted as a pair, header first and then data, whichever of the two names is
// given. A move is a copy followed by that delete.
TEST(CmdCardSim, DeleteMoveAndFormat) {
    Recorder r("127.0.0.74");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    Fixture fx;
    fx.put(card);
    card.addFile("DATA\\TEST0002.hdr", "VERSION 1\r\n");
    card.addFile("DATA\\TEST0002.dat", "2");
    ASSERT_NE(r.open(), 0u);

    r.clear_log();
    // Neither a name without an extension nor an extension without a name identifies a recording,
    // so both are refused before a command is sent.
    EXPECT_EQ(KbtDelete(r.handle, "NODOT"), 0);
    EXPECT_EQ(KbtDelete(r.handle, ".hdr"), 0);
    EXPECT_TRUE(r.commands().empty());

    // The header is deleted and the data file is then refused. This leaves half a recording on the
    // card, which the next steps start from.
    card.updateOptions([](qvsim::SimCardOptions& o) { o.dudFailSuffix = ".dat"; });
    EXPECT_EQ(KbtDelete(r.handle, "DATA\\TEST0002.dat"), 0);
    EXPECT_EQ(r.commands(), (std::vector<std::string>{"DUD DATA\\TEST0002.hdr", "DUD DATA\\TEST0002.dat"}));
    card.updateOptions([](qvsim::SimCardOptions& o) { o.dudFailSuffix.clear(); });
    EXPECT_EQ(KbtDelete(r.handle, "DATA\\TEST0002.hdr"), 0);  // the header is gone already
    // Puts the header back, so that the pair is complete and the delete can succeed.
    card.addFile("DATA\\TEST0002.hdr", "VERSION 1\r\n");
    EXPECT_EQ(KbtDelete(r.handle, "DATA\\TEST0002.hdr"), 1);
    EXPECT_FALSE(card.exists("DATA\\TEST0002.dat"));

    TempDir dir;
    devlink::trace_capture trace;
    // The copy fails, and its failure is what the trace reports.
    EXPECT_EQ(KbtMove(r.handle, (dir / "missing.hdr").c_str(), "DATA\\missing.hdr"), 0);
    EXPECT_TRUE(trace.contains("KbtCopy() [" + (dir / "missing.hdr") + "] [DATA\\missing.hdr] failed.\n"));
    r.clear_log();
    ASSERT_EQ(KbtMove(r.handle, (dir / "test0001.hdr").c_str(), "DATA\\test0001.hdr"), 1);
    // One for the header and one for the data file; the sound files get none.
    EXPECT_EQ(r.count_starting("DUD"), 2u);
    EXPECT_EQ(file_bytes(dir / "test0001.dat"), fx.dat);
    EXPECT_FALSE(card.exists("DATA\\TEST0001.dat"));
    EXPECT_TRUE(card.exists("DATA\\VOICE1.WAV"));  // sound files stay on the card

    card.addFile("DATA\\TEST0003.hdr", "VERSION 1\r\n");
    card.addFile("DATA\\TEST0003.dat", "3");
    // Now the copy succeeds and the delete fails, and the move as a whole still returns 0.
    card.updateOptions([](qvsim::SimCardOptions& o) { o.dudFailSuffix = ".hdr"; });
    trace.clear();
    EXPECT_EQ(KbtMove(r.handle, (dir / "test0003.hdr").c_str(), "DATA\\test0003.hdr"), 0);
    EXPECT_TRUE(trace.contains("KbtDelete() [DATA\\test0003.hdr] failed.\n"));

    r.clear_log();
    ASSERT_EQ(KbtFormat(r.handle), 1);
    EXPECT_EQ(r.commands(), std::vector<std::string>{"DUF"});
    EXPECT_TRUE(card.paths().empty());
    card.updateOptions([](qvsim::SimCardOptions& o) { o.present = 0; });
    EXPECT_EQ(KbtFormat(r.handle), 0);
}

// One handle is used by two threads: a long download in this one and short status commands in the
// other. Mixed-up replies would show as a bad status or as a break in the pattern.
TEST(CmdCardSim, LargeDownloadWithStatusPollsMeanwhile) {
    Recorder r("127.0.0.75");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    const uint64_t size = 96ull << 20;
    card.addFile("DATA\\LARGE.hdr", "VERSION 1\r\n");
    card.addPatternFile("DATA\\LARGE.dat", size);
    // The second size is odd, so the 16-bit words of the pattern get split between pieces.
    card.updateOptions([](qvsim::SimCardOptions& o) { o.pieceSizes = {1 << 20, 65535}; });
    ASSERT_NE(r.open(), 0u);
    TempDir dir;

    // Status polls from another thread wait for the download and get their own replies.
    std::atomic<bool> done{false};
    // Counted in the poller and checked in the main thread after the join.
    std::atomic<int> bad_status{0};
    std::thread poller([&] {
        while (!done.load()) {
            int s = KbtGetStatus(r.handle);
            if (s != 0) ++bad_status;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Not asserted at once: a failed ASSERT returns from the test, and destroying a thread that
    // has not been joined ends the process.
    int copied = KbtCopy(r.handle, (dir / "large.hdr").c_str(), "DATA\\large.hdr");
    done = true;
    poller.join();
    ASSERT_EQ(copied, 1);
    EXPECT_EQ(bad_status.load(), 0);
    ASSERT_EQ(fs::file_size(dir.path / "large.dat"), size);

    // The counter pattern arrived whole and in order.
    std::ifstream in(dir / "large.dat", std::ios::binary);
    // An even buffer size, so no 16-bit word is split between two reads.
    std::vector<unsigned char> buf(1 << 20);
    // Runs on across the reads, so the position of a break can be reported for the whole file.
    uint64_t word = 0;
    bool ok = true;
    while (ok && in) {
        in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
        size_t n = static_cast<size_t>(in.gcount());
        for (size_t i = 0; i + 1 < n; i += 2, ++word) {
            // Low byte first. The file holds the low 16 bits of the word number, so the pattern
            // repeats every 65536 words: word 65537 is stored as 1.
            unsigned v = buf[i] | (buf[i + 1] << 8);
            if (v != (word & 0xFFFF)) {
                ok = false;
                break;
            }
        }
    }
    EXPECT_TRUE(ok) << "pattern broken at word " << word;
    // 50331648 words for 96 MiB. This shows that the loop reached the end of the file and did not
    // stop early with ok still true.
    EXPECT_EQ(word, size / 2);
}

}  // namespace

namespace {

// Runs fn with the working folder set to path, then goes back.
template <class F>
void in_folder(const fs::path& path, F fn) {
    // The working folder belongs to the whole process, so no other thread may depend on relative
    // paths while fn runs. Callers store their result and assert after the return, when the old
    // folder is set again.
    const fs::path saved = fs::current_path();
    fs::current_path(path);
    fn();
    fs::current_path(saved);
}

// A backslash byte can be a separator, the second half of a double-byte character or part of a
// plain file name. The three copies below cover one case each.
TEST(CmdCardSim, BackslashPathsAndDoubleByteNames) {
    Recorder r("127.0.0.237");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    // "\x95\x5C" is one double-byte character whose second byte has the value of '\'.
    const std::string kanji = "\x95\x5C";
    card.addFile("DATA\\T4.hdr", "MARK 1,00:00:01,T4_1.wav,m\r\n");
    card.addFile("DATA\\T4.dat", "four");
    card.addFile("DATA\\T4_1.wav", "RIFF4");
    // The second sound name contains the character as well, so the check for bare names must not
    // take its second byte for a separator.
    card.addFile(kanji + ".hdr", "MARK 1,00:00:01,V1.wav,m\r\nMARK 2,00:00:02," + kanji + "2.wav,m\r\n");
    card.addFile(kanji + ".dat", "kanji");
    card.addFile("V1.wav", "RIFF1");
    card.addFile(kanji + "2.wav", "RIFF2");
    ASSERT_NE(r.open(), 0u);
    TempDir dir;
    fs::create_directory(dir.path / "copy");

    // A PC path without '/': its '\' separators are folders, for the recording and its sounds.
    int copied = 0;
    // The path has to be relative: the absolute path of the temporary folder contains '/', and
    // then the backslash would no longer separate folders.
    in_folder(dir.path, [&] { copied = KbtCopy(r.handle, "copy\\T4.hdr", "DATA\\T4.hdr"); });
    ASSERT_EQ(copied, 1);
    EXPECT_EQ(file_bytes(dir / "copy/T4.hdr"), "MARK 1,00:00:01,T4_1.wav,m\r\n");
    EXPECT_EQ(file_bytes(dir / "copy/T4.dat"), "four");
    EXPECT_EQ(file_bytes(dir / "copy/T4_1.wav"), "RIFF4");
    // Just the folder, so no file was created with the literal name copy\T4.hdr.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"copy"});

    // A card file whose name ends in that character lies in the root: its sounds are asked
    // for there, and the PC folder is cut at a separator only.
    fs::create_directory(dir.path / kanji);
    r.clear_log();
    // Cutting at the last byte with the value of a backslash would split the character in the file
    // name. The sounds would then be requested from a folder that does not exist.
    in_folder(dir.path, [&] { copied = KbtCopy(r.handle, (kanji + "\\" + kanji + ".hdr").c_str(), (kanji + ".hdr").c_str()); });
    ASSERT_EQ(copied, 1);
    EXPECT_EQ(r.commands(), (std::vector<std::string>{"REQ CFF," + kanji + ".hdr", "REQ CFF," + kanji + ".dat",
                                                      "REQ CFF,V1.wav", "REQ CFF," + kanji + "2.wav"}));
    EXPECT_EQ(file_bytes(dir / (kanji + "/" + kanji + ".dat")), "kanji");
    EXPECT_EQ(file_bytes(dir / (kanji + "/V1.wav")), "RIFF1");
    EXPECT_EQ(file_bytes(dir / (kanji + "/" + kanji + "2.wav")), "RIFF2");

    // A path with '/' keeps its '\' as a character of the name.
    r.clear_log();
    ASSERT_EQ(KbtCopy(r.handle, (dir / "a\\T4.hdr").c_str(), "DATA\\T4.hdr"), 1);
    EXPECT_EQ(file_bytes(dir / "a\\T4.dat"), "four");
    EXPECT_EQ(file_bytes(dir / "T4_1.wav"), "RIFF4");
}

TEST(CmdCardSim, SoundFileNamesWithControlBytesAreRefused) {
    Recorder r("127.0.0.238");
    auto& card = qvsim::SimCardStoreOf(r.sim());
    // The length is passed because the text contains a zero byte; without it the string would end
    // after the a. The 27 counts that byte and the final CR LF.
    card.addFile("DATA\\NUL.hdr", std::string("MARK 1,00:00:01,a\0b.wav,m\r\n", 27));
    card.addFile("DATA\\NUL.dat", "d");
    // This is the file a name cut at the zero byte would ask for. It exists, so such a cut would
    // show as an extra request and a local file named a.
    card.addFile("DATA\\a", "not a sound");
    card.addFile("DATA\\TAB.hdr", "MARK 1,00:00:01,a\tb.wav,m\r\n");
    card.addFile("DATA\\TAB.dat", "d");
    ASSERT_NE(r.open(), 0u);
    TempDir dir;
    devlink::trace_capture trace;
    r.clear_log();
    EXPECT_EQ(KbtCopy(r.handle, (dir / "nul.hdr").c_str(), "DATA\\nul.hdr"), 0);
    EXPECT_EQ(KbtCopy(r.handle, (dir / "tab.hdr").c_str(), "DATA\\tab.hdr"), 0);
    // Only the recordings themselves were asked for: no stray command went out.
    EXPECT_EQ(r.commands(), (std::vector<std::string>{"REQ CFF,DATA\\nul.hdr", "REQ CFF,DATA\\nul.dat",
                                                      "REQ CFF,DATA\\tab.hdr", "REQ CFF,DATA\\tab.dat"}));
    // One refusal for each recording, the zero byte and the tab alike.
    EXPECT_EQ(trace.count("KbtCopy() sound file ["), 2u);
    EXPECT_FALSE(fs::exists(dir.path / "a"));
    EXPECT_EQ(KbtCardExist(r.handle), 1);
}

}  // namespace
