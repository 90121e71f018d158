// Recordings of a PC folder: listing, sorting, editing the comments (byte for
// byte), renaming with rollback, and deleting.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "datafiles/AcqFileList.h"
#include "datafiles/RecFileIo.h"
#include "model/CTextFile.h"
#include "model/NumText.h"
#include "tests/datafiles/DataFilesTestSupport.h"
#include "tests/support/KillAtStep.h"
#include "model/CFileChange.h"
#include "tests/support/CodePageScope.h"

namespace {

// Drives the listing, sorting, editing, renaming and deleting of recordings against real files in
// a temporary folder. A recording here is a header plus an optional data file beside it. A typical
// test writes both with Put, calls the function under test, then compares the folder's entries and
// the file contents, so a stray temporary file or a changed byte shows up. The rename tests also
// make single file steps fail through a process-wide hook or kill the run between steps. The
// fixture's TearDown therefore clears that hook.
class AcqFileListTest : public dftest::TempDirTest {
public:
    void TearDown() override
    {
        // The hook has to go before the base class cleans up. A hook set by a test captures that
        // test's locals by reference, and it would otherwise still act on later file work.
        SetFileFaultHook({});
        TempDirTest::TearDown();
    }
    // Builds a header text whose last line is also ended, so a test can append further lines to
    // it. The rate line is passed whole, which lets a test put RATE, INTERVAL or an unrelated key
    // in its place.
    static std::string Header(const std::string& date, const std::string& rateLine, const std::string& fileName,
                              const std::string& comment3 = "t1,t2,t3")
    {
        std::vector<std::string> l = {"DATASET x_hdr", "VERSION 1",       "DATE " + date,  "TIME 14:03:09",
                                      rateLine,        "COMMENT1 memo 1", "COMMENT2 memo 2", "COMMENT3 " + comment3,
                                      "SERIES CH_1",   "NUM_SAMPS 4"};
        // An empty name leaves the line out altogether; it does not write an empty FILENAME.
        if (!fileName.empty())
            l.push_back("FILENAME " + fileName);
        l.push_back("CH1 RANGE=10V,FILTER=OFF,NAME=Load,MIN=-1.000,MAX=1.000,FMT=0");
        return dftest::JoinCrLf(l);
    }
};

// Fills in all four editable texts. A rename test that leaves the defaults therefore also rewrites
// the comments, and one that wants them untouched must pass the old texts again.
SAcqFileEdit Edit(const std::string& name, const std::string& memo1 = "new 1", const std::string& memo2 = "new 2",
                  const std::string& testInfo = "a,b,c")
{
    SAcqFileEdit e;
    e.newName = name;
    e.memo1 = memo1;
    e.memo2 = memo2;
    e.testInfo = testInfo;
    return e;
}

} // namespace

TEST_F(AcqFileListTest, ListsReadableHeadersWithARate)
{
    Put("a.hdr", Header("12-31-2005", "RATE  1000", "a.dat"));
    // The extension matches in any case, and the row keeps the name as it is spelled on disk.
    Put("B.HDR", Header("01-02-2006", "RATE   100", "b.dat"));
    Put("c.hdr", Header("05-05-2005", "RATE 10", "") + "DATE 06-06-2006\r\nRATE 20\r\n"); // last values win
    Put("d.hdr", Header("07-07-2007", "RATE ", ""));               // empty RATE: not listed
    Put("e.hdr", Header("08-08-2008", "INTERVAL 10.000", ""));     // slow rate: 1 / INTERVAL
    Put("f.hdr", Header("09-09-2009", "INTERVAL 0.001", ""));
    Put("g.hdr", Header("10-10-2010", "STORAGE_MODE x", ""));      // neither: not listed
    Put("h.hdr", Header("11-11-2011", "INTERVAL 10", "") + "RATE \r\n"); // an empty RATE wins over INTERVAL
    Put("notes.txt", Header("01-01-2001", "RATE 1", ""));
    // The name must end in .hdr; having it in the middle is not enough.
    Put("x.hdr.bak", Header("01-01-2001", "RATE 1", ""));
    // Opening a FIFO that has no writer blocks, so a listing that opened it like a plain file
    // would hang here.
    ASSERT_EQ(::mkfifo(Path("pipe.hdr").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("dir.hdr").c_str(), 0700), 0);
    {
        std::ofstream big(Path("big.hdr"), std::ios::binary);
        big << Header("12-12-2012", "RATE 1", "");
        // Seeking past the header and writing one byte makes the file one byte larger than the
        // limit without writing its whole content. The header at its start is readable, so size
        // alone keeps it out of the list.
        big.seekp(static_cast<std::streamoff>(kMaxTextFileBytes));
        big.put('x');
    }
    // The rows are checked as returned, with no sort call in between, so the order below is the
    // listing's own default.
    std::vector<SAcqFileInfo> rows = ListAcqFiles(m_Dir);
    std::vector<std::string> names, dates, rates;
    for (const SAcqFileInfo& r : rows) {
        names.push_back(r.fileName);
        dates.push_back(AcqColumnText(r, EAcqColumn::Date));
        rates.push_back(r.rate);
    }
    // Descending by the Date text: 12-31-2005 comes before 01-02-2006.
    EXPECT_EQ(names, (std::vector<std::string>{"a.hdr", "f.hdr", "e.hdr", "c.hdr", "B.HDR"}));
    // The Date column joins date and time with a blank.
    EXPECT_EQ(dates, (std::vector<std::string>{"12-31-2005 14:03:09", "09-09-2009 14:03:09", "08-08-2008 14:03:09",
                                               "06-06-2006 14:03:09", "01-02-2006 14:03:09"}));
    // One blank after the key is the separator and further blanks belong to the value: two blanks
    // before 1000 leave " 1000". A rate from INTERVAL is computed, so 0.001 gives 1000 and 10.000
    // gives 0.1.
    EXPECT_EQ(rates, (std::vector<std::string>{" 1000", "1000", "0.1", "20", "  100"}));
    const SAcqFileInfo& a = rows[0];
    EXPECT_EQ(AcqColumnText(a, EAcqColumn::FileName), "a.hdr");
    EXPECT_EQ(AcqColumnText(a, EAcqColumn::TestInfo), "t1,t2,t3");
    EXPECT_EQ(AcqColumnText(a, EAcqColumn::Memo1), "memo 1");
    EXPECT_EQ(AcqColumnText(a, EAcqColumn::Memo2), "memo 2");
    EXPECT_EQ(AcqColumnText(a, EAcqColumn::SamplingRate), " 1000");
    // A folder that does not exist gives an empty list, the same as a folder without recordings.
    EXPECT_TRUE(ListAcqFiles(Path("missing")).empty());
}

TEST_F(AcqFileListTest, SortsByAnyColumnWithoutRegardToCase)
{
    std::vector<SAcqFileInfo> rows(4);
    rows[0].fileName = "b.hdr";
    rows[1].fileName = "A.hdr";
    // The two long names differ in case, and then in a digit after 200 bytes. The one ending in 2
    // goes in first, so a comparison of the whole texts would swap them.
    rows[2].fileName = std::string(200, 'x') + "2.hdr";
    rows[3].fileName = std::string(200, 'X') + "1.hdr";
    SortAcqFiles(rows, EAcqColumn::FileName, true);
    EXPECT_EQ(rows[0].fileName, "A.hdr");
    EXPECT_EQ(rows[1].fileName, "b.hdr");
    EXPECT_EQ(rows[2].fileName, std::string(200, 'x') + "2.hdr"); // equal in the compared bytes: order kept
    SortAcqFiles(rows, EAcqColumn::FileName, false);
    EXPECT_EQ(rows[2].fileName, "b.hdr");
    EXPECT_EQ(rows[3].fileName, "A.hdr");
    // The other two rates are empty and sort first when ascending, which puts the two filled ones
    // at the end. There "1000" precedes "900" because '1' is less than '9'.
    rows[0].rate = "900";
    rows[1].rate = "1000";
    SortAcqFiles(rows, EAcqColumn::SamplingRate, true);
    EXPECT_EQ(rows[2].rate, "1000"); // rates compare as texts
    EXPECT_EQ(rows[3].rate, "900");
}

// Rows of several permutation cycles land in order, each row whole.
TEST_F(AcqFileListTest, SortingMovesWholeRows)
{
    // Read as a permutation this has two cycles: one through eight rows, starting 0, 5, 6, 3, and
    // one that swaps the last two. Sorting in place has to finish the first and still find the
    // second.
    const std::vector<int> order = {5, 0, 7, 2, 1, 6, 3, 4, 9, 8};
    std::vector<SAcqFileInfo> rows;
    for (int n : order) {
        SAcqFileInfo r;
        r.fileName = "r" + std::to_string(n) + ".hdr";
        // The memo carries the same number as the name, so a row whose fields were separated by
        // the sort is noticed. Single digits make text order and number order agree.
        r.memo1 = "m" + std::to_string(n);
        rows.push_back(r);
    }
    SortAcqFiles(rows, EAcqColumn::FileName, true);
    ASSERT_EQ(rows.size(), order.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].fileName, "r" + std::to_string(i) + ".hdr");
        EXPECT_EQ(rows[i].memo1, "m" + std::to_string(i));
    }
}

TEST_F(AcqFileListTest, TestInfoParts)
{
    // The text is cut at its first two commas, so the third part keeps any further ones, as in
    // "c,d". Parts that are not there come out empty.
    struct SCase {
        const char* text;
        const char* p1;
        const char* p2;
        const char* p3;
    } cases[] = {
        {"a,b,c", "a", "b", "c"}, {"a,b,c,d", "a", "b", "c,d"}, {"a", "a", "", ""},
        {"a,b", "a", "b", ""},    {"", "", "", ""},             {",,", "", "", ""},
    };
    for (const SCase& c : cases) {
        std::string p1, p2, p3;
        SplitTestInfo(c.text, p1, p2, p3);
        EXPECT_EQ(p1, c.p1) << c.text;
        EXPECT_EQ(p2, c.p2) << c.text;
        EXPECT_EQ(p3, c.p3) << c.text;
        // Texts with fewer than two commas cannot make the round trip. Both "" and ",," split into
        // three empty parts, and joining those gives ",,".
        if (std::string(c.text) != "a" && std::string(c.text) != "a,b" && std::string(c.text) != "") {
            EXPECT_EQ(JoinTestInfo(p1, p2, p3), c.text);
        }
    }
}

TEST_F(AcqFileListTest, NewNamesAndNarrowText)
{
    // The last path component counts, after either kind of slash, and a .hdr or .dat ending is
    // replaced in any case. A leading dot starts a name and not an extension, so ".hidden" stays
    // whole. Input that leaves no usable name is refused.
    struct SCase {
        const char* typed;
        bool ok;
        const char* hdr;
        const char* dat;
    } cases[] = {
        {"new.name.hdr", true, "new.name.hdr", "new.name.dat"},
        {"rec", true, "rec.hdr", "rec.dat"},
        {".hidden", true, ".hidden.hdr", ".hidden.dat"},
        {"C:\\data\\Y.HDR", true, "Y.hdr", "Y.dat"},
        {"/tmp/x/z.dat", true, "z.hdr", "z.dat"},
        {"", false, "", ""},
        {"folder/", false, "", ""},
        {"..", false, "", ""},
    };
    for (const SCase& c : cases) {
        // Fresh strings for each case: a refused name must leave both of them empty.
        std::string h, d;
        EXPECT_EQ(MakeRecordingNames(c.typed, h, d), c.ok) << c.typed;
        EXPECT_EQ(h, c.hdr) << c.typed;
        EXPECT_EQ(d, c.dat) << c.typed;
    }
    // Whether a text fits depends on the code page in force, so the test sets one. Code page 932
    // has katakana but no emoji.
    qvtest::CodePageScope cp(CodePage::Cp932);
    EXPECT_TRUE(FitsNarrowCodePage("memo 1"));
    EXPECT_TRUE(FitsNarrowCodePage("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88")); // katakana
    EXPECT_FALSE(FitsNarrowCodePage("\xF0\x9F\x98\x80"));                  // an emoji
}

TEST_F(AcqFileListTest, EditingChangesOnlyTheCommentLinesByteForByte)
{
    // Longer than CTextFile::MaxLineLength, and it must still come back whole after the edit.
    std::string longLine = "SERIES " + std::string(CTextFile::MaxLineLength + 100, '1');
    // Mixes CR LF, a bare LF, a doubled CR and a last line without an end, all of which must
    // survive. COMMENT1 followed by a tab is not the key, so that line stays as it is.
    std::string before = "DATASET rec_hdr\r\n  COMMENT1 old 1\r\nCOMMENT2 old 2\nCOMMENT3 x,y,z\r\r\n" + longLine +
                         "\r\nFILENAME rec.dat\r\nCOMMENT1\tnot a key\r\nEND 4";
    Put("rec.hdr", before);
    Put("rec.dat", "DATA");
    std::string newName;
    ASSERT_EQ(EditAcqFile(m_Dir, "rec.hdr", Edit("rec.hdr"), newName), "");
    EXPECT_EQ(newName, "rec.hdr");
    // The edited lines keep their own line ends, but the blanks in front of the first COMMENT1 are
    // gone because the line is written anew from its key.
    EXPECT_EQ(Get("rec.hdr"), "DATASET rec_hdr\r\nCOMMENT1 new 1\r\nCOMMENT2 new 2\nCOMMENT3 a,b,c\r\r\n" + longLine +
                                  "\r\nFILENAME rec.dat\r\nCOMMENT1\tnot a key\r\nEND 4");
    EXPECT_EQ(Get("rec.dat"), "DATA");
    // Also shows that no temporary file is left behind.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rec.dat", "rec.hdr"}));
    // Typing the base name alone gives the same names: no rename.
    ASSERT_EQ(EditAcqFile(m_Dir, "rec.hdr", Edit("rec", "m"), newName), "");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rec.dat", "rec.hdr"}));
    EXPECT_NE(Get("rec.hdr").find("\r\nCOMMENT1 m\r\n"), std::string::npos);
}

// A memo pasted with line breaks stays on its one header line, also on a rename, and the
// header is still listed and read.
TEST_F(AcqFileListTest, LineBreaksInEditedTextsBecomeBlanks)
{
    Put("rec.hdr", Header("01-02-2006", "RATE 100", "rec.dat"));
    Put("rec.dat", "DATA");
    std::string newName;
    // Each CR and each LF turns into one blank, so the pair in memo 1 becomes two. Left in place,
    // it would start a second FILENAME line and point the header at another data file.
    ASSERT_EQ(EditAcqFile(m_Dir, "rec.hdr", Edit("rec.hdr", "line 1\r\nFILENAME x.dat", "a\nb", "t1\r,t2,t3"), newName),
              "");
    std::string text = Get("rec.hdr");
    EXPECT_NE(text.find("\r\nCOMMENT1 line 1  FILENAME x.dat\r\nCOMMENT2 a b\r\nCOMMENT3 t1 ,t2,t3\r\n"),
              std::string::npos)
        << text;
    ASSERT_EQ(EditAcqFile(m_Dir, "rec.hdr", Edit("two", "x\ny"), newName), "");
    text = Get("two.hdr");
    EXPECT_NE(text.find("\r\nCOMMENT1 x y\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("FILENAME x.dat"), std::string::npos);
    const std::vector<SAcqFileInfo> rows = ListAcqFiles(m_Dir);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fileName, "two.hdr");
    EXPECT_EQ(rows[0].memo1, "x y");
    EXPECT_EQ(Get("two.dat"), "DATA");
}

TEST_F(AcqFileListTest, RenameMovesHeaderAndData)
{
    struct SCase {
        const char* name;
        const char* fileNameLine; // "" for none
        const char* dataFile;
        const char* typed;
        // Listed in the sorted order of Entries, where .dat comes before .hdr. The checks below
        // rely on that: back() is the header and front() the data file, if there is one.
        std::vector<std::string> after;
        const char* fileNameAfter;
    } cases[] = {
        {"with FILENAME", "rec.dat", "rec.dat", "new.name.hdr", {"new.name.dat", "new.name.hdr"}, "new.name.dat"},
        {"FILENAME in upper case", "REC.DAT", "rec.dat", "other", {"other.dat", "other.hdr"}, "other.dat"},
        {"FILENAME of another name", "drec.dat", "drec.dat", "n.hdr", {"n.dat", "n.hdr"}, "n.dat"},
        {"without FILENAME the derived data file goes along", "", "rec.dat", "n2.hdr", {"n2.dat", "n2.hdr"}, ""},
        {"no data file", "rec.dat", "", "n3.hdr", {"n3.hdr"}, "n3.dat"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the case an empty folder, since files of the previous case would show up in
        // Entries.
        TearDown();
        SetUp();
        std::string header = Header("01-02-2006", "RATE 100", c.fileNameLine);
        Put("rec.hdr", header);
        if (*c.dataFile)
            Put(c.dataFile, "DATA");
        std::string newName;
        // Passes the comments the header already has, so the FILENAME line is the one place where
        // the text may differ and the whole header can be compared.
        ASSERT_EQ(EditAcqFile(m_Dir, "rec.hdr", Edit(c.typed, "memo 1", "memo 2", "t1,t2,t3"), newName), "");
        EXPECT_EQ(newName, c.after.back());
        EXPECT_EQ(Entries(), c.after);
        std::string expected = header;
        // The header must name the new data file even when none was there to move. A header
        // without FILENAME does not gain one.
        if (*c.fileNameLine) {
            std::string from = std::string("FILENAME ") + c.fileNameLine;
            expected.replace(expected.find(from), from.size(), std::string("FILENAME ") + c.fileNameAfter);
        }
        EXPECT_EQ(Get(newName), expected);
        if (*c.dataFile) {
            EXPECT_EQ(Get(c.after.front()), "DATA");
        }
    }
}

TEST_F(AcqFileListTest, RenameOntoAnExistingFileIsRefused)
{
    // Both target names are checked before anything moves: a free header name does not help if the
    // data file's new name is taken.
    for (const char* existing : {"new.hdr", "new.dat", "NEW.dat"}) {
        SCOPED_TRACE(existing);
        TearDown();
        SetUp();
        std::string header = Header("01-02-2006", "RATE 100", "rec.dat");
        Put("rec.hdr", header);
        Put("rec.dat", "DATA");
        Put(existing, "OTHER");
        std::string newName;
        std::string err = EditAcqFile(m_Dir, "rec.hdr", Edit("new.hdr"), newName);
        if (std::string(existing) == "NEW.dat") {
            // Another name on Linux: the rename goes ahead.
            EXPECT_EQ(err, "");
            // This file does not block the rename on a case-sensitive file system, so the checks
            // for a refusal do not apply.
            continue;
        }
        // The message names the recording that is in the way.
        EXPECT_NE(err.find(std::string("/new.") + (std::string(existing) == "new.hdr" ? "hdr" : "dat") +
                           " already exists."),
                  std::string::npos)
            << err;
        // After a refusal newName holds the name the recording still has.
        EXPECT_EQ(newName, "rec.hdr");
        // The edit also carried new comments. They must not be written when the rename is refused.
        EXPECT_EQ(Get("rec.hdr"), header);
        EXPECT_EQ(Get("rec.dat"), "DATA");
        EXPECT_EQ(Get(existing), "OTHER");
        EXPECT_EQ(Entries().size(), 3u);
    }
}

TEST_F(AcqFileListTest, AFailedRenameIsRolledBack)
{
    struct SCase {
        const char* name;
        EFileStep step;
        // Narrows the fault to one file name, which for a rename is the target's. A null pointer
        // makes every step of that kind fail.
        const char* pathName;
    } cases[] = {
        {"header temporary", EFileStep::Write, nullptr},
        {"new header", EFileStep::Rename, "new.hdr"},
        {"data move", EFileStep::Rename, "new.dat"},
        {"old header removal", EFileStep::Remove, "rec.hdr"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::string header = Header("01-02-2006", "RATE 100", "rec.dat");
        Put("rec.hdr", header);
        Put("rec.dat", "DATA");
        // The hook sees a step before it is done: an errno value makes it fail and 0 lets it pass.
        // Steps that do not match still work, so the rollback can do its own file work.
        SetFileFaultHook([&](EFileStep s, const std::string& p) {
            return s == c.step && (!c.pathName || NameOf(p) == c.pathName) ? EIO : 0;
        });
        std::string newName;
        EXPECT_NE(EditAcqFile(m_Dir, "rec.hdr", Edit("new.hdr"), newName), "");
        // Cleared before the checks, and before the case the hook refers to goes out of scope.
        SetFileFaultHook({});
        EXPECT_EQ(newName, "rec.hdr");
        EXPECT_EQ(Entries(), (std::vector<std::string>{"rec.dat", "rec.hdr"}));
        EXPECT_EQ(Get("rec.hdr"), header);
        EXPECT_EQ(Get("rec.dat"), "DATA");
    }
}

TEST_F(AcqFileListTest, EditErrors)
{
    std::string newName;
    EXPECT_NE(EditAcqFile(m_Dir, "none.hdr", Edit("none.hdr"), newName).find("Cannot find this file."),
              std::string::npos);
    Put("rec.hdr", Header("01-02-2006", "RATE 100", "rec.dat"));
    EXPECT_EQ(EditAcqFile(m_Dir, "rec.hdr", Edit(""), newName), "Invalid filename.");
    // The existing file must be given as a bare name. A path is refused even if it would simplify
    // to a recording in the folder.
    EXPECT_EQ(EditAcqFile(m_Dir, "sub/../rec.hdr", Edit("x"), newName), "Invalid filename.");
    EXPECT_EQ(Entries(), std::vector<std::string>{"rec.hdr"});
}

TEST_F(AcqFileListTest, DeleteRemovesHeaderAndDerivedDataFile)
{
    // The files hold just "x", so the data file can be found only through the header's name: .hdr
    // gives way to .dat, and a name without that ending gets .dat added. The name ".hdr" counts as
    // having no ending, hence ".hdr.dat". A missing header does not stop its data file from being
    // deleted.
    struct SCase {
        const char* header;
        std::vector<std::string> files;
        std::vector<std::string> left;
    } cases[] = {
        {"rec.hdr", {"rec.hdr", "rec.dat", "other.dat"}, {"other.dat"}},
        {"rec.hdr", {"rec.hdr", "REC.DAT"}, {}},
        {"name", {"name", "name.dat"}, {}},
        {"a.b.hdr", {"a.b.hdr", "a.b.dat", "a.dat"}, {"a.dat"}},
        {".hdr", {".hdr", ".hdr.dat"}, {}},
        {"rec.hdr", {"rec.hdr"}, {}},
        {"gone.hdr", {"gone.dat"}, {}},
        {"../rec.hdr", {"rec.hdr", "rec.dat"}, {"rec.dat", "rec.hdr"}}, // names only, never paths
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.header);
        TearDown();
        SetUp();
        for (const std::string& f : c.files)
            Put(f, "x");
        DeleteAcqFile(m_Dir, c.header);
        EXPECT_EQ(Entries(), c.left);
    }
}

TEST_F(AcqFileListTest, AKillAtAnyStepOfARenameLeavesTheOldOrTheNewRecording)
{
    const std::string header = Header("01-02-2006", "RATE 100", "rec.dat");
    // Serves as the reference for a finished rename, against which the header is compared in full
    // after each kill.
    std::string renamed; // the header under its new name, made once without a kill
    {
        Put("rec.hdr", header);
        Put("rec.dat", "DATA");
        std::string newName;
        ASSERT_EQ(EditAcqFile(m_Dir, "rec.hdr", Edit("new.hdr"), newName), "");
        renamed = Get("new.hdr");
    }
    // Empties the folder completely, since a killed run may leave files under temporary names, and
    // puts the old recording back.
    auto start = [&] {
        for (const std::string& e : Entries())
            std::filesystem::remove_all(Path(e));
        Put("rec.hdr", header);
        Put("rec.dat", "DATA");
    };
    // Needed once up front because the reference run above left the recording under its new name.
    start();
    // The first callback does the rename and reports success. The second judges the folder after
    // each round and restores it for the next.
    const int kills = killstep::ForEachKillPoint(
        [&] {
            std::string newName;
            return EditAcqFile(m_Dir, "rec.hdr", Edit("new.hdr"), newName).empty();
        },
        [&](int n, killstep::EOutcome r) {
            SCOPED_TRACE("killed before file step " + std::to_string(n));
            EXPECT_NE(r, killstep::EOutcome::Failed);
            RecoverFolder(m_Dir); // View ACQ Files opening the folder again
            const auto entries = Entries();
            // Both names and the whole header have to belong to the same state. A mixture such as
            // rec.hdr beside new.dat fits neither and fails.
            const bool old = entries == std::vector<std::string>{"rec.dat", "rec.hdr"} && Get("rec.hdr") == header;
            const bool fresh = entries == std::vector<std::string>{"new.dat", "new.hdr"} && Get("new.hdr") == renamed;
            EXPECT_TRUE(old || fresh) << ::testing::PrintToString(entries);
            if (r == killstep::EOutcome::Completed) {
                EXPECT_TRUE(fresh);
            }
            // The one recording listed, with its data beside it.
            const auto rows = ListAcqFiles(m_Dir);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(Get(fresh ? "new.dat" : "rec.dat"), "DATA");
            start();
        });
    // Guards against a test that passes because hardly any step was interrupted.
    EXPECT_GE(kills, 5);
}
