// Memory card: listing, transfers, deleting, formatting, card faults and recording to the card.
#include "sim/SimAcqCondition.h"
#include "sim/SimCardSets.h"
#include "sim/SimCardStore.h"
#include "sim/SimRecorder.h"
#include "tests/sim/ext_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace qvsim;
using exttest::Client;
using namespace std::chrono_literals;

namespace {

// The date packs as (2017-1980)<<9 | 1<<5 | 1 = 4A21 and the time as 13<<11 | 33<<5 | 30/2 = 6C2F;
// seconds are stored halved, so an even value loses nothing.
const SimCardTime kT{2017, 1, 1, 13, 33, 30};  // FAT date 4A21, time 6C2F

// The order of these calls fixes the listing order the tests expect, and DATA comes into being
// with its first file. A failed ASSERT leaves this function but not the test that called it.
void Fill(SimCardStore& card) {
    ASSERT_TRUE(card.addFile("DATA\\T1.hdr", "HDR", kT));
    ASSERT_TRUE(card.addFile("DATA/T1.dat", std::string(100, 'x'), kT));
    ASSERT_TRUE(card.addFolder("DATA\\SUB", kT));
    ASSERT_TRUE(card.addFile("DATA\\SUB\\x.Dat", "abc", kT));
    ASSERT_TRUE(card.addFile("ROOT.DAT", "", kT));
}

std::vector<std::string> Listing(Client& c, std::chrono::milliseconds wait = exttest::kReplyWait) {
    std::vector<std::string> out;
    for (int i = 0; i < 100; ++i) {
        char cmd[16];
        std::snprintf(cmd, sizeof cmd, "GFI %X", i);
        auto r = c.ask(cmd, wait);
        if (!r) {
            out.push_back("<none>");
            break;
        }
        out.push_back(*r);
        if (*r == "OK" || *r == "NG") break;
    }
    return out;
}

// What one REQ brought back: the piece lengths in order of arrival, their joined data and the
// closing text reply. When broken is set the reply was never read, and data holds complete pieces
// without the one that was cut.
struct Transfer {
    std::vector<uint32_t> pieces;
    std::string data;
    std::optional<std::string> reply;
    bool broken = false;
};

// Sends REQ and reads pieces, each a 4-byte little-endian length followed by that many bytes,
// until a length of 0; the NUL-ended reply comes after that. Binary and text reads share the
// client's buffer, so bytes received early are still there for the next step. The name must carry
// its own "CFF," prefix.
Transfer Request(Client& c, const std::string& name) {
    Transfer t;
    c.send("REQ " + name + std::string(1, '\0'));
    for (;;) {
        auto len = c.readLength();
        if (!len) {
            // A time-out and a closed connection both end up here; the client's closed() tells
            // them apart.
            t.broken = true;
            return t;
        }
        if (*len == 0) break;
        t.pieces.push_back(*len);
        auto d = c.read(*len);
        if (!d) {
            t.broken = true;
            return t;
        }
        t.data += *d;
    }
    t.reply = c.reply();
    return t;
}

// Splits at CR LF and drops the separators. Text after the last CR LF is not returned but fails
// the check at the end: "A\r\nB" gives one line, with start at 3 and a size of 4.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = text.find("\r\n", start);
        if (p == std::string::npos) break;
        out.push_back(text.substr(start, p - start));
        start = p + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return out;
}

}  // namespace

TEST(SimExtCardStore, ListingInFolderOrderWithFatTimes) {
    auto rec = exttest::StartRecorder("127.0.0.131", *SimCardSetPreset("default"));
    auto& card = SimCardStoreOf(*rec);
    Fill(card);
    Client c("127.0.0.131");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("GCF"), "1");
    // The first two fields are the high and low 32 bits of the capacity in hex, so this is 2 GiB;
    // a capacity of 1<<32 further down reads as 1,0.
    EXPECT_EQ(c.q("GSS"), "0,80000000,0");
    // Fields are kind, folder, name, size in hex, date and time, so 64 stands for the 100 bytes of
    // T1.dat. A folder is followed at once by its contents, which puts ROOT.DAT last.
    const std::vector<std::string> normal = {
        "10,C:\\,DATA,0,4A21,6C2F",     "20,C:\\DATA,T1.hdr,3,4A21,6C2F",      "20,C:\\DATA,T1.dat,64,4A21,6C2F",
        "10,C:\\DATA,SUB,0,4A21,6C2F",  "20,C:\\DATA\\SUB,x.Dat,3,4A21,6C2F", "20,C:\\,ROOT.DAT,0,4A21,6C2F",
        "OK"};
    EXPECT_EQ(Listing(c), normal);
    // The index is hex too: 64 is entry 100, far past the end, and gets the same OK that ends a
    // listing.
    EXPECT_EQ(c.q("GFI 64"), "OK");
    EXPECT_EQ(c.q("GFI zz"), "NG");
    EXPECT_EQ(card.paths(), (std::vector<std::string>{"DATA\\T1.hdr", "DATA\\T1.dat", "DATA\\SUB\\x.Dat", "ROOT.DAT"}));

    card.updateOptions([](SimCardOptions& o) { o.filesBeforeFolders = true; });
    // A folder's own entry now follows its contents: x.Dat comes before SUB, and SUB before DATA.
    // ROOT.DAT keeps its place.
    EXPECT_EQ(Listing(c), (std::vector<std::string>{normal[1], normal[2], normal[4], normal[3], normal[0], normal[5], "OK"}));

    card.updateOptions([](SimCardOptions& o) {
        o.filesBeforeFolders = false;
        o.volumeEntry = true;
    });
    auto v = Listing(c);
    ASSERT_EQ(v.size(), normal.size() + 1);
    // The comparison stops after the size field because the volume's date and time are not fixed
    // by the test.
    EXPECT_EQ(v[0].substr(0, 15), "08,C:\\,QV580,0,");
    EXPECT_EQ(std::vector<std::string>(v.begin() + 1, v.end()), normal);

    card.updateOptions([](SimCardOptions& o) {
        o.volumeEntry = false;
        o.gfiMalformedAt = 2;
        o.gfiNoTerminator = true;
    });
    auto m = Listing(c, 2000ms);   // ends in a wait for a terminator that never comes
    ASSERT_EQ(m.size(), normal.size());
    EXPECT_EQ(m[2], "20,C:\\DATA,T1.dat,64,4A21");
    EXPECT_EQ(m.back(), "<none>");

    // Assigning fresh options first clears the malformed entry and the missing terminator, which
    // would otherwise stay in force.
    card.updateOptions([](SimCardOptions& o) {
        o = SimCardOptions{};
        o.capacity = 1ull << 32;
        o.cardValue = 7;
    });
    // The old connection still has a request without an answer, so the next questions go over a
    // new one.
    Client c2("127.0.0.131");
    EXPECT_EQ(c2.q("GSS"), "1,0,7");
    card.updateOptions([](SimCardOptions& o) { o.present = 0; });
    EXPECT_EQ(c2.q("GCF"), "0");
    EXPECT_EQ(c2.q("GSS"), "NG");
    EXPECT_EQ(c2.q("GFI 0"), "NG");
}

TEST(SimExtCardStore, TransfersInPiecesAndItsFaults) {
    auto rec = exttest::StartRecorder("127.0.0.132", *SimCardSetPreset("default"));
    auto& card = SimCardStoreOf(*rec);
    Fill(card);
    auto path = std::filesystem::temp_directory_path() / "qv580sim_ext_host.bin";
    {
        std::ofstream f(path, std::ios::binary);
        f << "host file bytes";
    }
    ASSERT_TRUE(card.addHostFile("DATA\\HOST.WAV", path));
    std::filesystem::remove(path);  // the store keeps the file open
    Client c("127.0.0.132");
    ASSERT_TRUE(c.ok());

    card.updateOptions([](SimCardOptions& o) { o.pieceSizes = {1, 3}; });
    auto t = Request(c, "CFF,data\\t1.dat");  // names are matched without regard to case
    ASSERT_FALSE(t.broken);
    EXPECT_EQ(t.data, std::string(100, 'x'));
    // The sizes are used in turn: 1 + 3 bytes make 4, and 100 bytes need 25 such rounds, or 50
    // pieces.
    ASSERT_EQ(t.pieces.size(), 50u);
    EXPECT_EQ(t.pieces[0], 1u);
    EXPECT_EQ(t.pieces[1], 3u);
    EXPECT_EQ(t.reply, "OK");

    card.updateOptions([](SimCardOptions& o) { o.pieceSizes = {65536}; });
    EXPECT_EQ(Request(c, "CFF,DATA\\HOST.WAV").data, "host file bytes");
    // An empty file sends the closing zero length at once, just like a missing one; the text reply
    // is what separates them.
    auto empty = Request(c, "CFF,ROOT.DAT");
    EXPECT_TRUE(empty.pieces.empty());
    EXPECT_EQ(empty.reply, "OK");
    // In turn: a file that does not exist, a name without the CFF prefix, a path that steps to a
    // parent, and a folder.
    for (const char* missing : {"CFF,DATA\\NONE.dat", "DATA\\T1.dat", "CFF,..\\DATA\\T1.dat", "CFF,DATA"}) {
        auto m = Request(c, missing);
        EXPECT_TRUE(m.pieces.empty()) << missing;
        EXPECT_EQ(m.reply, "NG") << missing;
    }

    // A large file is generated when read: 16-bit counter words.
    ASSERT_TRUE(card.addPatternFile("BIG.DAT", 600ull << 20, kT));
    auto listing = Listing(c);
    // 600 is 258 in hex, and the shift by 20 bits adds five zeros, giving 25800000.
    EXPECT_NE(std::find(listing.begin(), listing.end(), "20,C:\\,BIG.DAT,25800000,4A21,6C2F"), listing.end());
    char tail[4];
    // Eight bytes are asked for with four left, and read must stop at the end of the file, as tail
    // has room for four.
    ASSERT_EQ(card.content("big.dat")->read((600ull << 20) - 4, tail, 8), 4u);
    // The file holds 4800 full turns of the 16-bit counter, so its last two words are FFFE and
    // FFFF, low byte first.
    EXPECT_EQ(std::string(tail, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    ASSERT_TRUE(card.addPatternFile("MID.DAT", 3u << 20));
    auto mid = Request(c, "CFF,MID.DAT");
    ASSERT_EQ(mid.data.size(), 3u << 20);
    bool pattern = true;
    for (size_t w = 0; w < mid.data.size() / 2 && pattern; ++w)
        pattern = static_cast<uint8_t>(mid.data[2 * w]) == (w & 0xFF) &&
                  static_cast<uint8_t>(mid.data[2 * w + 1]) == ((w >> 8) & 0xFF);
    EXPECT_TRUE(pattern);
    // 3 MiB in pieces of 65536 bytes makes 48.
    EXPECT_EQ(mid.pieces.size(), 48u);

    // The data arrives whole here and the refusal comes after it, so a client has to look at the
    // reply as well as the bytes.
    card.updateOptions([](SimCardOptions& o) { o.reqFinalReply = "NG"; });
    auto ng = Request(c, "CFF,DATA\\T1.hdr");
    EXPECT_EQ(ng.data, "HDR");
    EXPECT_EQ(ng.reply, "NG");

    card.updateOptions([](SimCardOptions& o) {
        o.reqFinalReply = "OK";
        o.reqTruncateAfter = 10;
        o.pieceSizes = {64};
    });
    // The cut at 10 bytes falls inside the first 64-byte piece, so the length arrives but its data
    // does not. The connection is gone afterwards, which is why this case comes last.
    auto cut = Request(c, "CFF,DATA\\T1.dat");
    EXPECT_TRUE(cut.broken);
    EXPECT_TRUE(c.closed());
}

TEST(SimExtCardStore, DeleteAndFormat) {
    auto rec = exttest::StartRecorder("127.0.0.133", *SimCardSetPreset("default"));
    auto& card = SimCardStoreOf(*rec);
    Fill(card);
    EXPECT_FALSE(card.addFile("..\\x", ""));
    EXPECT_FALSE(card.addFile("A\\\\B", ""));
    EXPECT_FALSE(card.addFile("DATA", ""));  // a folder of that name exists
    EXPECT_TRUE(card.addFile("C:\\OK.DAT", "1"));
    EXPECT_TRUE(card.exists("ok.dat"));
    Client c("127.0.0.133");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.q("DUD DATA\\T1.hdr"), "OK");
    EXPECT_FALSE(card.exists("DATA\\T1.hdr"));
    EXPECT_EQ(c.q("DUD DATA\\T1.hdr"), "NG");
    EXPECT_EQ(c.q("DUD DATA\\SUB"), "NG");
    EXPECT_EQ(c.q("DUD"), "NG");
    // The suffix is matched without regard to case, and a refused delete must leave the file in
    // place. The suffix is cleared before the same delete is tried again.
    card.updateOptions([](SimCardOptions& o) { o.dudFailSuffix = ".dat"; });
    EXPECT_EQ(c.q("DUD data\\t1.DAT"), "NG");
    EXPECT_TRUE(card.exists("DATA\\T1.dat"));
    card.updateOptions([](SimCardOptions& o) {
        o.dudFailSuffix.clear();
        o.formatBusyMs = 400;
    });
    EXPECT_EQ(c.q("DUD data\\t1.DAT"), "OK");
    EXPECT_EQ(c.q("DUF"), "OK");
    // DUF answers at once while the card stays busy for 400 ms. The listing is already empty in
    // that time, and the 450 ms sleep outlasts it.
    EXPECT_EQ(c.q("GST"), "11");
    EXPECT_EQ(c.q("GFI 0"), "OK");
    EXPECT_TRUE(card.paths().empty());
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(c.q("GST"), "0");
}

TEST(SimExtCardStore, RecordingToTheCardWritesHeaderAndFrames) {
    auto cfg = SimRecorder::DefaultConfig();
    // One card with two one-word channels gives frames of 4 bytes, which the size checks below
    // rely on; the counter pattern lets the test find lost or repeated words.
    cfg.slots = {SimMakeCard(1, 1, 2)};
    cfg.pattern = SimPattern::Counter;
    SimRecorder rec("127.0.0.134", cfg);
    rec.start();
    auto& card = SimCardStoreOf(rec);
    Client c("127.0.0.134");
    Client data("127.0.0.134", kSimDataPort);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(c.q("SDC 6,0.000000,10.000000,3,0,TEST"), "OK");  // 100 Hz
    EXPECT_EQ(c.q("UAI"), "OK");
    EXPECT_EQ(c.q("RMT 80"), "OK");
    ASSERT_TRUE(rec.waitFor([&] { return rec.statusWord() == 1; }, 3000ms));

    // Makes one recording under the given name and returns the path of its header, or an empty
    // string when none is listed within 3 s. An empty name leaves the choice to the recorder. RMT
    // 40 starts the recording and RMT 20 ends it.
    auto record = [&](const std::string& sfn, bool mark) {
        EXPECT_EQ(c.q("SFN " + sfn + ",3"), "OK");
        // The count is taken before the start, so the wait below can tell the new recording from
        // earlier ones.
        size_t before = card.recordings().size();
        EXPECT_EQ(c.q("RMT 40"), "OK");
        std::this_thread::sleep_for(350ms);
        if (mark) {
            EXPECT_EQ(c.q("SMK"), "OK");
        }
        std::this_thread::sleep_for(250ms);
        EXPECT_EQ(c.q("RMT 20"), "OK");
        auto until = std::chrono::steady_clock::now() + 3s;
        while (card.recordings().size() == before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        return card.recordings().size() == before ? std::string() : card.recordings().back();
    };
    // "run.dat" loses its ending, and "RUN" then clashes with it when case is ignored, so it gets
    // _1. The named recordings do not use up a number: the next automatic name is TEST0002.
    ASSERT_EQ(record("", true), "DATA\\TEST0001.hdr");
    EXPECT_EQ(record("run.dat", false), "DATA\\run.hdr");
    EXPECT_EQ(record("RUN", false), "DATA\\RUN_1.hdr");
    EXPECT_EQ(record("", false), "DATA\\TEST0002.hdr");
    EXPECT_EQ(c.q("RMT 80"), "OK");

    auto hdr = card.readFile("DATA\\TEST0001.hdr");
    auto dat = card.readFile("DATA\\TEST0001.dat");
    ASSERT_TRUE(hdr && dat);
    auto L = CrLfLines(*hdr);
    ASSERT_GE(L.size(), 24u);
    EXPECT_EQ(L[0], "DATASET TEST0001_hdr");
    EXPECT_EQ(L[1], "VERSION 1");
    EXPECT_EQ(L[2].substr(0, 5), "DATE ");
    EXPECT_EQ(L[3].substr(0, 5), "TIME ");
    EXPECT_EQ(L[4], "RATE   100");
    EXPECT_EQ(L[5], "COMMENT1 ");
    EXPECT_EQ(L[7], "COMMENT3 ,,");
    EXPECT_EQ(L[8], "SERIES CH_10,CH_11");
    // The slope is the range divided by 25000 counts: 10 V / 25000 = 4e-4 V.
    EXPECT_EQ(L[9], "SLOPE 4.000000e-04,4.000000e-04");
    EXPECT_EQ(L[10], "Y_OFFSET 0.000000e+00,0.000000e+00");
    EXPECT_EQ(L[11], "VERT_UNITS V,V");
    EXPECT_EQ(L[12], "NUM_SERIES 2");
    EXPECT_EQ(L[13], "HORZ_UNITS Sec");
    EXPECT_EQ(L[14], "STORAGE_MODE INTERLACED");
    EXPECT_EQ(L[15], "FILE_TYPE INTEGER");
    EXPECT_EQ(L[16], "X_OFFSET 0");
    // The number of rows depends on timing, so it is taken from the file size, and the header's
    // NUM_SAMPS, MARK and END are checked against it.
    const uint64_t rows = dat->size() / 4;
    EXPECT_GT(rows, 0u);
    EXPECT_EQ(dat->size() % 4, 0u);
    EXPECT_EQ(L[17], "NUM_SAMPS " + std::to_string(rows));
    EXPECT_EQ(L[18], "FILENAME TEST0001.dat");
    ASSERT_EQ(L[19].substr(0, 5), "MARK ");
    // Up to the first comma the length varies with the position; then come 8 characters of time
    // and two commas, as this mark has neither a voice file nor a memo.
    EXPECT_EQ(L[19].size(), L[19].find(',') + 1 + 8 + 2) << L[19];  // MARK pos,hh:mm:ss,,
    EXPECT_LE(std::stoull(L[19].substr(5)), rows);
    EXPECT_EQ(L[20], "DATA");
    EXPECT_EQ(L[21], "DEVICE QV580");
    EXPECT_EQ(L[22], "END " + std::to_string(rows));
    EXPECT_EQ(L[23], "CH10 RANGE=10V,FILTER=OFF,NAME=1-1,MIN=-10.000,MAX=10.000,FMT=0");
    EXPECT_EQ(L[24], "CH11 RANGE=10V,FILTER=OFF,NAME=1-2,MIN=-10.000,MAX=10.000,FMT=0");
    // The frames are the streamed counter words, none lost or repeated.
    for (size_t i = 2; i + 1 < dat->size(); i += 2) {
        // Words are stored low byte first. The sum is cut to 16 bits before comparing, so that
        // 0000 may follow FFFF.
        uint16_t prev = static_cast<uint8_t>((*dat)[i - 2]) | static_cast<uint8_t>((*dat)[i - 1]) << 8;
        uint16_t cur = static_cast<uint8_t>((*dat)[i]) | static_cast<uint8_t>((*dat)[i + 1]) << 8;
        ASSERT_EQ(cur, static_cast<uint16_t>(prev + 1)) << "word " << i / 2;
    }
    // The recording is on the card as the client lists and downloads it.
    auto t = Request(c, "CFF,data\\test0001.hdr");
    EXPECT_EQ(t.data, *hdr);
    EXPECT_EQ(t.reply, "OK");
}

TEST(SimExtCardStore, HeaderOfTwoWordChannelsAndSlowRates) {
    std::tm built{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give March 2024.
    built.tm_year = 124;
    built.tm_mon = 2;
    built.tm_mday = 5;
    built.tm_hour = 14;
    built.tm_min = 3;
    built.tm_sec = 9;
    // Slot 3, channel index 0, two words per sample, format 3; the next channel has one word and
    // format 0.
    SimHeaderChannel pl{3, 0, 2, 3, "25000", ""};
    SimHeaderChannel fr{3, 1, 1, 0, "1kHz", ""};
    SimHeaderMark mk{150, "14:03:09", "v1.wav", "memo"};
    auto L = SimBuildCardHeader("A.B.hdr", "A.B.dat", 0.5, {pl, fr}, 10, {mk}, built);
    EXPECT_EQ(L[0], "DATASET A_B_hdr");
    EXPECT_EQ(L[2], "DATE 03-05-2024");
    EXPECT_EQ(L[3], "TIME 14:03:09");
    // At 0.5 Hz the header gives the time between samples, 1 / 0.5 = 2 s, in place of the RATE
    // line.
    EXPECT_EQ(L[4], "INTERVAL 2.000");
    EXPECT_EQ(L[8], "SERIES CH_30,CH_30(2),CH_31");
    // A two-word channel fills two series, the second marked (2) with slope 1 and offset 0 as
    // fillers. Two channels thus make three series, and the rows of names, slopes, offsets and
    // units must stay the same length.
    EXPECT_EQ(L[9], "SLOPE 1.000000e+00,1,4.000000e-05");
    EXPECT_EQ(L[10], "Y_OFFSET 0.000000e+00,0,0.000000e+00");
    EXPECT_EQ(L[11], "VERT_UNITS  , ,kHz");
    EXPECT_EQ(L[12], "NUM_SERIES 3");
    EXPECT_EQ(L[19], "MARK 150,14:03:09,v1.wav,memo");
    EXPECT_EQ(L[22], "END 10");
    EXPECT_EQ(L[23], "CH30 RANGE=25000,FILTER=,NAME=3-1,MIN=-25000.000,MAX=25000.000,FMT=3");
    EXPECT_EQ(L[24], "CH30(2) RANGE=25000,FILTER=,NAME=3-1");
    EXPECT_EQ(L[25], "CH31 RANGE=1kHz,FILTER=,NAME=3-2,MIN=-1.000,MAX=1.000,FMT=0");
}

TEST(SimExtCardStore, FixtureRecordingWithVoiceMemos) {
    auto rec = exttest::StartRecorder("127.0.0.148", *SimCardSetPreset("default"));
    auto& card = SimCardStoreOf(*rec);
    SimCardRecordingSpec spec;
    spec.rows = 500;
    // The explicit length of 8 keeps the bytes after the embedded NUL, where a plain literal would
    // end at RIFF.
    spec.voiceMemos = {{"TEST0001_1.wav", std::string("RIFF\0one", 8)}, {"TEST0001_2.wav", "RIFFtwo"}};
    spec.extraMarks = {{70, "10:00:07", "..\\evil.wav", "a wave"}};
    ASSERT_TRUE(card.addRecording(spec));
    EXPECT_EQ(card.paths(), (std::vector<std::string>{"DATA\\TEST0001.hdr", "DATA\\TEST0001.dat",
                                                      "DATA\\TEST0001_1.wav", "DATA\\TEST0001_2.wav"}));
    // 500 rows of 4 bytes.
    EXPECT_EQ(card.fileSize("DATA\\TEST0001.dat"), 2000u);
    Client c("127.0.0.148");
    ASSERT_TRUE(c.ok());
    auto hdr = Request(c, "CFF,data\\test0001.hdr");
    ASSERT_EQ(hdr.reply, "OK");
    auto L = CrLfLines(hdr.data);
    EXPECT_EQ(L[17], "NUM_SAMPS 500");
    // A memo gets its own mark, at rows 10 and 20 and one second apart; the extra marks follow
    // them.
    EXPECT_EQ(L[19], "MARK 10,10:00:00,TEST0001_1.wav,memo 0");
    EXPECT_EQ(L[20], "MARK 20,10:00:01,TEST0001_2.wav,memo 1");
    EXPECT_EQ(L[21], "MARK 70,10:00:07,..\\evil.wav,a wave");
    EXPECT_EQ(Request(c, "CFF,data\\test0001_1.wav").data, std::string("RIFF\0one", 8));
    // A mark's file name goes into the header as given, parent step included, but a request for
    // such a path is refused.
    EXPECT_EQ(Request(c, "CFF,DATA\\..\\evil.wav").reply, "NG");
}

TEST(SimExtCardStore, PatternFileReadsAtAnyOffset) {
    SimCardStore card;
    // The odd size leaves half a word at the end, so the last byte is the low byte of word 100000.
    ASSERT_TRUE(card.addPatternFile("P.DAT", 200001));
    auto c = card.content("p.dat");
    ASSERT_TRUE(c);
    std::string whole(200001, '\0');
    ASSERT_EQ(c->read(0, whole.data(), whole.size() + 10), whole.size());
    for (size_t b = 0; b < whole.size(); ++b) {
        uint16_t w = static_cast<uint16_t>(b / 2);
        ASSERT_EQ(static_cast<uint8_t>(whole[b]), (b & 1) ? (w >> 8) : (w & 0xFF)) << b;
    }
    // Odd offsets begin in the middle of a word, 131071 is the last byte before the counter wraps
    // to 0, and 200000 is the last byte of the file.
    for (uint64_t off : {1ull, 2ull, 3ull, 131071ull, 199999ull, 200000ull}) {
        for (size_t n : {1u, 2u, 3u, 7u}) {
            char buf[8];
            size_t got = c->read(off, buf, n);
            // Reads near the end come back short: 3 bytes from 199999 yield 2.
            ASSERT_EQ(got, std::min<size_t>(n, 200001 - off));
            EXPECT_EQ(std::string(buf, got), whole.substr(off, got)) << off << " " << n;
        }
    }
    char b;
    EXPECT_EQ(c->read(200001, &b, 1), 0u);
}

TEST(SimExtCardStore, RecordingStraightAfterStartGoesToTheCard) {
    auto cfg = SimRecorder::DefaultConfig();
    cfg.slots = {SimMakeCard(1, 1, 2)};
    cfg.pattern = SimPattern::Counter;
    cfg.rateCode = 12;
    cfg.framesPerBlock = 100;
    SimRecorder rec("127.0.0.146", cfg);
    rec.start();
    // No card command and no look at the card store before the recording.
    Client c("127.0.0.146");
    Client data("127.0.0.146", kSimDataPort);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(c.q("RMT 80"), "OK");
    EXPECT_EQ(c.q("SFN FIRST,3"), "OK");
    EXPECT_EQ(c.q("RMT 40"), "OK");
    // Remembers how many blocks have gone out so far; waiting for three more makes sure the
    // recording has data in it, without relying on a fixed sleep.
    const size_t blocks = rec.waitFor([&] { return !rec.armings().empty(); }, 10s) ? rec.armings().back().blocks : 0;
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings().back().blocks >= blocks + 3; }, 10s));
    EXPECT_EQ(c.q("RMT 20"), "OK");
    EXPECT_EQ(c.q("RMT 80"), "OK");
    // The files are looked at once the arming has finished. This is also where the test first asks
    // for the card store, so the recording had to reach the card without that call.
    ASSERT_TRUE(rec.waitFor([&] { return rec.armings().back().finished; }, 10s));
    auto& card = SimCardStoreOf(rec);
    ASSERT_EQ(card.recordings(), std::vector<std::string>{"DATA\\FIRST.hdr"});
    auto dat = card.fileSize("DATA\\FIRST.dat");
    ASSERT_TRUE(dat);
    EXPECT_GT(*dat, 0u);
    EXPECT_EQ(*dat % 4, 0u);
}

TEST(SimExtCardStore, DoubleByteNamesKeepTheirSecondByte) {
    // "\x95\x5C" is one Shift-JIS character whose second byte has the value of '\'.
    const std::string kanji = "\x95\x5C";
    auto rec = exttest::StartRecorder("127.0.0.236", *SimCardSetPreset("default"));
    auto& card = SimCardStoreOf(*rec);
    ASSERT_TRUE(card.addFile(kanji + ".DAT", "1", kT));
    // The folder and the file both contain the byte 5C, so splitting the path at every such byte
    // would tear the names apart.
    ASSERT_TRUE(card.addFile(kanji + "\\" + kanji + ".DAT", "22", kT));
    Client c("127.0.0.236");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(Listing(c), (std::vector<std::string>{"20,C:\\," + kanji + ".DAT,1,4A21,6C2F",
                                                    "10,C:\\," + kanji + ",0,4A21,6C2F",
                                                    "20,C:\\" + kanji + "," + kanji + ".DAT,2,4A21,6C2F", "OK"}));
    // The lower-case ending shows that matching without regard to case also works next to
    // double-byte characters.
    Transfer t = Request(c, "CFF," + kanji + "\\" + kanji + ".dat");
    EXPECT_FALSE(t.broken);
    EXPECT_EQ(t.data, "22");
    EXPECT_EQ(t.reply, "OK");
    EXPECT_TRUE(card.exists(kanji + ".dat"));
}
