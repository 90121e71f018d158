// File layer of the recording tools: finding names the recorder wrote,
// reading headers safely, exclusive temporaries and renames that never
// replace a file by accident.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "datafiles/RecFileIo.h"
#include "model/OwnFiles.h"
#include "model/CTextFile.h"
#include "model/NumText.h"
#include "tests/datafiles/DataFilesTestSupport.h"
#include "tests/support/CodePageScope.h"
#include "tests/support/TextLineCases.h"

namespace {

using dftest::TempDirTest;

// Puts small files into a scratch directory, runs one file helper on them, then compares the
// returned value, the text and what is left in the directory. The text helpers answer with a
// message that is empty on success, while creating, writing and renaming answer 0 or, as the
// rename shows, an errno value. A fault hook can make a chosen step fail; it stays set after the
// call, so a test that installs one must clear it before it ends.
class RecFileIoTest : public TempDirTest {};

} // namespace

TEST_F(RecFileIoTest, ResolveInFolderFindsTheExactElseTheSingleCaseInsensitiveName) {
    Put("rec0001.dat", "x");
    // These two names differ just in case, so the test needs a case-sensitive file system;
    // elsewhere the second Put would replace the first file.
    Put("TWIN.dat", "x");
    Put("twin.DAT", "x");
    Put("Mixed.Hdr", "x");
    struct SCase {
        const char* name;
        bool found;
        const char* result;
    } cases[] = {
        {"rec0001.dat", true, "rec0001.dat"}, // exact
        {"REC0001.DAT", true, "rec0001.dat"}, // upper-case name, lower-case file
        {"mixed.hdr", true, "Mixed.Hdr"},
        {"twin.dat", false, "twin.dat"},      // two candidates: none is taken
        {"TWIN.dat", true, "TWIN.dat"},       // unless the exact name exists
        {"missing.dat", false, "missing.dat"},
        {"..", false, ".."},
        {"", false, ""},
        {"sub/rec0001.dat", false, "sub/rec0001.dat"},
    };
    for (const SCase& c : cases) {
        std::string path;
        EXPECT_EQ(ResolveInFolder(m_Dir, c.name, path), c.found) << c.name;
        // The path is filled in on failure too: the folder joined with the name as it was asked
        // for.
        EXPECT_EQ(path, Path(c.result)) << c.name;
    }
    std::string viaPath;
    EXPECT_TRUE(ResolvePath(Path("Rec0001.Dat"), viaPath));
    EXPECT_EQ(viaPath, Path("rec0001.dat"));
}

TEST_F(RecFileIoTest, CaseFoldingLeavesTrailBytesAlone) {
    qvtest::CodePageScope cp(CodePage::Cp932);
    // 0x83 0x41 is one double-byte character; its trail byte is the code of 'A'.
    Put("\x83\x41x.dat", "x");
    std::string path;
    EXPECT_TRUE(ResolveInFolder(m_Dir, "\x83\x41X.DAT", path));
    EXPECT_EQ(path, Path("\x83\x41x.dat"));
    // 0x61 is 0x41 with the ASCII case bit set, so a fold that worked byte by byte would match
    // these two different characters.
    EXPECT_FALSE(ResolveInFolder(m_Dir, "\x83\x61x.dat", path));
}

TEST_F(RecFileIoTest, ReadsLinesWithAnyEndingAndSplitsLongLines) {
    std::string longLine(CTextFile::MaxLineLength + 10, 'a');
    // Six lines come out: the extra CR before CR LF goes as well, the long line breaks into a full
    // piece and the ten characters left over, and the last line counts without an ending.
    Put("h.hdr", "one\r\ntwo\nthree\r\r\n" + longLine + "\r\nlast");
    StringArray lines;
    ASSERT_EQ(ReadSmallTextLines(Path("h.hdr"), lines), "");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "three");
    EXPECT_EQ(lines[3].size(), CTextFile::MaxLineLength);
    EXPECT_EQ(lines[4], std::string(10, 'a'));
    EXPECT_EQ(lines[5], "last");
    EXPECT_EQ(JoinTextLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// Headers and templates are split by the same rules as every other text file.
TEST_F(RecFileIoTest, HeaderLinesFollowTheLineCases) {
    for (const qvtest::STextLineCase& c : qvtest::TextLineCases(CTextFile::MaxLineLength)) {
        qvtest::CodePageScope cp(c.codePage);
        // The stale entry shows that the output list is replaced, not appended to.
        StringArray lines{"stale"};
        SplitTextLines(c.bytes, lines);
        EXPECT_EQ(lines, c.lines) << c.name;
        Put("case.hdr", c.bytes);
        lines = {"stale"};
        ASSERT_EQ(ReadSmallTextLines(Path("case.hdr"), lines), "") << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST_F(RecFileIoTest, FifosDirectoriesAndHugeFilesGetTheReadErrorWithoutBlocking) {
    // No one writes to this pipe, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(Path("pipe.hdr").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("dir.hdr").c_str(), 0700), 0);
    {
        std::ofstream big(Path("big.hdr"), std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kMaxTextFileBytes));
        big.put('x'); // one byte over the limit (sparse)
    }
    std::string fitting(1000, 'y');
    Put("ok.hdr", fitting);
    std::string content;
    std::string err = ReadSmallTextFile(Path("pipe.hdr"), content);
    EXPECT_NE(err.find("An unexpected error occurred while reading"), std::string::npos) << err;
    EXPECT_NE(err.find(Path("pipe.hdr")), std::string::npos) << err;
    err = ReadSmallTextFile(Path("big.hdr"), content);
    EXPECT_NE(err.find("An unexpected error occurred while reading"), std::string::npos) << err;
    EXPECT_TRUE(content.empty());
    EXPECT_NE(ReadSmallTextFile(Path("dir.hdr"), content), "");
    EXPECT_NE(ReadSmallTextFile(Path("none.hdr"), content).find("Cannot find this file."), std::string::npos);
    EXPECT_EQ(ReadSmallTextFile(Path("ok.hdr"), content), "");
    EXPECT_EQ(content, fitting);
}

TEST_F(RecFileIoTest, TemporariesAreExclusiveAndRemovedUnlessReleased) {
    std::string kept;
    {
        CTempFile a, b;
        ASSERT_EQ(a.Create(m_Dir, "FMT"), 0);
        ASSERT_EQ(b.Create(m_Dir + "/", "FMT"), 0);
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(a.Path().rfind(m_Dir + "/.FMT.", 0), 0u);
        EXPECT_EQ(ownfiles::OwnerOf(NameOf(a.Path())), static_cast<long>(::getpid()));
        ASSERT_EQ(a.Write("abc", 3), 0);
        EXPECT_EQ(a.BytesWritten(), 3u);
        // Closing does not give up ownership: a is still removed at the end of the scope, while b
        // survives through Release.
        ASSERT_EQ(a.SyncAndClose(), 0);
        kept = b.Path();
        b.Release();
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{NameOf(kept)});
}

TEST_F(RecFileIoTest, RenameNoReplaceRefusesAnExistingTarget) {
    Put("a", "A");
    Put("b", "B");
    EXPECT_EQ(RenameNoReplace(Path("a"), Path("b")), EEXIST);
    EXPECT_EQ(Get("a"), "A");
    EXPECT_EQ(Get("b"), "B");
    EXPECT_EQ(RenameNoReplace(Path("a"), Path("c")), 0);
    EXPECT_EQ(Get("c"), "A");
    EXPECT_FALSE(Exists("a"));
}

TEST_F(RecFileIoTest, InjectedFaultsReachEveryStep) {
    Put("h.hdr", "x");
    std::vector<EFileStep> seen;
    // A non-zero return makes that step fail with the returned errno value; 0 lets it go on.
    SetFileFaultHook([&](EFileStep step, const std::string&) {
        seen.push_back(step);
        return step == EFileStep::Rename ? EIO : 0;
    });
    std::string err = ReplaceFileText(Path("h.hdr"), "new");
    // The hook holds a reference to seen, so it must be gone before that vector is.
    SetFileFaultHook({});
    EXPECT_NE(err, "");
    EXPECT_EQ(Get("h.hdr"), "x");
    EXPECT_EQ(Entries(), std::vector<std::string>{"h.hdr"});
    // Data is written and synced before the rename, so a failure up to that point leaves the old
    // text in place.
    EXPECT_EQ(seen, (std::vector<EFileStep>{EFileStep::CreateTemp, EFileStep::Write, EFileStep::Sync,
                                            EFileStep::Rename}));
    EXPECT_EQ(ReplaceFileText(Path("h.hdr"), "new"), "");
    EXPECT_EQ(Get("h.hdr"), "new");
}
