// Post-copy calibration: conversion and template in one commit, and every
// failure leaving both files as they were copied, with no temporary left.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datafiles/Attribute.h"
#include "datafiles/CalibrateCopiedFile.h"
#include "datafiles/RecFileIo.h"
#include "tests/datafiles/DataFilesTestSupport.h"
#include "tests/support/CScriptedUi.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/RecoveryCheck.h"
#include "model/CFileChange.h"

namespace {

using dftest::MinimalData;
using dftest::MinimalHeader;
using dftest::SetLine;

// Each test starts with one accepted recording in a temporary folder. The fixture keeps the header
// text it wrote, so a test can show byte for byte that a failed calibration changed nothing.
class CalibrateCopiedFileTest : public dftest::TempDirTest {
public:
    void SetUp() override {
        TempDirTest::SetUp();
        std::vector<std::string> lines = MinimalHeader();
        // The header names the data file in capitals while the file on disk is lower case. A
        // successful run must keep this line as it is and still find rec0001.dat.
        SetLine(lines, "FILENAME ", "FILENAME REC0001.DAT"); // as the card names it
        m_Header = dftest::JoinCrLf(lines);
        Put("rec0001.hdr", m_Header);
        Put("rec0001.dat", MinimalData());
    }
    // The fault hook is set through a free function and its lambdas capture test locals by
    // reference. It is cleared first, so that it cannot act on the folder's removal or on a later
    // test.
    void TearDown() override {
        SetFileFaultHook({});
        TempDirTest::TearDown();
    }
    // Builds a template from text, three settings, a column title line and then tab-separated
    // channel rows, and parses it with ReadLines. A parse error is reported with EXPECT because
    // gtest's ASSERT needs a function that returns void.
    static CCalData Template(double interval, const std::string& xunit, const StringArray& rows) {
        StringArray lines = {"TITLE:t", "INTERVAL:" + FormatShortest(interval), "XUNIT:" + xunit, "cols"};
        lines.insert(lines.end(), rows.begin(), rows.end());
        CCalData cal;
        EXPECT_TRUE(cal.ReadLines(lines, "\t"));
        return cal;
    }
    // The exact folder listing is what proves that no temporary or backup remains; the two
    // comparisons then prove the content. It fits a test only while m_Header equals the header
    // that was put there.
    void ExpectAsCopied() {
        EXPECT_EQ(Entries(), (std::vector<std::string>{"rec0001.dat", "rec0001.hdr"}));
        EXPECT_EQ(Get("rec0001.hdr"), m_Header);
        EXPECT_EQ(Get("rec0001.dat"), MinimalData());
    }
    // Header bytes as last put for a failure test. A case that writes its own header has to store
    // it here too, or the comparison afterwards is made against the wrong text.
    std::string m_Header;
};

} // namespace

TEST_F(CalibrateCopiedFileTest, ConvertsAndCalibratesACardRecording) {
    CScriptedUi ui;
    // Row 1 gives 100 N for 2 V, a factor of 50, with 0.5 in the next column and a range of -50 to
    // 50. Row 2 gives 3.6 km/h for 1 kN and leaves the later columns out.
    CCalData cal = Template(0.001, "Sec", {"1\tForce\t100\tN\t2\tV\t0.5\t\t\t-50\t50", "2\tSpeed\t3.6\tkm/h\t1\tkN"});
    ASSERT_TRUE(CalibrateCopiedFile(Path("rec0001.hdr"), cal));
    EXPECT_EQ(ui.MessageCount(), 0u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rec0001.dat", "rec0001.hdr"}));

    std::string header = Get("rec0001.hdr");
    StringArray lines;
    SplitTextLines(header, lines);
    EXPECT_EQ(dftest::JoinCrLf(lines), header); // CR LF throughout
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("FILE_TYPE LONG"));
    EXPECT_TRUE(has("NUM_SERIES 2"));
    EXPECT_TRUE(has("SERIES CH_1,CH_2"));
    // The factors multiply the recorded slopes: 50 x 0.001 = 0.05 and 3.6 x 0.002 = 0.0072.
    EXPECT_TRUE(has("SLOPE 5.000000e-002,7.200000e-003"));
    // 25 is 50 x 0.5. The second row holds no offset, so -0.36 is the factor 3.6 applied to a
    // recorded -0.1.
    EXPECT_TRUE(has("Y_OFFSET 2.500000e+001,-3.600000e-001"));
    EXPECT_TRUE(has("VERT_UNITS N,km/h"));
    EXPECT_TRUE(has("INTERVAL 0.001"));
    EXPECT_TRUE(has("FILENAME REC0001.DAT"));
    EXPECT_TRUE(has("CH1 RANGE=10V,FILTER=OFF,NAME=Force,MIN=-50.000,MAX=50.000"));
    // Row 2 has no range, and the channel then gets -1 to 1 instead of keeping the 0 to 100 it was
    // recorded with.
    EXPECT_TRUE(has("CH2 RANGE=CAN,FILTER=OFF,NAME=Speed,MIN=-1.000,MAX=1.000"));
    // A LONG sample fills one column, so the line for the channel's second 16-bit word has to go
    // together with the extra SERIES item.
    EXPECT_FALSE(has("CH2(2) RANGE=CAN,FILTER=OFF,NAME=Speed"));

    std::string data = Get("rec0001.dat");
    // Four rows of two 32-bit samples make 32 bytes, so offset 28 below is the last row's second
    // channel.
    ASSERT_EQ(data.size(), 32u);
    EXPECT_EQ(static_cast<std::int32_t>(dftest::U32At(data, 28)), INT32_MIN + 1);

    // Parsing the result again shows that the rewritten header agrees with itself and with the
    // data file beside it. An interval of 0.001 s reads back as a rate of 1000.
    Attribute a;
    a.m_HeaderPath = Path("rec0001.hdr");
    ASSERT_TRUE(a.ParseLines(lines));
    EXPECT_EQ(a.m_DataType, EFileType::Long);
    EXPECT_EQ(a.GetDataFilePath(), Path("rec0001.dat"));
    EXPECT_EQ(a.m_Names, (StringArray{"Force", "Speed"}));
    EXPECT_DOUBLE_EQ(a.m_Rate, 1000.0);
}

TEST_F(CalibrateCopiedFileTest, AnInt16RecordingKeepsItsData) {
    std::vector<std::string> lines = MinimalHeader();
    // Three one-word channels fill the same six bytes per row as the original one-word and
    // two-word pair, so MinimalData still fits this header. With no code other than 0 there is
    // nothing to convert, and the data must come through unchanged.
    SetLine(lines, "SERIES ", "SERIES CH_1,CH_2,CH_3");
    SetLine(lines, "CH2 ", "CH2 RANGE=CAN,FILTER=OFF,NAME=Speed,MIN=0.000,MAX=100.000,FMT=0");
    SetLine(lines, "CH2(2) ", "");
    SetLine(lines, "SLOPE ", "SLOPE 0.001,0.002,1");
    Put("rec0001.hdr", dftest::JoinCrLf(lines));
    CScriptedUi ui;
    ASSERT_TRUE(CalibrateCopiedFile(Path("rec0001.hdr"), Template(0, "", {})));
    EXPECT_EQ(Get("rec0001.dat"), MinimalData());
    // Even a template without rows has the slopes rewritten in exponent form, 0.001 becoming
    // 1.000000e-003.
    EXPECT_NE(Get("rec0001.hdr").find("\r\nSLOPE 1.000000e-003,2.000000e-003,1.000000e+000\r\n"), std::string::npos);
    // SERIES lists CH_3 but no line describes it; the rewrite adds an empty one.
    EXPECT_NE(Get("rec0001.hdr").find("\r\nCH3 \r\n"), std::string::npos);
    EXPECT_NE(Get("rec0001.hdr").find("FILE_TYPE INTEGER"), std::string::npos);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rec0001.dat", "rec0001.hdr"}));
}

TEST_F(CalibrateCopiedFileTest, RefusalsChangeNothing) {
    // Each case prepares the folder, gives the template rows and lists the messages in order, with
    // %H standing for the header's path. The cut of six bytes removes one whole row of three
    // words, so the data no longer matches the header's count.
    struct SCase {
        const char* name;
        std::function<void(CalibrateCopiedFileTest&)> prepare;
        StringArray rows;
        std::vector<std::string> messages;
    } cases[] = {
        {"AMP 0", [](auto&) {}, {"2\tSpeed\t3.6\tkm/h\t0\tkN"},
         {"Can't calibrate %H: channel 2 has AMP 0 or a factor that is not finite."}},
        {"header not accepted",
         [](auto& t) { t.Put("rec0001.dat", MinimalData().substr(0, MinimalData().size() - 6)); }, {},
         {"%H:Unexpected file format."}},
        {"FMT code that disagrees with SERIES",
         [](auto& t) {
             std::vector<std::string> l = MinimalHeader();
             SetLine(l, "CH1 ", "CH1 RANGE=10V,FMT=7");
             t.m_Header = dftest::JoinCrLf(l);
             t.Put("rec0001.hdr", t.m_Header);
         },
         {}, {"Can't convert file types"}},
        {"header is a FIFO",
         [](auto& t) {
             ::unlink(t.Path("rec0001.hdr").c_str());
             // ASSERT leaves just this lambda, so the case itself goes on after a failure here.
             ASSERT_EQ(::mkfifo(t.Path("rec0001.hdr").c_str(), 0600), 0);
         },
         {}, {"An unexpected error occurred while reading %H."}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every case a new folder and the original m_Header, which an earlier case may have
        // replaced. The last SetUp is matched by the TearDown that gtest runs itself.
        TearDown();
        SetUp();
        c.prepare(*this);
        // Read after prepare, since one case shortens the data file and that shortened state is
        // what must survive.
        const std::string data = Get("rec0001.dat");
        CScriptedUi ui;
        EXPECT_FALSE(CalibrateCopiedFile(Path("rec0001.hdr"), Template(0, "", c.rows)));
        std::vector<std::string> texts = ui.Texts();
        ASSERT_EQ(texts.size(), c.messages.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::string expected = c.messages[i];
            std::size_t h = expected.find("%H");
            if (h != std::string::npos)
                expected.replace(h, 2, Path("rec0001.hdr"));
            EXPECT_EQ(texts[i], expected);
        }
        EXPECT_EQ(Get("rec0001.dat"), data);
        // Reading a FIFO that has no writer can block, so the header is not compared in that case.
        // The entry count below still covers it.
        if (std::string(c.name) != "header is a FIFO") {
            EXPECT_EQ(Get("rec0001.hdr"), m_Header);
        }
        EXPECT_EQ(Entries().size(), 2u);
    }
}

TEST_F(CalibrateCopiedFileTest, FailuresLeaveTheCopiedFilesAndNoTemporary) {
    struct SCase {
        const char* name;
        // Returns an errno value to make the step fail, or 0 to let it run. The counter is raised
        // behind &&, so it counts matching steps: the second Write is the header's temporary,
        // after the converted data's.
        std::function<int(EFileStep, const std::string&, int&)> hook; // the int counts calls
        std::vector<std::string> messages;
        // Set for the full disk while writing the header; the other failures here must stay
        // silent.
        bool beep = false;
    } cases[] = {
        {"data write", [](EFileStep s, const std::string&, int&) { return s == EFileStep::Write ? EIO : 0; },
         {"I/O Error!", "Can't convert file types"}},
        {"data flush",
         [](EFileStep s, const std::string&, int& n) { return s == EFileStep::Sync && ++n == 1 ? EIO : 0; },
         {"I/O Error!", "Can't convert file types"}},
        {"header temporary write",
         [](EFileStep s, const std::string&, int& n) { return s == EFileStep::Write && ++n == 2 ? ENOSPC : 0; },
         {"Destination disk drive is full."},
         true},
        {"backup of the data", [](EFileStep s, const std::string&, int&) { return s == EFileStep::Link ? EIO : 0; },
         {"Remove or Rename failed !", "Can't convert file types"}},
        {"data rename",
         [](EFileStep s, const std::string& p, int&) {
             // Selects the rename by the recording's file name, so that the two renames of the
             // commit can be failed separately.
             return s == EFileStep::Rename && NameOf(p) == "rec0001.dat" ? EIO : 0;
         },
         {"Remove or Rename failed !", "Can't convert file types"}},
        {"header rename",
         [](EFileStep s, const std::string& p, int&) {
             // With the header not replaced, the data file must be back to its 16-bit form too.
             // Converted data under the old header would be read with the wrong sample type.
             return s == EFileStep::Rename && NameOf(p) == "rec0001.hdr" ? EIO : 0;
         },
         {"Remove or Rename failed !", "Can't convert file types"}},
        {"header rename without hard links",
         [](EFileStep s, const std::string& p, int&) {
             // EPERM is what link gives on a file system without hard links. Getting back to the
             // copied files must not depend on a link having been made.
             if (s == EFileStep::Link)
                 return EPERM;
             return s == EFileStep::Rename && NameOf(p) == "rec0001.hdr" ? EIO : 0;
         },
         {"Remove or Rename failed !", "Can't convert file types"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Starts at 0 for each case, as the "first" and "second" steps in the hooks are counted
        // per run.
        int calls = 0;
        SetFileFaultHook([&](EFileStep s, const std::string& p) { return c.hook(s, p, calls); });
        CScriptedUi ui;
        EXPECT_FALSE(CalibrateCopiedFile(Path("rec0001.hdr"), Template(0, "", {"1\tF\t2\tN\t1\tV"})));
        SetFileFaultHook({});
        EXPECT_EQ(ui.Texts(), c.messages);
        EXPECT_EQ(ui.BeepCount(), c.beep ? 1 : 0);
        ExpectAsCopied();
    }
}

TEST_F(CalibrateCopiedFileTest, AFileSizeLimitDuringConversion) {
    struct sigaction ignore {}, old {};
    // SIGXFSZ ends the process by default. Once it is ignored, a write past the limit fails with
    // an error that the conversion can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers the soft limit alone; the hard limit stays, so the saved value can be set again
    // without privileges.
    small.rlim_cur = 20; // the converted data needs 32 bytes
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok;
    CScriptedUi ui;
    // The result is kept and checked after the limit and the signal action are restored, because
    // the limit holds for whatever this process writes, test output included.
    ok = CalibrateCopiedFile(Path("rec0001.hdr"), Template(0, "", {}));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"I/O Error!", "Can't convert file types"}));
    ExpectAsCopied();
}

TEST_F(CalibrateCopiedFileTest, ADirectoryAtTheHeadersPathAfterConversion) {
    // The folder lies outside the test's own, so the listing of the recording's folder is not
    // disturbed. Both must be on one file system, since rename does not cross them.
    char tmpl[] = "/tmp/qvdatafilesasideXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string aside = std::string(tmpl) + "/rec0001.hdr";
    // This hook injects no error. Just before the header's rename it moves the real header aside
    // and puts a directory in its place; returning 0 lets the real rename run and fail, as a file
    // cannot replace a directory. A second rename to this path would fail the EXPECTs, because a
    // directory cannot be moved onto the file at aside.
    SetFileFaultHook([&](EFileStep s, const std::string& p) {
        if (s == EFileStep::Rename && p == Path("rec0001.hdr")) {
            EXPECT_EQ(::rename(p.c_str(), aside.c_str()), 0);
            EXPECT_EQ(::mkdir(p.c_str(), 0700), 0);
        }
        return 0;
    });
    CScriptedUi ui;
    EXPECT_FALSE(CalibrateCopiedFile(Path("rec0001.hdr"), Template(0, "", {})));
    SetFileFaultHook({});
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Remove or Rename failed !", "Can't convert file types"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"rec0001.dat", "rec0001.hdr"}));
    EXPECT_EQ(Get("rec0001.dat"), MinimalData()); // the data file stays as copied
    // rmdir removes just an empty directory, so this also shows that nothing was put into it.
    ASSERT_EQ(::rmdir(Path("rec0001.hdr").c_str()), 0);
    ASSERT_EQ(::rename(aside.c_str(), Path("rec0001.hdr").c_str()), 0);
    ::rmdir(tmpl);
    ExpectAsCopied();
}

TEST_F(CalibrateCopiedFileTest, KeepsTheFileModes) {
    // A file replaced by rename takes the mode of its replacement, so the old modes must be
    // carried over. The two modes differ, which would reveal them being swapped.
    ASSERT_EQ(::chmod(Path("rec0001.dat").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(Path("rec0001.hdr").c_str(), 0604), 0);
    CScriptedUi ui;
    ASSERT_TRUE(CalibrateCopiedFile(Path("rec0001.hdr"), Template(0, "", {})));
    struct stat st {};
    ASSERT_EQ(::stat(Path("rec0001.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(Path("rec0001.hdr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST_F(CalibrateCopiedFileTest, AKillAtAnyStepLeavesTheCopiedOrTheCalibratedRecording) {
    CScriptedUi ui;
    const CCalData cal = Template(0.001, "Sec", {"1\tForce\t100\tN\t2\tV"});
    // An uninterrupted run supplies the expected new files. The comparison works because the same
    // input and template must give the same bytes in each later run.
    ASSERT_TRUE(CalibrateCopiedFile(Path("rec0001.hdr"), cal));
    const std::string newHeader = Get("rec0001.hdr");
    const std::string newData = Get("rec0001.dat");
    // Empties the folder completely, including what a killed run left behind, so that every kill
    // point starts from the same state.
    auto asCopied = [&] {
        for (const std::string& name : Entries())
            std::filesystem::remove_all(Path(name));
        Put("rec0001.hdr", m_Header);
        Put("rec0001.dat", MinimalData());
    };
    asCopied();
    std::map<int, int> outcomes;   // of the copies: left as they were, the copied or the calibrated recording
    const int kills = killstep::ForEachKillPoint(
        [&] { return CalibrateCopiedFile(Path("rec0001.hdr"), cal); },
        [&](int n, killstep::EOutcome r) {
            SCOPED_TRACE("killed before file step " + std::to_string(n));
            // A run may be killed or may complete, but it must not report failure by itself.
            EXPECT_NE(r, killstep::EOutcome::Failed);
            // The next run that writes the folder, and the same after a copy of the folder.
            const auto got = qvtest::RecoverInPlaceAndInACopy(m_Dir, [&](const std::filesystem::path& dir) {
                if (qvtest::VisibleEntries(dir) != std::vector<std::string>{"rec0001.dat", "rec0001.hdr"})
                    return qvtest::ERecovered::Other;
                const std::string hdr = qvtest::ReadWholeFile(dir / "rec0001.hdr");
                const std::string dat = qvtest::ReadWholeFile(dir / "rec0001.dat");
                // Header and data are judged as a pair. A new header with old data, or the
                // reverse, matches neither test and counts as Other.
                if (hdr == m_Header && dat == MinimalData()) return qvtest::ERecovered::Old;
                if (hdr == newHeader && dat == newData) return qvtest::ERecovered::New;
                return qvtest::ERecovered::Other;
            });
            // Slot 0 counts copies that recovery left alone; otherwise the enum value is the
            // index, and the checks at the end rely on 1 being the copied and 2 the calibrated
            // recording.
            ++outcomes[got.copyLeft ? 0 : static_cast<int>(got.inCopy)];
            // Once the call has returned success the calibration must be in place, and recovery
            // must not take it back.
            if (r == killstep::EOutcome::Completed) {
                EXPECT_EQ(got.inPlace, qvtest::ERecovered::New);
            }
            // Whatever the kill point, the header in the original folder must be readable and
            // parse after recovery.
            StringArray lines;
            ASSERT_EQ(ReadSmallTextLines(Path("rec0001.hdr"), lines), "");
            Attribute a;
            a.m_HeaderPath = Path("rec0001.hdr");
            EXPECT_TRUE(a.ParseLines(lines));
            asCopied();
        });
    // A lower bound, so that a run passing through hardly any file steps cannot satisfy the test.
    EXPECT_GE(kills, 10);
    // A copy made between the commit's renames is left for its record; others finish.
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
}
