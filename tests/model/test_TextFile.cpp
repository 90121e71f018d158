// Text file transport: CR LF on disk, tolerant line ends, long-line splitting,
// error texts, and replacing writes that never lose the previous file.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "model/CTextFile.h"
#include "tests/support/CScriptedUi.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh directory of its own, so a test can compare Entries() with the complete
// list of expected names and catch a leftover file. Put and Get work on raw bytes, which lets the
// tests state the CR and LF on disk exactly.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array rather
        // than a pointer to a literal.
        char tmpl[] = "/tmp/qvtextfileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // Owner rights come back first, because a directory without them cannot be emptied. The
        // error_code overloads keep a failed cleanup from throwing.
        fs::permissions(m_Dir, fs::perms::owner_all, ec);
        fs::remove_all(m_Dir, ec);
    }
    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) const {
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the next call reads it.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_Dir))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no particular order; sorting makes the result comparable with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_Dir;
};

// A trivial parsed file: every line must start with "L".
class CLinesFile : public CTextFile {
public:
    bool ParseLines(std::vector<std::string>& lines) override {
        // The lines are stored before they are checked, so m_Lines also holds the content of a
        // file that is then rejected.
        m_Lines = lines;
        for (const std::string& l : lines)
            if (l.empty() || l[0] != 'L')
                return false;
        return true;
    }
    // Hands out m_Lines unchecked, so a test decides what Write puts on disk by setting that field
    // directly.
    void BuildLines(std::vector<std::string>& lines) const override { lines = m_Lines; }
    std::vector<std::string> m_Lines;
};

} // namespace

TEST_F(TextFileTest, WrittenLinesEndWithCrLf) {
    ASSERT_EQ(CTextFile::WriteLines(Path("a.txt"), {"one", "", "two"}), "");
    EXPECT_EQ(Get("a.txt"), "one\r\n\r\ntwo\r\n");
    // The third argument selects appending, the fourth the line ends. Without line ends the lines
    // run together: "x" and "y" become "xy".
    ASSERT_EQ(CTextFile::WriteLines(Path("b.txt"), {"x", "y"}, false, false), "");
    EXPECT_EQ(Get("b.txt"), "xy");
}

TEST_F(TextFileTest, ReaderAcceptsAnyLineEnd) {
    // A whole run of CRs before an LF belongs to the line end, so "\r\r\n" alone is one empty
    // line. A CR inside the text stays, and the last line counts without an LF.
    Put("in.txt", "crlf\r\nlf\ncrcrlf\r\r\n\r\r\nmid\rcr\nlast");
    std::vector<std::string> lines;
    ASSERT_EQ(CTextFile::ReadLines(Path("in.txt"), lines), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"crlf", "lf", "crcrlf", "", "mid\rcr", "last"}));

    Put("empty.txt", "");
    // The old entry shows that a file of zero bytes empties the caller's vector instead of leaving
    // it untouched.
    lines = {"stale"};
    ASSERT_EQ(CTextFile::ReadLines(Path("empty.txt"), lines), "");
    EXPECT_TRUE(lines.empty());

    // A lone LF is one empty line, unlike the file of zero bytes above, which has no lines.
    Put("nl.txt", "\n");
    ASSERT_EQ(CTextFile::ReadLines(Path("nl.txt"), lines), "");
    EXPECT_EQ(lines, (std::vector<std::string>{""}));

    // A CR at the very end of the file is dropped even though no LF follows: "b\r" gives "b".
    Put("cr.txt", "a\r\nb\r");
    ASSERT_EQ(CTextFile::ReadLines(Path("cr.txt"), lines), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

// The streaming reader hands over exactly the lines ReadLines stores, stops
// when told, and reports failures with the same texts.
TEST_F(TextFileTest, ForEachLineMatchesReadLines) {
    const std::size_t L = CTextFile::MaxLineLength;
    Put("in.txt", "crlf\r\nlf\n\r\r\nmid\rcr\n" + std::string(L + 5, 'x') + "\nlast");
    std::vector<std::string> stored, streamed;
    ASSERT_EQ(CTextFile::ReadLines(Path("in.txt"), stored), "");
    ASSERT_EQ(CTextFile::ForEachLine(Path("in.txt"), [&](std::string_view l) {
        streamed.emplace_back(l);
        return true;
    }), "");
    EXPECT_EQ(streamed, stored);
    EXPECT_EQ(streamed.size(), 7u); // the long line arrives in two pieces

    streamed.clear();
    ASSERT_EQ(CTextFile::ForEachLine(Path("in.txt"), [&](std::string_view l) {
        streamed.emplace_back(l);
        // The callback's result is tested after the line was delivered: the second call returns 2
        // < 2, false, so "lf" is still in the list and "mid\rcr" is not. Stopping early is no
        // error, hence the empty text.
        return streamed.size() < 2;
    }), "");
    EXPECT_EQ(streamed, (std::vector<std::string>{"crlf", "lf"}));

    std::vector<std::string> none;
    const std::string missing = Path("missing.txt");
    EXPECT_EQ(CTextFile::ForEachLine(missing, [](std::string_view) { return true; }),
              CTextFile::ReadLines(missing, none));
    // A directory cannot be read as a file, and that must come back as an error text, not as a
    // file without lines.
    EXPECT_NE(CTextFile::ForEachLine(m_Dir, [](std::string_view) { return true; }), "");
}

// Lines that straddle the reader's reads, a line longer than its buffer and CR
// runs cut between reads arrive as ReadLines stores them.
TEST_F(TextFileTest, ForEachLineMatchesReadLinesAcrossReads) {
    const std::string tails[] = {"\r\n", "\n", "\r\r\n", "\n\r\n"};
    std::string bytes;
    for (int i = 0; bytes.size() < 300 * 1024; ++i) {
        // Lengths run through 0 to 400 in a scattered order (0, 37, 74 and so on), so line ends
        // fall at ever different offsets of the reader's buffer.
        bytes += std::string(static_cast<std::size_t>(i * 37 % 401), static_cast<char>('a' + i % 26));
        bytes += tails[i % 4];
        if (i == 500)
            bytes += std::string(150 * 1024, 'y') + "\r\n"; // longer than one read
    }
    // The file ends in a run of CRs without an LF, so both readers must settle the last line at
    // the end of the file.
    bytes += "end\r\r";
    Put("big.txt", bytes);
    std::vector<std::string> stored, streamed;
    ASSERT_EQ(CTextFile::ReadLines(Path("big.txt"), stored), "");
    ASSERT_EQ(CTextFile::ForEachLine(Path("big.txt"), [&](std::string_view l) {
        streamed.emplace_back(l);
        return true;
    }), "");
    // Guards against both readers agreeing on too little. A round adds one line, every fourth
    // round two because of "\n\r\n", and the long line counts once for each of its pieces.
    EXPECT_GT(stored.size(), 900u);
    EXPECT_EQ(streamed, stored);
}

TEST_F(TextFileTest, OnlyLinesLongerThanTheLimitAreSplit) {
    const std::size_t L = CTextFile::MaxLineLength;
    // Seven results: 40000 splits into 16383 + 16383 + 7234, L stays whole, L + 1 gives L and a
    // single "c", and the last L stays whole. The line end does not count towards the limit, and a
    // line of exactly L leaves no empty piece behind.
    Put("long.txt", std::string(40000, 'a') + "\r\n" + std::string(L, 'b') + "\r\n" + std::string(L + 1, 'c') +
                        "\n" + std::string(L, 'd'));
    std::vector<std::string> lines;
    ASSERT_EQ(CTextFile::ReadLines(Path("long.txt"), lines), "");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].size(), 16383u);
    EXPECT_EQ(lines[1].size(), 16383u);
    EXPECT_EQ(lines[2].size(), 7234u);
    EXPECT_EQ(lines[3], std::string(L, 'b'));
    EXPECT_EQ(lines[4].size(), L);
    EXPECT_EQ(lines[5], "c");
    EXPECT_EQ(lines[6], std::string(L, 'd'));
}

TEST_F(TextFileTest, ReadLinesMaximumAndArrayReuse) {
    Put("in.txt", "1\n2\n3\n");
    std::vector<std::string> lines;
    // The fourth argument is the maximum number of lines; reading stops there without an error.
    ASSERT_EQ(CTextFile::ReadLines(Path("in.txt"), lines, false, 1), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"1"}));
    // The vector starts longer than the file, so "d" and "e" would survive if the reader only
    // overwrote entries.
    lines = {"a", "b", "c", "d", "e"};
    ASSERT_EQ(CTextFile::ReadLines(Path("in.txt"), lines), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3"}));
    // A maximum of 0 means no limit, not zero lines.
    ASSERT_EQ(CTextFile::ReadLines(Path("in.txt"), lines, false, 0), "");
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(TextFileTest, AppendCreatesOrAppends) {
    ASSERT_EQ(CTextFile::WriteLines(Path("log.txt"), {"a"}, true), "");
    EXPECT_EQ(Get("log.txt"), "a\r\n");
    ASSERT_EQ(CTextFile::WriteLines(Path("log.txt"), {"b", "c"}, true), "");
    EXPECT_EQ(Get("log.txt"), "a\r\nb\r\nc\r\n");
    ASSERT_EQ(CTextFile::WriteLines(Path("log.txt"), {"new"}, false), "");
    EXPECT_EQ(Get("log.txt"), "new\r\n");
}

TEST_F(TextFileTest, ErrorTextsNameTheFullPath) {
    std::vector<std::string> lines;
    const std::string missing = Path("missing.txt");
    EXPECT_EQ(CTextFile::ReadLines(missing, lines),
              missing + "\nCannot find this file.\nPlease verify that the correct path and file name are given.");

    // A relative path appears as its absolute form.
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(CTextFile::ReadLines("no-such-file-here.txt", lines),
              cwd + "/no-such-file-here.txt\nCannot find this file.\nPlease verify that the correct path and file "
                    "name are given.");

    EXPECT_EQ(CTextFile::ReadLines(m_Dir, lines),
              "Unable to read from " + m_Dir + ", it is opened by someone else.");
    EXPECT_EQ(CTextFile::WriteLines(m_Dir, {"x"}),
              "Unable to write to " + m_Dir + ", it is read-only or opened by someone else.");
    // A missing parent folder gets the same text as a missing file, even when writing.
    EXPECT_EQ(CTextFile::WriteLines(Path("nodir/x.txt"), {"x"}),
              Path("nodir/x.txt") + "\nCannot find this file.\nPlease verify that the correct path and file name are given.");

    EXPECT_EQ(CTextFile::GetFileErrorText("/x", ENOSPC, true, CTextFile::kFailedToSave),
              "Destination disk drive is full.");
    // The third argument tells writing from reading and picks the verb in the text.
    EXPECT_EQ(CTextFile::GetFileErrorText("/x", EIO, true, CTextFile::kFailedToSave),
              "An unexpected error occurred while writing /x.");
    EXPECT_EQ(CTextFile::GetFileErrorText("/x", EIO, false, CTextFile::kFailedToOpen),
              "An unexpected error occurred while reading /x.");
    EXPECT_EQ(CTextFile::GetFileErrorText("/x", CTextFile::kFormatError, false, CTextFile::kFailedToOpen),
              "Unexpected file format.");
    // The last argument supplies the text for a code without one of its own, as EEXIST here; the
    // codes above have their own text.
    EXPECT_EQ(CTextFile::GetFileErrorText("/x", EEXIST, false, CTextFile::kInvalidFilename), "Invalid filename.");
}

// Runs fn on a thread of its own that cannot override file modes: capabilities
// belong to a thread, so the thread drops the override (that root has) and the
// rest of the process keeps it. False when the capability could not be dropped.
template <class Fn>
bool RunWithoutModeOverride(Fn fn) {
    bool dropped = false;
    std::thread t([&] {
        // Pid 0 means the calling thread. Version 3 spreads the capability sets over several
        // 32-bit words, hence the array; CAP_TO_INDEX picks the word and CAP_TO_MASK the bit.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
            // With the permitted bit gone as well, the thread cannot switch the capability on
            // again.
            data[CAP_TO_INDEX(cap)].permitted &= ~CAP_TO_MASK(cap);
            data[CAP_TO_INDEX(cap)].inheritable &= ~CAP_TO_MASK(cap);
        }
        if (syscall(SYS_capset, &header, data) != 0)
            return;
        // Set only once capset has succeeded, so a result of true also means that fn was run.
        dropped = true;
        fn();
    });
    // The thread uses dropped and fn by reference, so it must end before this function returns.
    // The join also makes its writes visible here.
    t.join();
    return dropped;
}

// Also as root: the write runs where file modes hold.
TEST_F(TextFileTest, WritingAReadOnlyFileIsRefused) {
    Put("ro.txt", "keep\r\n");
    ASSERT_EQ(chmod(Path("ro.txt").c_str(), 0444), 0);
    for (bool viaText : {false, true}) {
        SCOPED_TRACE(viaText ? "WriteLines" : "Write");
        // Starts as true, so the check below fails unless access() really ran and found the file
        // closed to writing. The thread only collects results; they are checked after it has
        // ended.
        bool writable = true;
        std::string error;
        ASSERT_TRUE(RunWithoutModeOverride([&] {
            writable = access(Path("ro.txt").c_str(), W_OK) == 0;
            CLinesFile f;
            f.m_Lines = {"Lx"};
            error = viaText ? CTextFile::WriteLines(Path("ro.txt"), {"Lx"}) : f.Write(Path("ro.txt"));
        }));
        ASSERT_FALSE(writable) << "the file mode is not in force";
        EXPECT_EQ(error, "Unable to write to " + Path("ro.txt") + ", it is read-only or opened by someone else.");
        EXPECT_EQ(Get("ro.txt"), "keep\r\n");
        EXPECT_EQ(Entries(), std::vector<std::string>{"ro.txt"});
    }
}

TEST_F(TextFileTest, ReadParsesAndReportsBadFormat) {
    Put("good.txt", "L1\r\nL2\r\n");
    CLinesFile f;
    EXPECT_EQ(f.Read(Path("good.txt")), "");
    EXPECT_EQ(f.m_Lines, (std::vector<std::string>{"L1", "L2"}));
    Put("bad.txt", "L1\r\nX\r\n");
    // A false from ParseLines becomes path, colon and text on one line, while a file that cannot
    // be opened gives the path on a line of its own.
    EXPECT_EQ(f.Read(Path("bad.txt")), Path("bad.txt") + ":Unexpected file format.");
    EXPECT_EQ(f.Read(Path("none.txt")).find(Path("none.txt") + "\nCannot find this file."), 0u);
}

TEST_F(TextFileTest, WriteReplacesKeepingModeAndLeavesNoTemporaries) {
    Put("c.c2d", "old\r\n");
    // 0640 differs from the 0644 a new file usually gets, so a replacement that did not take over
    // the old mode would show.
    chmod(Path("c.c2d").c_str(), 0640);
    CLinesFile f;
    f.m_Lines = {"L1", "L2"};
    ASSERT_EQ(f.Write(Path("c.c2d")), "");
    EXPECT_EQ(Get("c.c2d"), "L1\r\nL2\r\n");
    struct stat st {};
    ASSERT_EQ(stat(Path("c.c2d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"c.c2d"}));
}

TEST_F(TextFileTest, WriteThroughASymbolicLinkKeepsTheLink) {
    Put("real.txt", "old\r\n");
    fs::create_symlink(Path("real.txt"), Path("link.txt"));
    ASSERT_EQ(CTextFile::WriteLines(Path("link.txt"), {"new"}), "");
    // Renaming a new file onto the link's own name would turn the link into a plain file; the
    // write has to land in the target.
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    EXPECT_EQ(Get("real.txt"), "new\r\n");
}

TEST_F(TextFileTest, FailedWriteKeepsThePreviousFileByteForByte) {
    const std::string old = "previous good content\r\nsecond line\r\n";
    Put("keep.c2d", old);
    CLinesFile f;
    // 2000 lines of 100 characters plus CR LF make 204000 bytes, far beyond the 4096 allowed
    // below.
    f.m_Lines.assign(2000, std::string(100, 'L'));

    // Files may not grow past 4 KiB: the write fails part-way.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with EFBIG, so this must come before the limit is lowered.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit changes, because an unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string err = f.Write(Path("keep.c2d"));
    int code = 0;
    std::string err2 = CTextFile::WriteLines(Path("keep.c2d"), f.m_Lines, false, true, false, &code);
    // The limit holds for the whole process, so it is lifted before any check that might return
    // early or write output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(err, "Failed to save document.");
    EXPECT_EQ(err2, "Failed to save document.");
    EXPECT_EQ(code, EFBIG);   // the cause, for callers that act on it
    // code still holds EFBIG here; a successful write must set it back to 0.
    EXPECT_EQ(CTextFile::WriteLines(Path("other.txt"), {"x"}, false, true, false, &code), "");
    EXPECT_EQ(code, 0);
    ::unlink(Path("other.txt").c_str());
    EXPECT_EQ(Get("keep.c2d"), old);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"keep.c2d"}));
}

TEST_F(TextFileTest, WaitFlagShowsTheBusyCursorThroughTheUiServices) {
    CScriptedUi ui;
    Put("in.txt", "L\r\n");
    std::vector<std::string> lines;
    ASSERT_EQ(CTextFile::ReadLines(Path("in.txt"), lines, true), "");
    ASSERT_EQ(CTextFile::WriteLines(Path("out.txt"), lines, false, true, true), "");
    CLinesFile f;
    // A failing read must end the busy state too, or the depth checked below would stay above 0.
    ASSERT_EQ(f.Read(Path("missing"), true).empty(), false);
    EXPECT_EQ(ui.BusyCount(), 3);
    EXPECT_EQ(ui.BusyDepth(), 0);
    // Errors come back as text for the caller; the missing file opens no message box.
    EXPECT_EQ(ui.MessageCount(), 0u);
}
