// Recordings cut off before their header named a row, finished at the next start: the
// header names the whole rows of the ".dat", or the empty pair goes. Headers and data
// files that are not such a recording of the program's, or that another instance still
// writes, stay as they are.
#include "app/logic/HddHeader.h"
#include "app/logic/HddRecovery.h"
#include "datafiles/Attribute.h"
#include "model/CRecCnd.h"
#include "model/CTextFile.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The first header of a recording of three INT16 channels (rows of 6 bytes).
std::string FirstHeaderText(const std::string& hdrName, const std::string& datName, std::uint64_t rows = 0)
{
    CRecCnd cnd;
    cnd.RATE = "100Hz";
    for (int i = 0; i < 3; ++i) {
        auto ch = std::make_unique<CChCnd>();
        ch->AMP_CODE = 1;
        ch->m_Slot = 1;
        ch->m_Ch = static_cast<std::int16_t>(i);
        ch->m_ChNo = static_cast<std::int16_t>(i + 1);
        ch->ON = 1;
        ch->RANGE = "10V";
        cnd.m_Channels.push_back(std::move(ch));
    }
    SHeaderInput in;
    in.conds = {&cnd};
    in.hdrFileName = hdrName;
    in.datFileName = datName;
    in.rows = rows;
    in.clock = 1700000000;
    std::vector<std::string> lines;
    BuildHeaderLines(lines, in);
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

std::string Rows(int n) { return std::string(static_cast<std::size_t>(n) * 6, '\x11'); }

struct SCase {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& out)> plant;
    // After the recovery: the entries of the folder, the rows T.hdr names (-1: unchanged).
    std::vector<std::string> entries;
    long long rows;
};

class HddRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Root = fs::temp_directory_path() / ("hddrecovery_" + std::to_string(::getpid()));
        fs::remove_all(m_Root);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    fs::path m_Root;
};

} // namespace

TEST_F(HddRecovery, FinishesOnlyTheProgramsCutOffRecordings)
{
    using qvtest::PutFile;
    const std::string first = FirstHeaderText("T.hdr", "T.dat");
    const SCase cases[] = {
        {"rows and a torn row: the header names the whole rows",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", first);
             PutFile(d / "T.dat", Rows(100) + "ab");
         },
         {"T.dat", "T.hdr"}, 100},
        {"an empty data file: the pair goes",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", first);
             PutFile(d / "T.dat", "");
         },
         {}, -1},
        {"less than a row: the pair goes",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", first);
             PutFile(d / "T.dat", "abc");
         },
         {}, -1},
        {"no data file: the header goes",
         [&](const fs::path& d, const fs::path&) { PutFile(d / "T.hdr", first); }, {}, -1},
        {"a header that names rows stays",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", FirstHeaderText("T.hdr", "T.dat", 5));
             PutFile(d / "T.dat", Rows(100));
         },
         {"T.dat", "T.hdr"}, 5},
        {"a header that names another data file",
         [&](const fs::path& d, const fs::path&) {
             PutFile(d / "T.hdr", FirstHeaderText("T.hdr", "other.dat"));
             PutFile(d / "T.dat", Rows(10));
         },
         {"T.dat", "T.hdr"}, -1},
        {"a header of another device",
         [&](const fs::path& d, const fs::path&) {
             std::string text = first;
             text.replace(text.find("DEVICE QV580"), 12, "DEVICE VM-3");
             PutFile(d / "T.hdr", text);
             PutFile(d / "T.dat", Rows(10));
         },
         {"T.dat", "T.hdr"}, -1},
        {"a data file that is a link",
         [&](const fs::path& d, const fs::path& o) {
             PutFile(d / "T.hdr", first);
             PutFile(o / "victim.dat", Rows(10));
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
        fs::remove_all(m_Root);
        fs::create_directories(dir);
        fs::create_directories(out);
        c.plant(dir, out);
        const auto outBefore = qvtest::TreeSnapshot(out);
        const std::string hdrBefore = qvtest::ReadWholeFile(dir / "T.hdr");
        const auto told = FinishInterruptedRecordings(dir.string());
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path().filename().string());
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(qvtest::TreeSnapshot(out), outBefore);
        const bool changed = c.rows >= 0 && qvtest::ReadWholeFile(dir / "T.hdr") != hdrBefore;
        EXPECT_EQ(told.size(), changed || c.entries.empty() ? 1u : 0u) << ::testing::PrintToString(told);
        if (c.rows < 0) {
            if (!c.entries.empty() && fs::is_regular_file(fs::symlink_status(dir / "T.hdr"))) {
                EXPECT_EQ(qvtest::ReadWholeFile(dir / "T.hdr"), hdrBefore);
            }
            continue;
        }
        Attribute a;
        ASSERT_EQ(a.Read((dir / "T.hdr").string()), "");
        EXPECT_TRUE(a.IsValid());
        EXPECT_EQ(a.m_SampleCount, c.rows);
        if (changed) {
            // Only the row counts changed.
            std::string expected = hdrBefore;
            expected.replace(expected.find("NUM_SAMPS 0"), 11, "NUM_SAMPS " + std::to_string(c.rows));
            expected.replace(expected.find("\r\nEND 0\r\n"), 9, "\r\nEND " + std::to_string(c.rows) + "\r\n");
            EXPECT_EQ(qvtest::ReadWholeFile(dir / "T.hdr"), expected);
        }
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
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(FinishInterruptedRecordings(dir.string()).empty());
    EXPECT_NE(qvtest::ReadWholeFile(dir / "T.hdr").find("NUM_SAMPS 0\r\n"), std::string::npos);
    ::close(fd);
    EXPECT_EQ(FinishInterruptedRecordings(dir.string()).size(), 1u);
    EXPECT_NE(qvtest::ReadWholeFile(dir / "T.hdr").find("NUM_SAMPS 3\r\n"), std::string::npos);
}

// Files of another user stay (where the test can make one).
TEST_F(HddRecovery, RecordingsOfAnotherUserStay)
{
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
