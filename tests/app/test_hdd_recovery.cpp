// Recordings cut off by a kill, finished at the next start: the header names the whole
// rows of the ".dat", whatever it named before. Nothing is removed; headers and data
// files that are not such a recording of the program's, or that another instance still
// writes, stay as they are; nothing is opened that is not a regular file, nothing is
// written through a link.
#include "app/logic/HddHeader.h"
#include "app/logic/HddRecovery.h"
#include "datafiles/Attribute.h"
#include "model/CRecCnd.h"
#include "model/CTextFile.h"
#include "model/FileFault.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WriterHeaders.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The first header of a recording of three INT16 channels (rows of 6 bytes).
std::string FirstHeaderText(const std::string& hdrName, const std::string& datName, std::uint64_t rows = 0)
{
    // With rows left at 0 the text says "NUM_SAMPS 0", the state of a recording whose writer was
    // killed before it could fill in the count.
    return qvtest::WriterHeaderText(hdrName, datName, rows);
}

// Six bytes make one row, so Rows(100) is 600 bytes. Text added behind it that is shorter than 6
// bytes is a torn row.
std::string Rows(int n) { return std::string(static_cast<std::size_t>(n) * 6, '\x11'); }

// The line of text that starts with key ("" when none).
std::string Line(const std::string& text, const std::string& key)
{
    // The CR LF in front ties the key to the start of a line, so a key inside another line does
    // not match. The very first line of the text cannot be found this way.
    const std::size_t at = text.find("\r\n" + key);
    if (at == std::string::npos) return {};
    // Both line ends stay out of the result: in "\r\nNUM_SAMPS 5\r\n" at is 0, the next CR LF is
    // at 13, and 13 - 0 - 2 = 11 characters are taken. Without a closing CR LF the length becomes
    // huge and substr stops at the end of the text.
    return text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
}

// One folder to plant and what must be left of it. The loop of the test below runs plant, then the
// recovery, then compares.
struct SCase {
    const char* name;
    // Gets the folder the recovery looks at and a second one outside it that must not change. An
    // ASSERT in a plant leaves only the lambda, so the case still runs on after the failure is
    // noted.
    std::function<void(const fs::path& dir, const fs::path& out)> plant;
    // After the recovery: the entries of the folder, the rows T.hdr names (-1: unchanged).
    std::vector<std::string> entries;
    // A count of 0 or more also means that exactly one line must be told, -1 that none may be.
    long long rows;
};

// Gives each test a root path of its own. The root is not created here; the tests make the folders
// they need below it.
class HddRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart. Since ids come round
        // again, a root left by an earlier run is removed first.
        m_Root = fs::temp_directory_path() / ("hddrecovery_" + std::to_string(::getpid()));
        fs::remove_all(m_Root);
    }
    void TearDown() override
    {
        // With an error code remove_all reports a failure instead of throwing, so cleaning up
        // cannot fail a test that passed.
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    fs::path m_Root;
};

} // namespace

TEST_F(HddRecovery, FinishesOnlyTheProgramsCutOffRecordings)
{
    using qvtest::PutFile;
    // Shared by the cases below. Those that need another text work on a copy of it.
    const std::string first = FirstHeaderText("T.hdr", "T.dat");
    const SCase cases[] = {
        {"rows and a torn row: the header names the whole rows",
         [&](const fs::path& d, const fs::path&) {
             // 602 bytes are 100 rows of 6 and 2 bytes over, so the header must name 100. The torn
             // bytes do not count as a row.
             PutFile(d / "T.hdr", first);
             PutFile(d / "T.dat", Rows(100) + "ab");
         },
         {"T.dat", "T.hdr"}, 100},
        {"an empty data file: the pair stays (a recording closed before its first row looks the same)",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", first);
             PutFile(d / "T.dat", "");
         },
         {"T.dat", "T.hdr"}, -1},
        {"less than a row: the pair stays",
         [&](const fs::path& d, const fs::path&) {
             // Three bytes divided by 6 give no whole row, so there is no count to put into the
             // header.
             PutFile(d / "T.hdr", first);
             PutFile(d / "T.dat", "abc");
         },
         {"T.dat", "T.hdr"}, -1},
        {"no data file: the header stays",
         [&](const fs::path& d, const fs::path&) { PutFile(d / "T.hdr", first); }, {"T.hdr"}, -1},
        {"a header that names rows: it names every whole row after them",
         [&](const fs::path& d, const fs::path&) {
             // A count above 0 does not mean finished: 601 bytes hold 100 whole rows, more than
             // the 5 named, so 5 becomes 100.
             PutFile(d / "T.hdr", FirstHeaderText("T.hdr", "T.dat", 5));
             PutFile(d / "T.dat", Rows(100) + "a");
         },
         {"T.dat", "T.hdr"}, 100},
        {"a header that names as many rows as there are",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", FirstHeaderText("T.hdr", "T.dat", 100));
             PutFile(d / "T.dat", Rows(100));
         },
         {"T.dat", "T.hdr"}, -1},
        {"a header that names more rows than there are",
         [&](const fs::path& d, const fs::path&) {
             // The count is only raised, not lowered: the data file holds 100 rows, and the 200
             // stay.
             PutFile(d / "T.hdr", FirstHeaderText("T.hdr", "T.dat", 200));
             PutFile(d / "T.dat", Rows(100));
         },
         {"T.dat", "T.hdr"}, -1},
        {"a header written after the last change of its data file is not read",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", FirstHeaderText("T.hdr", "T.dat", 5));
             PutFile(d / "T.dat", Rows(100));
             // The first entry is the access time, left alone by UTIME_OMIT. The second sets the
             // modification time to the year 2001, far before the header written just now. So 5
             // stays although 100 rows are there.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (d / "T.dat").c_str(), times, 0), 0);
         },
         {"T.dat", "T.hdr"}, -1},
        {"a header of a rate the reader refuses still names its rows",
         [&](const fs::path& d, const fs::path&) {
             std::string text = first;
             // The whole line up to its CR LF is exchanged, whatever rate it held. The loop looks
             // for this same text to leave out the check with Attribute, which would refuse the
             // header.
             text.replace(text.find("RATE "), text.find("\r\n", text.find("RATE ")) - text.find("RATE "), "RATE     0");
             PutFile(d / "T.hdr", text);
             PutFile(d / "T.dat", Rows(7));
         },
         {"T.dat", "T.hdr"}, 7},
        {"a FIFO at the data file's name is never opened",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", first);
             // Opening a FIFO to read normally waits for a writer. None comes here, so a recovery
             // that opened it that way would hang instead of failing a check.
             ASSERT_EQ(::mkfifo((d / "T.dat").c_str(), 0600), 0);
         },
         {"T.dat", "T.hdr"}, -1},
        {"a FIFO at the header's name is never opened",
         [&](const fs::path& d, const fs::path&) {
             ASSERT_EQ(::mkfifo((d / "T.hdr").c_str(), 0600), 0);
             PutFile(d / "T.dat", Rows(10));
         },
         {"T.dat", "T.hdr"}, -1},
        {"a link to a device at the header's name is never opened",
         [&](const fs::path& d, const fs::path&) {
             // Reading this device does not come to an end, so the kind of file has to be known
             // before anything is read.
             fs::create_symlink("/dev/zero", d / "T.hdr");
             PutFile(d / "T.dat", Rows(10));
         },
         {"T.dat", "T.hdr"}, -1},
        {"a header that names another data file",
         [&](const fs::path& d, const fs::path&) {
             // T.dat has whole rows, but the header does not speak of it. Sharing the base name is
             // not enough to take the two for a pair.
             PutFile(d / "T.hdr", FirstHeaderText("T.hdr", "other.dat"));
             PutFile(d / "T.dat", Rows(10));
         },
         {"T.dat", "T.hdr"}, -1},
        {"a header of another device",
         [&](const fs::path& d, const fs::path&) {
             std::string text = first;
             // 12 is the length of "DEVICE QV580". Only the device line differs from a header that
             // would be finished.
             text.replace(text.find("DEVICE QV580"), 12, "DEVICE VM-3");
             PutFile(d / "T.hdr", text);
             PutFile(d / "T.dat", Rows(10));
         },
         {"T.dat", "T.hdr"}, -1},
        {"a data file that is a link",
         [&](const fs::path& d, const fs::path& o) {
             PutFile(d / "T.hdr", first);
             PutFile(o / "victim.dat", Rows(10));
             // The ten rows behind the link would be enough to finish the header, so it is the
             // link alone that makes the pair stay.
             fs::create_symlink(o / "victim.dat", d / "T.dat");
         },
         {"T.dat", "T.hdr"}, -1},
        {"a header that is a link",
         [&](const fs::path& d, const fs::path& o) {
             PutFile(o / "T.hdr", first);
             fs::create_symlink(o / "T.hdr", d / "T.hdr");
         },
         {"T.hdr"}, -1},
        {"a data file that is a folder",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", first);
             fs::create_directories(d / "T.dat");
         },
         {"T.dat", "T.hdr"}, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = m_Root / "rec", out = m_Root / "outside";
        // Every case uses the same paths, so the files of the case before must be gone first.
        fs::remove_all(m_Root);
        fs::create_directories(dir);
        fs::create_directories(out);
        c.plant(dir, out);
        // Taken after the planting, because some cases put files of their own outside.
        const auto outBefore = qvtest::TreeSnapshot(out);
        // symlink_status looks at the entry itself and not at a link's target. For a FIFO or a
        // link this is false, and the test then does not open T.hdr either.
        const bool regular = fs::is_regular_file(fs::symlink_status(dir / "T.hdr"));
        const std::string hdrBefore = regular ? qvtest::ReadWholeFile(dir / "T.hdr") : std::string();
        const auto told = FinishInterruptedRecordings(dir.string());
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path().filename().string());
        // A directory is listed in no set order. Sorted, "T.dat" comes before "T.hdr", the order
        // used in the cases.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(qvtest::TreeSnapshot(out), outBefore);
        const bool changed = c.rows >= 0;
        EXPECT_EQ(told.size(), changed ? 1u : 0u) << ::testing::PrintToString(told);
        if (!changed) {
            if (regular) {
                EXPECT_EQ(qvtest::ReadWholeFile(dir / "T.hdr"), hdrBefore);
            }
            // The same again: nothing to tell.
            EXPECT_TRUE(FinishInterruptedRecordings(dir.string()).empty());
            // The checks below build on a changed count and do not apply to these cases.
            continue;
        }
        // Only the row counts changed.
        const std::string named = Line(hdrBefore, "NUM_SAMPS ");
        std::string expected = hdrBefore;
        // The search includes both line ends to hit the whole line, and + 2 steps over the first
        // CR LF so that it stays. "NUM_SAMPS 5" becomes "NUM_SAMPS 100", for example.
        expected.replace(expected.find("\r\n" + named + "\r\n") + 2, named.size(), "NUM_SAMPS " + std::to_string(c.rows));
        // "NUM_SAMPS " has 10 characters, so substr(10) is the old count. The END line repeats
        // that count and must change with it: "END 5" to "END 100". Comparing the whole text then
        // shows that no other byte moved.
        const std::string end = "\r\nEND " + named.substr(10) + "\r\n";
        expected.replace(expected.find(end), end.size(), "\r\nEND " + std::to_string(c.rows) + "\r\n");
        EXPECT_EQ(qvtest::ReadWholeFile(dir / "T.hdr"), expected);
        if (hdrBefore.find("RATE     0") == std::string::npos) {
            Attribute a;
            ASSERT_EQ(a.Read((dir / "T.hdr").string()), "");
            EXPECT_TRUE(a.IsValid());
            EXPECT_EQ(a.m_SampleCount, c.rows);
        }
        // Finished once: the next start has nothing to do.
        EXPECT_TRUE(FinishInterruptedRecordings(dir.string()).empty());
    }
}

// A recording another instance still writes (it holds the data file's lock) stays.
TEST_F(HddRecovery, ARecordingThatIsBeingWrittenStays)
{
    const fs::path dir = m_Root / "rec";
    fs::create_directories(dir);
    qvtest::PutFile(dir / "T.hdr", FirstHeaderText("T.hdr", "T.dat"));
    qvtest::PutFile(dir / "T.dat", Rows(3));
    const int fd = ::open((dir / "T.dat").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock belongs to the opened file and not to the process, so a second open of T.dat in this
    // same process meets the lock just as another instance would.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(FinishInterruptedRecordings(dir.string()).empty());
    EXPECT_NE(qvtest::ReadWholeFile(dir / "T.hdr").find("NUM_SAMPS 0\r\n"), std::string::npos);
    ::close(fd);
    // Closing the only descriptor gave the lock back. The same files are now finished with their 3
    // rows, so a recording passed over because of the lock is looked at again on a later call.
    EXPECT_EQ(FinishInterruptedRecordings(dir.string()).size(), 1u);
    EXPECT_NE(qvtest::ReadWholeFile(dir / "T.hdr").find("NUM_SAMPS 3\r\n"), std::string::npos);
}

// Files of another user stay (where the test can make one).
TEST_F(HddRecovery, RecordingsOfAnotherUserStay)
{
    // Giving a file away needs rights that an ordinary user lacks, so the test is skipped rather
    // than failed without them.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const fs::path dir = m_Root / "rec";
    fs::create_directories(dir);
    qvtest::PutFile(dir / "T.hdr", FirstHeaderText("T.hdr", "T.dat"));
    qvtest::PutFile(dir / "T.dat", "");
    qvtest::PutFile(dir / "U.hdr", FirstHeaderText("U.hdr", "U.dat"));
    ASSERT_EQ(::lchown((dir / "T.dat").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::lchown((dir / "U.hdr").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(FinishInterruptedRecordings(dir.string()).empty());
    EXPECT_TRUE(fs::exists(dir / "T.dat"));
    EXPECT_TRUE(fs::exists(dir / "U.hdr"));
}

// A header that cannot be finished is told once, and not read again in this run while it
// and its data file stay as they are.
TEST_F(HddRecovery, AHeaderThatCannotBeFinishedIsToldOnce)
{
    const fs::path dir = m_Root / "rec";
    fs::create_directories(dir);
    const std::string first = FirstHeaderText("T.hdr", "T.dat");
    qvtest::PutFile(dir / "T.hdr", first);
    qvtest::PutFile(dir / "T.dat", Rows(4));
    int writes = 0;
    SetFileFaultHook([&](EFileStep step, const std::string& path) {
        // The comma counts the attempt and then hands back EIO, which makes this step fail. 0 lets
        // a step go on, so only the header's own write is hit.
        if (step == EFileStep::CreateTemp && path == (dir / "T.hdr").string()) return ++writes, EIO;
        return 0;
    });
    const auto told = FinishInterruptedRecordings(dir.string());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("T.hdr: the recording was cut off, but its header could not name the 4 rows"), std::string::npos)
        << told[0];
    // The fault is still in place here. A second attempt would raise writes to 2 and tell the line
    // again.
    EXPECT_TRUE(FinishInterruptedRecordings(dir.string()).empty());
    SetFileFaultHook({});
    // Now a write could succeed, yet the unchanged pair is still passed over. As the hook no
    // longer counts, it is the unchanged header at the end that shows this.
    EXPECT_TRUE(FinishInterruptedRecordings(dir.string()).empty());
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(qvtest::ReadWholeFile(dir / "T.hdr"), first);
}

// Someone who can write the folder puts a link to a file outside at the header's name
// between the start's look at the header and its write: the file outside stays as it
// is, and the folder holds a regular header that names the rows.
TEST_F(HddRecovery, ALinkPlantedBeforeTheWriteIsReplacedNotWrittenThrough)
{
    const fs::path dir = m_Root / "rec", out = m_Root / "outside";
    fs::create_directories(dir);
    fs::create_directories(out);
    qvtest::PutFile(out / "profile", "the user's profile\n");
    qvtest::PutFile(dir / "T.hdr", FirstHeaderText("T.hdr", "T.dat"));
    qvtest::PutFile(dir / "T.dat", Rows(9));
    SetFileFaultHook([&](EFileStep step, const std::string& path) {
        if (step == EFileStep::CreateTemp && path == (dir / "T.hdr").string()) {
            // This runs in the middle of the recovery, after it has judged T.hdr to be a regular
            // file. Opening the name for writing would now follow the link into profile, while
            // renaming a finished file onto it replaces the link itself.
            fs::rename(dir / "T.hdr", dir / "moved.hdr");
            fs::create_symlink(out / "profile", dir / "T.hdr");
        }
        return 0;
    });
    const auto told = FinishInterruptedRecordings(dir.string());
    // Taken off before the checks that may leave the test, since the hook refers to local
    // variables.
    SetFileFaultHook({});
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_EQ(qvtest::ReadWholeFile(out / "profile"), "the user's profile\n");
    // Looks at the entry without following it, so a link that was still there would fail even if
    // its target were a regular file.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "T.hdr")));
    Attribute a;
    ASSERT_EQ(a.Read((dir / "T.hdr").string()), "");
    EXPECT_EQ(a.m_SampleCount, 9);
}

// Names in the log lines are shown with their control characters and bytes that are not
// UTF-8 escaped: a planted name cannot forge a line.
TEST_F(HddRecovery, NamesInTheLogAreEscaped)
{
    const fs::path dir = m_Root / "rec";
    fs::create_directories(dir);
    // One name holds a line break followed by text that looks like a log line, the other the byte
    // 0xff, which does not occur in UTF-8. Both pairs are otherwise ordinary and get finished.
    for (const std::string& base : {std::string("A\nQV580CTL: forged"), std::string("B\xff")}) {
        qvtest::PutFile(dir / (base + ".hdr"), FirstHeaderText(base + ".hdr", base + ".dat"));
        qvtest::PutFile(dir / (base + ".dat"), Rows(2));
    }
    auto told = FinishInterruptedRecordings(dir.string());
    // The folder may list the two in either order; sorted, the line for A comes first.
    std::sort(told.begin(), told.end());
    ASSERT_EQ(told.size(), 2u);
    for (const std::string& t : told) EXPECT_EQ(t.find('\n'), std::string::npos) << t;
    // The doubled backslash stands for a single one in the text: the line break is shown as the
    // four characters \x0a.
    EXPECT_NE(told[0].find("A\\x0aQV580CTL: forged.hdr: the recording was cut off"), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("B\\xff.hdr: the recording was cut off"), std::string::npos) << told[1];
}
