// Own temporaries and multi-file changes: names that carry the process id, stale ones
// removed only when their process is gone, and change records finished forward or back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/CFileChange.h"
#include "model/FileFault.h"
#include "model/OwnFiles.h"
#include "tests/support/KillAtStep.h"

namespace fs = std::filesystem;

namespace {

// The id of a process that has ended (and been reaped).
long GoneProcessId()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

class FileChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qvfilechangeXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
    }
    void TearDown() override
    {
        SetFileFaultHook({});
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_Dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_Dir;
};

} // namespace

TEST(OwnFiles, NamesCarryTheProcessId)
{
    const std::string name = ownfiles::TempName("rec.hdr");
    EXPECT_EQ(name.rfind(".rec.hdr.", 0), 0u);
    EXPECT_EQ(ownfiles::OwnerOf(name), static_cast<long>(::getpid()));
    EXPECT_EQ(ownfiles::OwnerOf(ownfiles::TempName("x", ".rec"), ".rec"), static_cast<long>(::getpid()));
    const char* notOurs[] = {"rec.hdr", ".rec.hdr.tmp", ".rec.hdr.12-abc.tmp", ".rec.hdr.x12-abcdef.tmp",
                             ".12-abcdef.tmp", ".rec.hdr.12-abc_ef.tmp", "FMTabcdef", ".rec.hdr.12-abcdef.old"};
    for (const char* n : notOurs) EXPECT_EQ(ownfiles::OwnerOf(n), 0) << n;
    EXPECT_EQ(ownfiles::OwnerOf(".a.b.4711-aB3dE9.tmp"), 4711);
    EXPECT_LE(ownfiles::TempName(std::string(300, 'n')).size(), 255u);
    EXPECT_TRUE(ownfiles::IsRunning(static_cast<long>(::getpid())));
    EXPECT_FALSE(ownfiles::IsRunning(GoneProcessId()));
}

TEST_F(FileChangeTest, StaleTemporariesGoOnlyWhenTheirProcessIsGone)
{
    const std::string gone = std::to_string(GoneProcessId());
    const std::string self = std::to_string(::getpid());
    Put(".rec.hdr." + gone + "-aaaaaa.tmp", "stale");
    Put(".rec.hdr." + self + "-bbbbbb.tmp", "ours, in use");
    Put(".rec.hdr.1-cccccc.tmp", "init runs");
    Put("FMTabcdef", "not recognised");
    Put(".notes.tmp", "the user's");
    fs::create_directories(Path(".qv580-copy." + gone + "-dddddd.tmp/.old"));
    Put(".qv580-copy." + gone + "-dddddd.tmp/.old/x.dat", "partial download");
    fs::create_symlink(Path("FMTabcdef"), Path(".link." + gone + "-eeeeee.tmp"));
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{".link." + gone + "-eeeeee.tmp", ".notes.tmp",
                                                    ".rec.hdr.1-cccccc.tmp", ".rec.hdr." + self + "-bbbbbb.tmp",
                                                    "FMTabcdef"}));
}

TEST_F(FileChangeTest, ReplacesSeveralFilesAndLeavesNothingElse)
{
    Put("r.dat", "old dat");
    Put("r.hdr", "old hdr");
    Put("n.dat", "new dat");
    Put("n.hdr", "new hdr");
    Put("v.wav", "voice");
    CFileChange change(m_Dir);
    change.Rename(Path("n.dat"), Path("r.dat"));
    change.Rename(Path("v.wav"), Path("r.wav"));
    change.Remove(Path("r.hdr"));
    change.Rename(Path("n.hdr"), Path("r.hdr"));
    ASSERT_EQ(change.Commit(), 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"r.dat", "r.hdr", "r.wav"}));
    EXPECT_EQ(Get("r.dat"), "new dat");
    EXPECT_EQ(Get("r.hdr"), "new hdr");
}

TEST_F(FileChangeTest, WithoutHardLinksTheOldFileMovesAsideAsAStep)
{
    Put("r.dat", "old dat");
    Put("r.hdr", "old hdr");
    Put("n.dat", "new dat");
    Put("n.hdr", "new hdr");
    SetFileFaultHook([&](EFileStep step, const std::string& path) {
        if (step == EFileStep::Link) return EPERM;
        return step == EFileStep::Rename && path == Path("r.hdr") ? EIO : 0;
    });
    CFileChange change(m_Dir);
    change.Rename(Path("n.dat"), Path("r.dat"));
    change.Rename(Path("n.hdr"), Path("r.hdr"));
    EXPECT_EQ(change.Commit(), EIO);
    EXPECT_FALSE(change.Kept());
    SetFileFaultHook({});
    EXPECT_EQ(Entries(), (std::vector<std::string>{"n.dat", "n.hdr", "r.dat", "r.hdr"}));
    EXPECT_EQ(Get("r.dat"), "old dat");
    EXPECT_EQ(Get("n.dat"), "new dat");
}

// Killed before each step (also without hard links): once the folder is recovered the old
// files or the new ones, and nothing of the change.
TEST_F(FileChangeTest, AKillAtAnyStepEndsAsTheOldOrTheNewFiles)
{
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        auto start = [&] {
            for (const std::string& e : Entries()) fs::remove_all(Path(e));
            Put("r.dat", "old dat");
            Put("r.hdr", "old hdr");
            Put("gone.txt", "removed by the change");
            Put(".n.dat." + std::to_string(::getpid()) + "-aaaaaa.tmp", "new dat");
            Put(".n.hdr." + std::to_string(::getpid()) + "-aaaaaa.tmp", "new hdr");
        };
        start();
        const int kills = killstep::ForEachKillPoint(
            [&] {
                if (!links) {
                    SetFileFaultHook([hook = SetFileFaultHook({})](EFileStep step, const std::string& path) {
                        const int err = hook(step, path);
                        return err ? err : step == EFileStep::Link ? EPERM : 0;
                    });
                }
                const std::string pid = std::to_string(::getpid());
                // The temporaries were written by this (child) process.
                ::rename(Path(".n.dat." + std::to_string(::getppid()) + "-aaaaaa.tmp").c_str(),
                         Path(".n.dat." + pid + "-aaaaaa.tmp").c_str());
                ::rename(Path(".n.hdr." + std::to_string(::getppid()) + "-aaaaaa.tmp").c_str(),
                         Path(".n.hdr." + pid + "-aaaaaa.tmp").c_str());
                CFileChange change(m_Dir);
                change.Rename(Path(".n.dat." + pid + "-aaaaaa.tmp"), Path("r.dat"));
                change.Remove(Path("gone.txt"));
                change.Rename(Path(".n.hdr." + pid + "-aaaaaa.tmp"), Path("r.hdr"));
                return change.Commit() == 0;
            },
            [&](int n, killstep::EOutcome r) {
                SCOPED_TRACE("killed before file step " + std::to_string(n));
                EXPECT_NE(r, killstep::EOutcome::Failed);
                RecoverFolder(m_Dir);
                const auto entries = Entries();
                const bool old = entries == std::vector<std::string>{"gone.txt", "r.dat", "r.hdr"} &&
                                 Get("r.dat") == "old dat" && Get("r.hdr") == "old hdr";
                const bool fresh = entries == std::vector<std::string>{"r.dat", "r.hdr"} &&
                                   Get("r.dat") == "new dat" && Get("r.hdr") == "new hdr";
                EXPECT_TRUE(old || fresh) << ::testing::PrintToString(entries);
                if (r == killstep::EOutcome::Completed) {
                EXPECT_TRUE(fresh);
            }
                start();
            });
        EXPECT_GE(kills, links ? 6 : 7);
    }
}

// A record cut off while it was written stands for no step; a record whose process still
// runs is left alone.
TEST_F(FileChangeTest, RecordsOfRunningProcessesAndCutRecords)
{
    const std::string gone = std::to_string(GoneProcessId());
    Put(".qv580-change." + gone + "-aaaaaa.rec", "QV580 FILE CHANGE 1\nR");
    Put(".qv580-change.1-bbbbbb.rec", "QV580 FILE CHANGE 1\n");
    Put("r.hdr", "h");
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{".qv580-change.1-bbbbbb.rec", "r.hdr"}));
}
