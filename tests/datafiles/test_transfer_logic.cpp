// File Transfer without a recorder: card and PC names, the PC folder filter, the card
// tree, sorting, the profile and the staged placing of a copy.
#include "datafiles/CCardTree.h"
#include "datafiles/CStagedCopy.h"
#include "datafiles/CTransferList.h"
#include "datafiles/RecFileIo.h"
#include "datafiles/SFileTransferProfile.h"
#include "datafiles/TransferNames.h"
#include "model/NumText.h"
#include "tests/datafiles/DataFilesTestSupport.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/RecoveryCheck.h"
#include "datafiles/Attribute.h"
#include "model/CFileChange.h"
#include "model/OwnFiles.h"

#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <optional>
#include <iterator>

namespace {

// "\x95\x5C" and "\x83\x5C" are Shift-JIS characters whose second byte is '\';
// "\x83\x41" one whose second byte is 'A'.
const std::string kHyou = "\x95\x5C";
// As a folder name this ends in the byte of the separator itself, so kSo + "\\" holds that byte
// twice in a row and only the second one divides the path.
const std::string kSo = "\x83\x5C";
// Lowering the second byte from 0x41 to 0x61 would make a different character, so a conversion
// that goes byte by byte shows up in the rows that use this one.
const std::string kKataA = "\x83\x41";

// Each row goes through MapCardFile once. The card's file name comes out in lower case with its
// ending changed, while the card folder and the PC folder in front of it keep their case and
// bytes. The header is the file that gets full paths on both sides; for the data file the PC name
// alone is checked.
TEST(TransferNames, CardNamesBecomePcNamesByteForByte)
{
    const struct {
        std::string card, folder, target;
        std::string pcName, cardPath, pcHdr, pcDat;
    } cases[] = {
        {"TEST0001.DAT", "DATA\\", "/pc/rec", "test0001.hdr", "DATA\\test0001.hdr", "/pc/rec/test0001.hdr",
         "test0001.dat"},
        {"T1.dat", "", "/pc/rec/", "t1.hdr", "t1.hdr", "/pc/rec/t1.hdr", "t1.dat"},
        // Only the last ".dat" changes.
        {"A.DAT.DAT", "", "/x", "a.dat.hdr", "a.dat.hdr", "/x/a.dat.hdr", "a.dat.dat"},
        {"Mixed.Dat", "D\\SUB\\", "x", "mixed.hdr", "D\\SUB\\mixed.hdr", "x/mixed.hdr", "mixed.dat"},
        // Second bytes stay as they are: '\' and 'A' inside double-byte characters.
        {kHyou + ".DAT", kSo + "\\", "/t", kHyou + ".hdr", kSo + "\\" + kHyou + ".hdr", "/t/" + kHyou + ".hdr",
         kHyou + ".dat"},
        {kKataA + "B.DAT", "", "/t", kKataA + "b.hdr", kKataA + "b.hdr", "/t/" + kKataA + "b.hdr",
         kKataA + "b.dat"},
    };
    for (const auto& c : cases) {
        // A refused name gives a result that tests false, so the ASSERT has to stand before the
        // fields are read through it.
        auto n = MapCardFile(c.card, c.folder, c.target);
        ASSERT_TRUE(n) << c.card;
        EXPECT_EQ(n->pcName, c.pcName);
        EXPECT_EQ(n->cardPath, c.cardPath);
        EXPECT_EQ(n->pcHdrPath, c.pcHdr);
        EXPECT_EQ(n->pcDatName, c.pcDat);
    }
}

// A name is refused for a separator, "..", a control byte or 0x7F, an empty stem, or an ending
// that is not exactly ".dat" in either case. MapCardFile has to refuse the same names itself, so a
// caller that skips IsPlainCardName still gets no path out of them.
TEST(TransferNames, OnlyPlainCardNamesAreUsed)
{
    // The name with a zero byte is built with its length, 7. Made from the literal alone the
    // string would end after "a" and test another name.
    const std::string refused[] = {
        "../x.DAT", "..\\x.DAT", "a/b.DAT", "a\\b.DAT", "a..b.DAT", std::string("a\0b.DAT", 7), "a\tb.DAT",
        "a\x7F.DAT", ".DAT", "", "x.HDR", "x.DATA", "x.DA T",
    };
    for (const std::string& name : refused) {
        EXPECT_FALSE(IsPlainCardName(name)) << name;
        EXPECT_FALSE(MapCardFile(name, "DATA\\", "/t"));
    }
    // A blank inside the stem is allowed, and so is a '\' that is the second byte of a double-byte
    // character. The check for separators therefore has to step over whole characters, not bytes.
    for (const std::string& name : {std::string("x.DAT"), std::string("a b.dat"), kHyou + ".DAT",
                                    "A" + kSo + "B.Dat"})
        EXPECT_TRUE(IsPlainCardName(name)) << name;
}

// The extension counts anywhere past the first character, in either case. "a.hdr.txt" is listed
// although it ends in .txt, and "..hdr" has ".hdr" at index 1 and is listed, while ".hdr" has it
// at index 0 and is not.
TEST(TransferNames, PcFolderFilterAndPaths)
{
    const struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"X.HDR", true},     {"a.hdr.txt", true}, {".hdr", false},  {"..hdr", true}, {"rec.dat", true},
        {"memo.WAV", true},  {"notes.txt", false}, {"hdr", false},  {"x.hd", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsRecordingFileName(c.name), c.listed) << c.name;
    // One slash stands between the parts whether or not the folder ends in one. An empty folder
    // adds none, since "/c" would point to the root instead of staying relative.
    EXPECT_EQ(JoinPcPath("/a/b", "c"), "/a/b/c");
    EXPECT_EQ(JoinPcPath("/a/b/", "c"), "/a/b/c");
    EXPECT_EQ(JoinPcPath("", "c"), "c");
}

// The first FILENAME line with a value names the PC's data file; every other byte stays.
TEST(TransferNames, HeaderNamesTheDataFileAsThePcHasIt)
{
    // The value replaced runs from the first non-blank after the key to the last one before
    // trailing blanks and CRs. In the "blanks kept" row just the 12 bytes of TEST0001.dat change.
    // A value with a drive and folder is replaced whole by the bare name, and FILENAMES is not
    // taken for the key FILENAME.
    const struct {
        const char* name;
        std::string header;
        // Without a value there is nothing to rewrite: the header has the exact name already, or
        // no line that gives one. The comparison minds case, so TEST0001.dat against test0001.dat
        // is a rewrite.
        std::optional<std::string> named;
    } cases[] = {
        {"CR LF", "VERSION 1\r\nFILENAME TEST0001.DAT\r\nEND 1\r\n", "VERSION 1\r\nFILENAME test0001.dat\r\nEND 1\r\n"},
        {"LF, no last line end", "FILENAME TEST0001.dat\nX", "FILENAME test0001.dat\nX"},
        {"blanks kept", "  FILENAME \tTEST0001.dat  \r\r\n", "  FILENAME \ttest0001.dat  \r\r\n"},
        {"FILE_NAME", "FILE_NAME C:\\DATA\\TEST0001.DAT\r\n", "FILE_NAME test0001.dat\r\n"},
        {"an empty one first", "FILENAME \r\nFILENAME TEST0001.dat\r\nFILENAME b\r\n",
         "FILENAME \r\nFILENAME test0001.dat\r\nFILENAME b\r\n"},
        {"only the first", "FILENAME a.dat\r\nFILENAME b.dat\r\n", "FILENAME test0001.dat\r\nFILENAME b.dat\r\n"},
        {"named already", "FILENAME test0001.dat \r\n", std::nullopt},
        {"none", "VERSION 1\r\nFILENAMES x\r\nMARKFILE TEST0001.DAT\r\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HeaderNamingDataFile(c.header, "test0001.dat"), c.named) << c.name;
    // Double-byte names keep their bytes.
    EXPECT_EQ(HeaderNamingDataFile("FILENAME " + kHyou + ".DAT\r\n", kHyou + ".dat"),
              "FILENAME " + kHyou + ".dat\r\n");
}

// ---- card tree -----------------------------------------------------------------------------

struct Card {
    // Runs in parallel with files: files[i] holds the files of dirs[i]. Add() pushes to both,
    // which keeps the indices equal, and the index of a folder here is the number the tree shows
    // for it.
    std::vector<SDataDirInfo> dirs;
    std::vector<std::vector<SDataFileInfo>> files;
    SDataInfo info{};
    // Builds the records with fixed-size arrays that the tree reads. snprintf gets the size of
    // each array, so a longer text would be cut and still end in a zero.
    void Add(const std::string& rel, std::vector<std::string> names = {})
    {
        SDataDirInfo d{};
        std::snprintf(d.full_path, sizeof d.full_path, "C:\\%s", rel.c_str());
        std::snprintf(d.rel_path, sizeof d.rel_path, "%s", rel.c_str());
        dirs.push_back(d);
        std::vector<SDataFileInfo> f;
        for (const auto& n : names) {
            SDataFileInfo fi{};
            std::snprintf(fi.name, sizeof fi.name, "%s", n.c_str());
            f.push_back(fi);
        }
        files.push_back(f);
    }
    // Sets the raw pointers only now, because each push_back in Add() can move the storage they
    // would point to. The returned view holds while this Card lives and no further folder is
    // added; after another Add() it has to be fetched again.
    const SDataInfo& Info()
    {
        for (std::size_t i = 0; i < dirs.size(); ++i) {
            // For a folder without files data() may be null; file_count is 0 then, so nothing may
            // be read through it.
            dirs[i].files = files[i].data();
            dirs[i].file_count = static_cast<uint32_t>(files[i].size());
        }
        info.valid = 1;
        info.dir_count = static_cast<uint32_t>(dirs.size());
        info.dirs = dirs.data();
        return info;
    }
};

// "text[dir]" per item, depth-first, children indented by two blanks.
std::string Dump(const CCardTree& t, int item = 0, int depth = 0)
{
    // The items lie in one flat vector and name their children by index, with item 0 as the root,
    // so the recursion passes indices and starts at 0.
    const SCardTreeItem& it = t.Items()[static_cast<std::size_t>(item)];
    std::string out = std::string(static_cast<std::size_t>(depth) * 2, ' ') + it.text;
    // An item made just as a link in a longer path has a negative dirIndex and is printed without
    // a bracket.
    if (it.dirIndex >= 0) out += "[" + std::to_string(it.dirIndex) + "]";
    out += "\n";
    for (int c : it.children) out += Dump(t, c, depth + 1);
    return out;
}

// The place of an item comes from its path, not from its position in the list: DEEP is added
// fifth, after LOG, and still hangs under SUB. Its bracket shows 4, the index in the card's list.
TEST(CardTree, NestedFoldersHangAtTheirPath)
{
    Card card;
    // The empty relative path is the card itself and becomes item 0, shown as "Memory Card".
    card.Add("");
    card.Add("DATA\\");
    card.Add("DATA\\SUB\\");
    card.Add("LOG\\");
    card.Add("DATA\\SUB\\DEEP\\");
    card.Add("  X\\");         // leading blanks of the path are dropped
    card.Add(kSo + "\\");       // the second byte '\' does not split
    card.Add("ORPHAN\\LEAF\\");  // its parent folder was never listed
    CCardTree t;
    // Without a folder to return to, the root is selected.
    t.Build(card.Info(), nullptr);
    EXPECT_EQ(Dump(t), "Memory Card[0]\n"
                       "  DATA[1]\n"
                       "    SUB[2]\n"
                       "      DEEP[4]\n"
                       "  LOG[3]\n"
                       "  X[5]\n"
                       "  " + kSo + "[6]\n"
                       "  ORPHAN\n"
                       "    LEAF[7]\n");
    // The root has an image of its own; a folder below it uses image 1.
    EXPECT_EQ(t.Items()[0].image, 0);
    EXPECT_EQ(t.Items()[1].image, 1);
    EXPECT_EQ(t.Selected(), 0);

    // Build() takes the folder to select again as its relative path, since item indices may change
    // when the tree is rebuilt. A path that is no longer on the card falls back to the root.
    const std::string sub = "DATA\\SUB\\";
    t.Build(card.Info(), &sub);
    EXPECT_EQ(t.Items()[static_cast<std::size_t>(t.Selected())].text, "SUB");
    // Two kinds of index meet here. Selected() gives an index into Items(), and Select() takes one
    // but returns the index in the card's folder list, here 2 for the third folder added.
    EXPECT_EQ(t.Select(t.Selected()), 2);
    const std::string gone = "GONE\\";
    t.Build(card.Info(), &gone);
    EXPECT_EQ(t.Selected(), 0);
    // ORPHAN is the root's last child. It was made to hold LEAF and has no entry in the card's
    // list, so a caller must be ready for -1 from a selected item.
    EXPECT_EQ(t.Select(t.Items()[0].children.back()), -1);  // ORPHAN carries no folder
    // An empty tree has no root to select, hence -1 here where a built tree gives 0.
    t.Clear();
    EXPECT_TRUE(t.Empty());
    EXPECT_EQ(t.Selected(), -1);
}

// ---- sorting -------------------------------------------------------------------------------

std::vector<std::string> Names(const CTransferList& l)
{
    std::vector<std::string> out;
    for (const auto& e : l.Entries()) out.push_back(e.name);
    return out;
}

// The rows start in an order that none of the expected results has, so a list left unsorted fails.
// As text "1000" would come before "900", so the size column has to compare numbers, and
// 5000000000 needs more than 32 bits.
std::vector<STransferEntry> SortEntries()
{
    return {
        {"b.dat", "2024/01/02 00:00:00", 1000, 0},
        {"A.dat", "2024/01/03 00:00:00", 900, 1},
        {"c.DAT", "2024/01/01 00:00:00", 5000000000ull, 2},
    };
}

// A click flips the flag of its column and sorts by it, 1 being ascending. For the clicks 0, 2, 0
// the name flag goes to 1, the size flag to 1, then the name flag back to 0, which leaves the
// names descending: c, b, A. A single flag shared by the columns would end at 1.
TEST(TransferList, ColumnsSortByTextWithoutCaseOrBySize)
{
    const struct {
        std::vector<int> clicks;
        std::vector<std::string> order;
        int last;
    } cases[] = {
        // Stored column 1 with flag 0: dates descending.
        {{}, {"A.dat", "b.dat", "c.DAT"}, 1},
        // Size: ascending on the first click (900 before 1000; 5 GB last), descending on the second.
        {{2}, {"A.dat", "b.dat", "c.DAT"}, 2},
        {{2, 2}, {"c.DAT", "b.dat", "A.dat"}, 2},
        {{0}, {"A.dat", "b.dat", "c.DAT"}, 0},
        {{0, 0}, {"c.DAT", "b.dat", "A.dat"}, 0},
        {{1}, {"c.DAT", "b.dat", "A.dat"}, 1},
        {{0, 2, 0}, {"c.DAT", "b.dat", "A.dat"}, 0},  // each column keeps its own flag
        {{7}, {"A.dat", "b.dat", "c.DAT"}, 1},         // no such column
    };
    for (const auto& c : cases) {
        CTransferList l;
        // The state is set first because SetEntries() sorts by it: the row without clicks is in
        // order with no call to Sort().
        l.SetSortState(1, 0);
        l.SetEntries(SortEntries());
        for (int col : c.clicks) l.ClickColumn(col);
        EXPECT_EQ(Names(l), c.order) << ::testing::PrintToString(c.clicks);
        EXPECT_EQ(l.LastColumn(), c.last);
    }
}

TEST(TransferList, StoredSortState)
{
    CTransferList l;
    // Column 5 is still reported as the last column, so it can be stored again unchanged, but the
    // 1 given with it reaches none of the three flags.
    l.SetSortState(5, 1);  // no such column: sorted by date, every flag 0
    l.SetEntries(SortEntries());
    EXPECT_EQ(Names(l), (std::vector<std::string>{"A.dat", "b.dat", "c.DAT"}));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(l.Asc(c), 0);
    EXPECT_EQ(l.LastColumn(), 5);
    // The entries held already are put in the new order by Sort(). Size with flag 1 is ascending:
    // 900, 1000, 5000000000.
    l.SetSortState(2, 1);
    l.Sort();
    EXPECT_EQ(Names(l), (std::vector<std::string>{"A.dat", "b.dat", "c.DAT"}));
    EXPECT_EQ(l.LastColumnAsc(), 1);
    // Only the first 200 bytes of a text count.
    STransferEntry a{std::string(200, 'x') + "b", "", 0, 0}, b{std::string(200, 'X') + "a", "", 0, 1};
    // The texts differ in byte 201, 'b' against 'a', and in the case of the 200 bytes before it. A
    // result of 0 needs both the cut at 200 and a comparison that ignores case.
    EXPECT_EQ(CTransferList::Compare(a, b, 0), 0);
}

// ---- profile -------------------------------------------------------------------------------

class RecordingSection : public IProfileSection {
public:
    bool ReadText(const std::string& k, std::string& v) override { return Find(k, v); }
    bool ReadInt(const std::string& k, long& v) override
    {
        std::string s;
        if (!Find(k, s)) return false;
        return ParseInt64(s, reinterpret_cast<long long&>(v));
    }
    bool ReadPath(const std::string& k, std::string& v) override { return Find(k, v); }
    void WriteText(const std::string& k, const std::string& v) override { written.emplace_back(k, v); }
    void WriteInt(const std::string& k, long v) override { written.emplace_back(k, std::to_string(v)); }
    void WritePath(const std::string& k, const std::string& v) override { written.emplace_back(k, v); }
    // A key that is not stored returns false and leaves v as it was.
    bool Find(const std::string& k, std::string& v)
    {
        auto it = stored.find(k);
        if (it == stored.end()) return false;
        v = it->second;
        return true;
    }
    // What a test wants to be read goes in here. Writes go to the separate list below, so a
    // Write() cannot change what a later Read() finds.
    std::map<std::string, std::string> stored;
    // A vector keeps the order of the writes, which the test compares along with the values; a map
    // would lose it.
    std::vector<std::pair<std::string, std::string>> written;
};

TEST(FileTransferProfile, DefaultsAndWriteOrder)
{
    RecordingSection s;
    SFileTransferProfile p;
    // The second argument is the target folder to use when the section has none stored. The second
    // Read() below shows that a stored folder goes before it.
    p.Read(s, "/data/rec/");
    EXPECT_EQ(p.tgtFolder, "/data/rec/");
    EXPECT_EQ(p.calChk, 0);
    EXPECT_EQ(p.calFile, "");
    EXPECT_EQ(p.srcLastColumn, 1);
    EXPECT_EQ(p.tgtLastColumn, 1);
    EXPECT_EQ(p.srcLastAsc, 0);
    EXPECT_EQ(p.tgtLastAsc, 0);
    p.Write(s);
    using KV = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(s.written, (KV{{"Tgt_Folder", "/data/rec/"},
                             {"CalFile", ""},
                             {"CalChk", "0"},
                             {"SRC_Last_Column", "1"},
                             {"TGT_Last_Column", "1"},
                             {"SRC_Last_ASC", "0"},
                             {"TGT_Last_ASC", "0"}}));
    // A stored column outside 0..2 is written back as it is, without its flag.
    s.stored = {{"Tgt_Folder", "/t"}, {"SRC_Last_Column", "5"}, {"TGT_Last_Column", "2"}, {"TGT_Last_ASC", "1"},
                {"CalChk", "1"},      {"CalFile", "/c.cal"}};
    // The seven pairs of the first Write() are still in the list and would stand in front of the
    // new ones.
    s.written.clear();
    p.Read(s, "/unused");
    p.Write(s);
    // SRC_Last_ASC is missing because column 5 has no flag to store. Column 2 is a real one, so
    // TGT_Last_ASC is written with the 1 that was read.
    EXPECT_EQ(s.written, (KV{{"Tgt_Folder", "/t"},
                             {"CalFile", "/c.cal"},
                             {"CalChk", "1"},
                             {"SRC_Last_Column", "5"},
                             {"TGT_Last_Column", "2"},
                             {"TGT_Last_ASC", "1"}}));
}

// ---- PC folder and staged copies -----------------------------------------------------------

class TransferFiles : public dftest::TempDirTest {
protected:
    void TearDown() override
    {
        // The hooks capture locals of the test by reference. After an ASSERT has ended a test
        // early the hook would still be set and refer to variables that are gone, so it is cleared
        // here, before the base class does its own work on the folder.
        SetFileFaultHook({});
        dftest::TempDirTest::TearDown();
    }
};

TEST_F(TransferFiles, RecordingFilesOfAFolder)
{
    Put("x.HDR", "h");
    Put("x.dat", std::string(1000, 'd'));
    Put("a.hdr.txt", "");
    Put("notes.txt", "n");
    Put(".hdr", "");
    // The name passes the filter, but it is a folder, so the scan has to leave it out by its type.
    ASSERT_EQ(::mkdir(Path("dir.dat").c_str(), 0700), 0);
    struct utimbuf t {};
    t.actime = t.modtime = 1700000000;  // 2023-11-14 22:13:20 UTC
    ASSERT_EQ(::utime(Path("x.dat").c_str(), &t), 0);
    auto entries = ScanRecordingFiles(m_Dir);
    std::map<std::string, STransferEntry> by;
    for (const auto& e : entries) by[e.name] = e;
    // These are x.HDR, x.dat and a.hdr.txt. An empty file counts like the others.
    EXPECT_EQ(by.size(), 3u);
    ASSERT_TRUE(by.count("x.dat"));
    EXPECT_EQ(by["x.dat"].size, 1000u);
    // The expected text is made with the same local time conversion, so the test does not depend
    // on the time zone of the machine.
    EXPECT_EQ(by["x.dat"].date, FormatLocalTime(1700000000, "%Y/%m/%d %H:%M:%S"));
    EXPECT_TRUE(by.count("x.HDR"));
    EXPECT_TRUE(by.count("a.hdr.txt"));
    // A folder that cannot be found gives an empty list, the same as one without recordings.
    EXPECT_TRUE(ScanRecordingFiles(Path("missing")).empty());
}

// Files() puts the data file first, the remaining files by name and the header last, and Place()
// renames in that order. Whoever sees the new header therefore finds the data file it names in
// place already.
TEST_F(TransferFiles, StagedFilesGoIntoPlaceHeaderLast)
{
    std::vector<std::string> renamed;
    CStagedCopy s;
    ASSERT_EQ(s.Create(m_Dir), 0);
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // Files() or Place() looks at the folder.
    std::ofstream(s.PathOf("r.hdr")) << "new hdr";
    std::ofstream(s.PathOf("r.dat")) << "new dat";
    std::ofstream(s.PathOf("v2.wav")) << "w2";
    std::ofstream(s.PathOf("v1.wav")) << "w1";
    const auto files = s.Files("r.hdr", "r.dat");
    // v2.wav was written before v1.wav, so the order in between comes from the names and not from
    // their creation.
    EXPECT_EQ(files, (std::vector<std::string>{"r.dat", "v1.wav", "v2.wav", "r.hdr"}));
    EXPECT_TRUE(s.Existing(files).empty());
    SetFileFaultHook([&](EFileStep step, const std::string& path) {
        // The files' last renames, into their names (not into own temporaries on the way,
        // nor the change's record).
        if (step == EFileStep::Rename && ownfiles::OwnerOf(NameOf(path)) == 0 &&
            NameOf(path).rfind(".qv580-change.", 0) != 0)
            renamed.push_back(NameOf(path));
        // 0 lets the step go ahead. An errno value here would make the step fail with it, as the
        // tests below do.
        return 0;
    });
    ASSERT_EQ(s.Place(files), 0);
    EXPECT_EQ(renamed, files);
    const std::string staging = s.Folder();
    s.Remove();
    EXPECT_FALSE(Exists(NameOf(staging)));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"r.dat", "r.hdr", "v1.wav", "v2.wav"}));
    EXPECT_EQ(Get("r.hdr"), "new hdr");
}

// The staged header is rewritten in the private folder; nothing in the target folder changes.
TEST_F(TransferFiles, StagedHeaderNamesTheDataFileBeforeItIsPlaced)
{
    CStagedCopy s;
    ASSERT_EQ(s.Create(m_Dir), 0);
    std::ofstream(s.PathOf("r.hdr"), std::ios::binary) << "VERSION 1\r\nFILENAME R.DAT\r\n";
    std::ofstream(s.PathOf("r.dat"), std::ios::binary) << "d";
    // The mode is set outright so that the check below can tell whether the rewritten header kept
    // it, whatever mode a new file would get.
    ASSERT_EQ(::chmod(s.PathOf("r.hdr").c_str(), 0640), 0);
    EXPECT_EQ(s.NameDataFile("r.hdr", "r.dat"), "");
    EXPECT_EQ(s.Files("r.hdr", "r.dat"), (std::vector<std::string>{"r.dat", "r.hdr"}));
    // The staging folder lies inside the target folder and is the one entry there, so the rewrite
    // left no temporary beside it.
    EXPECT_EQ(Entries(), std::vector<std::string>{NameOf(s.Folder())});
    std::ifstream in(s.PathOf("r.hdr"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "VERSION 1\r\nFILENAME r.dat\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(s.PathOf("r.hdr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Named already: the file is not written again.
    const ino_t before = st.st_ino;
    EXPECT_EQ(s.NameDataFile("r.hdr", "r.dat"), "");
    ASSERT_EQ(::stat(s.PathOf("r.hdr").c_str(), &st), 0);
    // A rewrite through a second file renamed over the first would show another inode number.
    EXPECT_EQ(st.st_ino, before);
    // A header that is not there is an error.
    EXPECT_NE(s.NameDataFile("x.hdr", "x.dat"), "");
}

// The first round fails at the last file and must restore the folder; the second runs without a
// fault and must replace both files. No Remove() is called: the end of each block destroys the
// CStagedCopy, and its staging folder has to be gone when the entries are listed.
TEST_F(TransferFiles, ReplacingKeepsTheOldFilesUntilTheNewStand)
{
    Put("r.hdr", "old hdr");
    Put("r.dat", "old dat");
    Put("keep.txt", "k");
    {
        CStagedCopy s;
        ASSERT_EQ(s.Create(m_Dir), 0);
        std::ofstream(s.PathOf("r.hdr")) << "new hdr";
        std::ofstream(s.PathOf("r.dat")) << "new dat";
        std::ofstream(s.PathOf("v.wav")) << "voice";
        const auto files = s.Files("r.hdr", "r.dat");
        EXPECT_EQ(s.Existing(files), (std::vector<std::string>{"r.dat", "r.hdr"}));
        // The header's rename fails: everything goes back.
        int renames = 0;
        SetFileFaultHook([&](EFileStep step, const std::string& path) {
            // Just the first rename onto r.hdr fails. A later one, which may be the old header on
            // its way back, is let through.
            return step == EFileStep::Rename && path == Path("r.hdr") && ++renames == 1 ? EIO : 0;
        });
        EXPECT_EQ(s.Place(files), EIO);
        SetFileFaultHook({});
        EXPECT_FALSE(s.Kept());
    }
    // v.wav was in place before the header failed and had no old file, so going back means that it
    // disappears.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"keep.txt", "r.dat", "r.hdr"}));
    EXPECT_EQ(Get("r.hdr"), "old hdr");
    EXPECT_EQ(Get("r.dat"), "old dat");
    {
        CStagedCopy s;
        ASSERT_EQ(s.Create(m_Dir), 0);
        std::ofstream(s.PathOf("r.hdr")) << "new hdr";
        std::ofstream(s.PathOf("r.dat")) << "new dat";
        ASSERT_EQ(s.Place(s.Files("r.hdr", "r.dat")), 0);
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"keep.txt", "r.dat", "r.hdr"}));
    EXPECT_EQ(Get("r.hdr"), "new hdr");
    EXPECT_EQ(Get("r.dat"), "new dat");
}

TEST_F(TransferFiles, AnOldFileThatCannotGoBackIsKept)
{
    Put("r.hdr", "old hdr");
    Put("r.dat", "old dat");
    {
        CStagedCopy s;
        ASSERT_EQ(s.Create(m_Dir), 0);
        std::ofstream(s.PathOf("r.hdr")) << "new hdr";
        std::ofstream(s.PathOf("r.dat")) << "new dat";
        // The header cannot go into place, and the old data, once replaced, cannot go back.
        int dataRenames = 0;
        // The first rename onto r.dat puts the new data in place and succeeds. Then each rename
        // onto r.hdr fails, and the second onto r.dat, which would bring the old data back, fails
        // too.
        SetFileFaultHook([&](EFileStep step, const std::string& path) {
            if (step != EFileStep::Rename) return 0;
            if (path == Path("r.hdr")) return EIO;
            return path == Path("r.dat") && ++dataRenames > 1 ? EIO : 0;
        });
        EXPECT_EQ(s.Place(s.Files("r.hdr", "r.dat")), EIO);
        SetFileFaultHook({});
        // Kept() tells that an old file is still held under another name. The end of the block
        // must then not clear it away, since it is the last copy of the old data.
        EXPECT_TRUE(s.Kept());
    }
    // The old data file is held under an own name beside its change record.
    EXPECT_FALSE(Exists("r.dat"));
    EXPECT_EQ(Get("r.hdr"), "old hdr");
    int records = 0, kept = 0;
    for (const std::string& e : Entries()) {
        records += e.rfind(".qv580-change.", 0) == 0 ? 1 : 0;
        // OwnerOf() gives 0 for ordinary names, so this counts files under the program's own
        // names, and the content picks out the one with the old data.
        kept += ownfiles::OwnerOf(e) != 0 && Get(e) == "old dat" ? 1 : 0;
    }
    EXPECT_EQ(records, 1);
    EXPECT_EQ(kept, 1);
    // The next look at the folder puts the old recording back.
    RecoverFolder(m_Dir);
    EXPECT_EQ(Get("r.dat"), "old dat");
    EXPECT_EQ(Get("r.hdr"), "old hdr");
    // The record and the own name are used up by the recovery; a second look at the folder finds
    // nothing left to do.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"r.dat", "r.hdr"}));
}

// What a kill at any step of an overwrite leaves: the old recording or the new one, once
// the folder has been opened again.
TEST_F(TransferFiles, AKillAtAnyStepOfAnOverwriteLeavesTheOldOrTheNewRecording)
{
    const std::vector<std::string> oldHeader = dftest::MinimalHeader();
    std::vector<std::string> newHeader = oldHeader;
    dftest::SetLine(newHeader, "COMMENT1 ", "COMMENT1 new");
    const std::string oldData = dftest::MinimalData();
    std::string newData = oldData;
    // XOR with a value other than zero changes every byte and keeps the length, so old and new
    // data cannot be told apart by size, and a mixture of the two equals neither.
    for (char& c : newData) c = static_cast<char>(c ^ 0x5A);
    // Empties the folder, leftovers of a killed round included, and puts the old recording back.
    // It is called once before the first round and again at the end of each check, so every round
    // overwrites the same three files.
    auto start = [&] {
        for (const std::string& e : Entries()) std::filesystem::remove_all(Path(e));
        Put("rec0001.hdr", dftest::JoinCrLf(oldHeader));
        Put("rec0001.dat", oldData);
        Put("rec0001_120000.wav", "old voice");
    };
    start();
    std::map<int, int> outcomes;   // of the copies: left as they were, the old or the new recording
    // The first function is the overwrite that gets cut off; the second looks at what it left,
    // given the step number and the outcome. It also runs for a copy that came to its end.
    const int kills = killstep::ForEachKillPoint(
        [&] {
            CStagedCopy s;
            if (s.Create(m_Dir) != 0) return false;
            // The download (the library writes these).
            std::ofstream(s.PathOf("rec0001.hdr"), std::ios::binary) << dftest::JoinCrLf(newHeader);
            std::ofstream(s.PathOf("rec0001.dat"), std::ios::binary) << newData;
            std::ofstream(s.PathOf("rec0001_120000.wav"), std::ios::binary) << "new voice";
            return s.Place(s.Files("rec0001.hdr", "rec0001.dat")) == 0;
        },
        [&](int n, killstep::EOutcome r) {
            SCOPED_TRACE("killed before file step " + std::to_string(n));
            EXPECT_NE(r, killstep::EOutcome::Failed);
            // The File Transfer dialog's next opening, and the same after a copy of the folder.
            const auto got = qvtest::RecoverInPlaceAndInACopy(m_Dir, [&](const std::filesystem::path& dir) {
                if (qvtest::VisibleEntries(dir) !=
                    std::vector<std::string>{"rec0001.dat", "rec0001.hdr", "rec0001_120000.wav"})
                    return qvtest::ERecovered::Other;
                // All three files must come from the same recording. A new header beside old data
                // is Other, even if each file is whole by itself.
                const std::string hdr = qvtest::ReadWholeFile(dir / "rec0001.hdr");
                const std::string dat = qvtest::ReadWholeFile(dir / "rec0001.dat");
                const std::string wav = qvtest::ReadWholeFile(dir / "rec0001_120000.wav");
                if (hdr == dftest::JoinCrLf(oldHeader) && dat == oldData && wav == "old voice")
                    return qvtest::ERecovered::Old;
                if (hdr == dftest::JoinCrLf(newHeader) && dat == newData && wav == "new voice")
                    return qvtest::ERecovered::New;
                return qvtest::ERecovered::Other;
            });
            // The value of the enumerator is the key, and 0 is taken by copies that were left as
            // they were, so the three checks after the loop depend on the numbers behind Old and
            // New.
            ++outcomes[got.copyLeft ? 0 : static_cast<int>(got.inCopy)];
            // Once Place() has run to its end, going back to the old recording would lose a
            // finished copy, so only the new one will do.
            if (r == killstep::EOutcome::Completed) {
                EXPECT_EQ(got.inPlace, qvtest::ERecovered::New);
            }
            StringArray lines;
            ASSERT_EQ(ReadSmallTextLines(Path("rec0001.hdr"), lines), "");
            Attribute a;
            a.m_HeaderPath = Path("rec0001.hdr");
            // The header that stands after recovery must also be readable as a header, not just
            // equal to one of the two texts.
            EXPECT_TRUE(a.ParseLines(lines));
            start();
        });
    // The counts make sure the rounds covered the whole overwrite: kills must have hit before and
    // after the point where recovery turns from the old recording to the new one, and some copies
    // must have been left untouched.
    EXPECT_GE(kills, 6);
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
}

TEST_F(TransferFiles, AFolderInTheWayIsNeverReplaced)
{
    ASSERT_EQ(::mkdir(Path("r.dat").c_str(), 0700), 0);
    // A file inside shows afterwards that the folder was neither emptied nor moved away.
    Put("r.dat/inside", "x");
    CStagedCopy s;
    ASSERT_EQ(s.Create(m_Dir), 0);
    std::ofstream(s.PathOf("r.hdr")) << "h";
    std::ofstream(s.PathOf("r.dat")) << "d";
    // The data file goes first, so the folder in its way stops the copy and the header is not
    // placed either.
    EXPECT_EQ(s.Place(s.Files("r.hdr", "r.dat")), EISDIR);
    s.Remove();
    EXPECT_EQ(Get("r.dat/inside"), "x");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"r.dat"}));
    CStagedCopy none;
    // Create() returns an errno value. The target folder has to exist already and be a folder; it
    // is not made on the way.
    EXPECT_EQ(none.Create(Path("missing")), ENOENT);
    EXPECT_EQ(none.Create(Path("r.dat/inside")), ENOTDIR);
}

} // namespace
