/*
 * Checks the helpers that name recordings and condition files, find the next free recording
 * number, probe a folder, and take document text and recorder addresses apart. The plain tests
 * pass strings or lists of names straight in and touch no disk. The DocFilesFolder tests work on
 * real files: SetUp makes an empty folder for each test, Touch fills it, and TearDown removes it
 * even after a test has taken its write permission away.
 */
#include "app/logic/DocFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace docfiles;
namespace fs = std::filesystem;

TEST(DocFiles, RecordingPrefix)
{
    EXPECT_EQ(RecordingPrefix("Test"), "Test_");
    EXPECT_EQ(RecordingPrefix("Test.dat"), "Test_");
    EXPECT_EQ(RecordingPrefix("run.a.b"), "run.a_");
    EXPECT_EQ(RecordingPrefix("data/sub/Run1.hdr"), "Run1_");
    EXPECT_EQ(RecordingPrefix("C:\\DATA\\Run2"), "Run2_");
    EXPECT_EQ(RecordingPrefix(""), "_");
}

struct NextNameCase {
    std::vector<std::string> files;
    std::string expected;
};

TEST(DocFiles, NextNumberedNameTable)
{
    // The result is the highest counted number plus one, padded to five digits, and 1 when nothing
    // counts. A number needs at least five digits, so Test_1234.hdr is passed over, and anything
    // but digits before the extension, as in 12a45, rules the name out.
    const std::vector<NextNameCase> cases = {
        {{}, "Test_00001"},
        {{"Test_00007.hdr", "Test_00012.dat", "Test_0003.hdr"}, "Test_00013"},
        {{"TEST_00020.HDR"}, "Test_00021"},                    // case ignored
        {{"Test_00004.txt", "Test_00009"}, "Test_00001"},      // neither .hdr nor .dat
        {{"Test_99999.hdr"}, "Test_100000"},
        {{"Test_99999.hdr", "Test_100000.dat"}, "Test_100001"}, // six digits count
        {{"Test_000123.hdr"}, "Test_00124"},
        {{"Test_12a45.hdr", "Test_1234.hdr"}, "Test_00001"},
        {{"Other_00050.hdr", "Test_00002.dat"}, "Test_00003"},
        {{"Test_00005.dat.bak"}, "Test_00006"},
        {{"Test_123456789012345678901234.hdr"}, "Test_00001"},  // too long to be a number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextNumberedName("Test_", c.files), c.expected) << c.files.size();
    }
}

TEST(DocFiles, NextNumberedNameNeverNamesAnExistingRecording)
{
    // Only a wrap at the largest number could meet an existing name.
    const std::vector<std::string> files = {"T_999999999999999999.hdr", "T_00001.hdr", "T_00002.dat"};
    // The eighteen-digit number is left out of the maximum, so the answer follows 2 and not the
    // huge value.
    EXPECT_EQ(NextNumberedName("T_", files), "T_00003");
}

class DocFilesFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folder.
        dir = fs::temp_directory_path() /
              ("docfiles_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // WritableDirectory leaves the folder read-only, and entries can't be deleted from such a
        // folder, so the rights come back first. The error code keeps a failed clean-up from
        // throwing.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    void Touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
    fs::path dir;
};

TEST_F(DocFilesFolder, ListsFolderAndSkipsDirectories)
{
    Touch("Test_00007.hdr");
    Touch("Test_00012.dat");
    Touch("Test_0003.hdr");
    // A directory with the highest matching number: if it counted, the next name would be
    // Test_00100.
    fs::create_directory(dir / "Test_00099.hdr");
    EXPECT_EQ(NextNumberedNameInFolder(dir.string(), "Test_"), "Test_00013");
    EXPECT_EQ(NextNumberedNameInFolder((dir / "missing").string(), "Test_"), "Test_00001");
}

TEST_F(DocFilesFolder, CountsAmongManyRecordings)
{
    for (int i = 1; i <= 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Run_%05d.dat", i);
        Touch(name);
    }
    // Directory order is unspecified, so 3001 comes out reliably only if the whole listing is
    // read.
    EXPECT_EQ(NextNumberedNameInFolder(dir.string(), "Run_"), "Run_03001");
}

TEST_F(DocFilesFolder, WritableDirectory)
{
    EXPECT_TRUE(IsWritableDirectory(dir.string()));
    Touch("plain");
    EXPECT_FALSE(IsWritableDirectory((dir / "plain").string()));
    EXPECT_FALSE(IsWritableDirectory((dir / "missing").string()));
    EXPECT_FALSE(IsWritableDirectory(""));
    // Root passes permission checks whatever the mode bits say, so this part would fail for it.
    if (::geteuid() != 0) {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(IsWritableDirectory(dir.string()));
    }
}

TEST(DocFiles, TrimFolder)
{
    EXPECT_EQ(TrimFolder("/data/rec/"), "/data/rec");
    EXPECT_EQ(TrimFolder("C:\\DATA\\\\"), "C:\\DATA");
    EXPECT_EQ(TrimFolder("/"), "/");
}

TEST(DocFiles, DefaultConditionFiles)
{
    // Index 0 has no suffix, and a slash already at the end of the folder isn't doubled.
    EXPECT_EQ(DefaultConditionFile("/home/u/.qv", 0), "/home/u/.qv/DefRecCnd.c2d");
    EXPECT_EQ(DefaultConditionFile("/home/u/.qv/", 1), "/home/u/.qv/DefRecCnd_1.c2d");
    EXPECT_EQ(DefaultConditionFile("/x", 12), "/x/DefRecCnd_12.c2d");
}

TEST(DocFiles, DocumentTextClassification)
{
    std::string run, rest;
    SplitDocumentText("127_0_0_180,127_0_0_181", run, rest);
    EXPECT_EQ(run, "127_0_0_180,127_0_0_181");
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(RecorderListAddresses(run), (std::vector<std::string>{"127.0.0.180", "127.0.0.181"}));

    SplitDocumentText("/home/u/cond.c2d", run, rest);
    EXPECT_TRUE(run.empty());
    EXPECT_EQ(rest, "/home/u/cond.c2d");

    // The leading digits, underscores and commas go to run, so a file name that starts with a year
    // is cut after "2024_". An empty run therefore isn't the only sign of a file name.
    SplitDocumentText("2024_run.c2d", run, rest);
    EXPECT_EQ(run, "2024_");
    EXPECT_EQ(rest, "run.c2d");

    EXPECT_EQ(RecorderListText({"127.0.0.21", "127.0.0.1"}), "127_0_0_21,127_0_0_1");
}

TEST(DocFiles, IPv4Validation)
{
    EXPECT_TRUE(IsValidIPv4("127.0.0.180"));
    EXPECT_TRUE(IsValidIPv4("0.0.0.0"));
    EXPECT_TRUE(IsValidIPv4("255.255.255.255"));
    EXPECT_FALSE(IsValidIPv4("256.0.0.1"));
    EXPECT_FALSE(IsValidIPv4("1.2.3"));
    EXPECT_FALSE(IsValidIPv4("1.2.3.4.5"));
    EXPECT_FALSE(IsValidIPv4("1..3.4"));
    EXPECT_FALSE(IsValidIPv4("1.2.3.4 "));
    // The value 1 is in range, but four digits are refused, so a range check alone isn't enough.
    EXPECT_FALSE(IsValidIPv4("0001.2.3.4"));
    EXPECT_FALSE(IsValidIPv4(""));
    EXPECT_FALSE(IsValidIPv4("a.b.c.d"));
}
