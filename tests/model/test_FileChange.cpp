// Own temporaries and multi-file changes: names that carry the mark and the process id,
// stale ones removed only when they are the program's own and their process is gone,
// change records finished forward or back, and planted records or look-alike names
// that change nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "model/CFileChange.h"
#include "model/FileFault.h"
#include "model/OwnFiles.h"
#include "model/RecordSeal.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/RecoveryCheck.h"

namespace fs = std::filesystem;

namespace {

// What RecoverFolder reported, for the length of a test.
class CReports {
public:
    CReports()
    {
        SetFileRecoveryReport([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Texts.push_back(text);
        });
    }
    ~CReports() { SetFileRecoveryReport({}); }
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Texts;
    }
    // Reports that name `what`.
    int Count(const std::string& what) const
    {
        int n = 0;
        for (const std::string& t : Texts()) n += t.find(what) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Texts;
};

class FileChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qvfilechangeXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_Root = tmpl;
        m_Dir = m_Root + "/folder";
        fs::create_directories(m_Dir);
    }
    void TearDown() override
    {
        SetFileFaultHook({});
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) const { qvtest::PutFile(Path(name), bytes); }
    std::string Get(const std::string& name) const { return qvtest::ReadWholeFile(Path(name)); }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_Dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_Root;
    std::string m_Dir;
};

std::string Own(const std::string& base, long pid, const std::string& rnd = "bbbbbb")
{
    return "." + base + ".qv580." + std::to_string(pid) + "-" + rnd + ".tmp";
}

enum class ESeal { Sealed, Unsealed, OtherKey };

// A change record named `name`, sealed with this user's key (as the program would; a
// planter who could read the key), with none, or with another key.
std::string RecordOf(const std::string& name, qvtest::SEntryId folder, const std::vector<qvtest::SPlantedStep>& steps,
                     ESeal seal = ESeal::Sealed, const std::string& head = qvtest::kChangeRecordHead, bool end = true)
{
    const std::string body = qvtest::ChangeRecordBody(folder, steps, head);
    switch (seal) {
    case ESeal::Sealed:
        return qvtest::ChangeRecordText(body, recordseal::Seal(name, body), end);
    case ESeal::OtherKey:
        return qvtest::ChangeRecordText(
            body, recordseal::Hex(recordseal::HmacSha256(std::string(32, 'k'), name + std::string(1, '\0') + body)), end);
    case ESeal::Unsealed:
        break;
    }
    return qvtest::ChangeRecordText(body, std::string(64, '0'), end);
}

} // namespace

TEST(OwnFiles, NamesCarryTheMarkTheHostAndTheProcessId)
{
    const std::string name = ownfiles::TempName("rec.hdr");
    EXPECT_EQ(name.rfind(".rec.hdr.qv580." + ownfiles::HostTag() + "." + std::to_string(::getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(ownfiles::HostTag().size(), 8u);
    EXPECT_TRUE(ownfiles::MakerOf(name).thisHost);
    const std::string other = ownfiles::HostTag() == "0badf00d" ? "0badf00e" : "0badf00d";
    const ownfiles::SOwner elsewhere = ownfiles::MakerOf(".rec.hdr.qv580." + other + ".4711-aB3dE9.tmp");
    EXPECT_EQ(elsewhere.pid, 4711);
    EXPECT_FALSE(elsewhere.thisHost);
    EXPECT_FALSE(ownfiles::IsGone(elsewhere));
    EXPECT_EQ(ownfiles::BaseOf(".rec.hdr.qv580." + other + ".4711-aB3dE9.tmp"), "rec.hdr");
    // Without a host tag (earlier versions): this machine's.
    EXPECT_TRUE(ownfiles::MakerOf(".rec.hdr.qv580.4711-aB3dE9.tmp").thisHost);
    EXPECT_TRUE(ownfiles::IsGone(ownfiles::MakerOf(".r.qv580.4711-aB3dE9.tmp")) != ownfiles::IsRunning(4711));
    const ownfiles::SOwner record = ownfiles::MakerAfter(".qv580-change." + other + ".4711-aB3dE9.rec", ".qv580-change.", ".rec");
    EXPECT_EQ(record.pid, 4711);
    EXPECT_FALSE(record.thisHost);
    EXPECT_EQ(ownfiles::PidAfter(ownfiles::TempNameAfter(".qv580-change.", ".rec"), ".qv580-change.", ".rec"),
              static_cast<long>(::getpid()));
    EXPECT_EQ(ownfiles::OwnerOf(name), static_cast<long>(::getpid()));
    EXPECT_EQ(ownfiles::BaseOf(name), "rec.hdr");
    EXPECT_EQ(ownfiles::OwnerOf(ownfiles::TempName("x", ".part"), ".part"), static_cast<long>(::getpid()));
    const char* notOurs[] = {"rec.hdr",
                             ".rec.hdr.tmp",
                             ".rec.hdr.12-abcdef.tmp",          // an earlier version's, without the mark
                             ".notes.2023-backup.tmp",
                             ".editor.conf.31998-Backup.tmp",
                             ".photos.31999-saved1.tmp",
                             ".rec.hdr.qv580.12-abc.tmp",
                             ".rec.hdr.qv580.x12-abcdef.tmp",
                             ".rec.hdr.qv580.012-abcdef.tmp",
                             ".qv580.12-abcdef.tmp",            // no base
                             "..qv580.12-abcdef.tmp",
                             ".rec.hdr.qv580.12-abc_ef.tmp",
                             "rec.hdr.qv580.12-abcdef.tmp",     // not hidden
                             ".rec.hdr.qv580.12-abcdef.old",
                             ".rec.hdr.QV580.12-abcdef.tmp",
                             "QV580CTLbackup"};
    for (const char* n : notOurs) EXPECT_EQ(ownfiles::OwnerOf(n), 0) << n;
    EXPECT_EQ(ownfiles::OwnerOf(".a.b.qv580.4711-aB3dE9.tmp"), 4711);
    EXPECT_EQ(ownfiles::PidAfter(".qv580-change.4711-aB3dE9.rec", ".qv580-change.", ".rec"), 4711);
    EXPECT_EQ(ownfiles::PidAfter(".qv580-change.x.4711-aB3dE9.rec", ".qv580-change.", ".rec"), 0);
    EXPECT_LE(ownfiles::TempName(std::string(300, 'n')).size(), 255u);
    EXPECT_TRUE(ownfiles::IsRunning(static_cast<long>(::getpid())));
    EXPECT_FALSE(ownfiles::IsRunning(qvtest::GoneProcessId()));
    for (const char* n : {"", ".", "..", "a/b", "/abs", "../x"}) EXPECT_FALSE(ownfiles::IsPlainName(n)) << n;
    EXPECT_TRUE(ownfiles::IsPlainName(".r.hdr"));
}

// Only the program's own temporaries whose process is gone go: regular files of this
// user with the mark, and own folders holding only such files. Look-alike names of other
// programs and of earlier versions, links, and own folders with anything else in them stay.
TEST_F(FileChangeTest, StaleTemporariesGoOnlyWhenTheyAreOwn)
{
    const long gone = qvtest::GoneProcessId();
    const long self = ::getpid();
    const fs::path outside = fs::path(m_Root) / "outside";
    fs::create_directories(outside);
    qvtest::PutFile(outside / "victim.txt", "outside");
    Put(Own("rec.hdr", gone, "aaaaaa"), "stale");
    Put(Own("rec.hdr", self, "bbbbbb"), "ours, in use");
    Put(Own("rec.hdr", 1, "cccccc"), "init runs");
    fs::create_directories(Path(Own("qv580-copy", gone, "dddddd")));
    Put(Own("qv580-copy", gone, "dddddd") + "/x.dat", "partial download");
    Put(Own("qv580-copy", gone, "dddddd") + "/x.dat.123-4.part", "partial");
    // Look-alikes.
    const std::vector<std::string> stay = {
        "FMTabcdef", ".notes.tmp", ".notes.2023-backup.tmp", ".editor.conf.31998-Backup.tmp",
        ".rec.hdr." + std::to_string(gone) + "-eeeeee.tmp", "QV580CTLbackup", "QV580CTLa1B2c3"};
    for (const std::string& n : stay) Put(n, "the user's");
    fs::create_directories(Path(".photos.31999-saved1.tmp"));
    Put(".photos.31999-saved1.tmp/picture.jpg", "a picture");
    // Own names, but a link and own folders holding what the program never puts there.
    fs::create_symlink(outside / "victim.txt", Path(Own("link", gone, "ffffff")));
    fs::create_directories(Path(Own("qv580-copy", gone, "gggggg") + "/sub"));
    Put(Own("qv580-copy", gone, "gggggg") + "/sub/kept.txt", "kept");
    fs::create_directories(Path(Own("qv580-copy", gone, "hhhhhh")));
    fs::create_symlink(outside, Path(Own("qv580-copy", gone, "hhhhhh") + "/out"));
    fs::create_directories(Path(Own("qv580-copy", gone, "iiiiii")));
    fs::create_directories(Path(Own("photos", gone, "kkkkkk")));   // no folder the program makes
    Put(Own("photos", gone, "kkkkkk") + "/picture.jpg", "a picture");
    fs::create_symlink(outside, Path(Own("qv580-copy", gone, "jjjjjj")));   // a link to a folder
    const auto outsideBefore = qvtest::TreeSnapshot(outside);

    RecoverFolder(m_Dir);

    std::vector<std::string> expected = stay;
    for (const std::string& n : {Own("rec.hdr", self, "bbbbbb"), Own("rec.hdr", 1, "cccccc"),
                                 std::string(".photos.31999-saved1.tmp"), Own("link", gone, "ffffff"),
                                 Own("qv580-copy", gone, "gggggg"), Own("qv580-copy", gone, "hhhhhh"),
                                 Own("qv580-copy", gone, "jjjjjj"), Own("photos", gone, "kkkkkk")})
        expected.push_back(n);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Get(".photos.31999-saved1.tmp/picture.jpg"), "a picture");
    EXPECT_EQ(Get(Own("qv580-copy", gone, "gggggg") + "/sub/kept.txt"), "kept");
    EXPECT_EQ(qvtest::TreeSnapshot(outside), outsideBefore);
}

// A temporary of another user's with the mark stays (where the test can make one).
TEST_F(FileChangeTest, TemporariesOfAnotherUserStay)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const long gone = qvtest::GoneProcessId();
    Put(Own("r.hdr", gone), "theirs");
    fs::create_directories(Path(Own("qv580-copy", gone, "cccccc")));
    Put(Own("qv580-copy", gone, "cccccc") + "/x.dat", "theirs");
    ASSERT_EQ(::lchown(Path(Own("r.hdr", gone)).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::lchown(Path(Own("qv580-copy", gone, "cccccc") + "/x.dat").c_str(), 65534, 65534), 0);
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{Own("qv580-copy", gone, "cccccc"), Own("r.hdr", gone)}));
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

// Every path of a change lies directly in its folder: another folder is refused before
// anything moves.
TEST_F(FileChangeTest, PathsOutsideTheFolderAreRefused)
{
    fs::create_directories(m_Root + "/other");
    qvtest::PutFile(m_Root + "/other/x.dat", "other");
    Put("r.dat", "old");
    Put("n.dat", "new");
    struct Case {
        const char* name;
        std::string from, to;
        int err;
    };
    const Case cases[] = {
        {"from another folder", m_Root + "/other/x.dat", Path("r.dat"), EXDEV},
        {"to another folder", Path("n.dat"), m_Root + "/other/x.dat", EXDEV},
        {"through ..", Path("n.dat"), Path("../other/x.dat"), EXDEV},
        {"a folder", Path("n.dat"), Path(".."), EINVAL},
    };
    const auto before = qvtest::TreeSnapshot(m_Root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileChange change(m_Dir);
        change.Rename(c.from, c.to);
        change.Rename(Path("n.dat"), Path("r.dat"));
        EXPECT_EQ(change.Commit(), c.err);
        EXPECT_EQ(qvtest::TreeSnapshot(m_Root), before);
    }
    // The folder given with a trailing slash, or a path with "./" in it, is the same folder.
    CFileChange change(m_Dir + "/");
    change.Rename(m_Dir + "/./n.dat", Path("r.dat"));
    EXPECT_EQ(change.Commit(), 0);
    EXPECT_EQ(Get("r.dat"), "new");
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
        std::map<int, int> copyOutcomes;
        auto start = [&] {
            for (const std::string& e : Entries()) fs::remove_all(Path(e));
            Put("r.dat", "old dat");
            Put("r.hdr", "old hdr");
            Put("gone.txt", "removed by the change");
            Put(Own("n.dat", ::getpid(), "aaaaaa"), "new dat");
            Put(Own("n.hdr", ::getpid(), "aaaaaa"), "new hdr");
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
                const long pid = ::getpid();
                // The temporaries were written by this (child) process.
                ::rename(Path(Own("n.dat", ::getppid(), "aaaaaa")).c_str(), Path(Own("n.dat", pid, "aaaaaa")).c_str());
                ::rename(Path(Own("n.hdr", ::getppid(), "aaaaaa")).c_str(), Path(Own("n.hdr", pid, "aaaaaa")).c_str());
                CFileChange change(m_Dir);
                change.Rename(Path(Own("n.dat", pid, "aaaaaa")), Path("r.dat"));
                change.Remove(Path("gone.txt"));
                change.Rename(Path(Own("n.hdr", pid, "aaaaaa")), Path("r.hdr"));
                return change.Commit() == 0;
            },
            [&](int n, killstep::EOutcome r) {
                SCOPED_TRACE("killed before file step " + std::to_string(n));
                EXPECT_NE(r, killstep::EOutcome::Failed);
                const auto got = qvtest::RecoverInPlaceAndInACopy(m_Dir, [](const fs::path& dir) {
                    const auto shown = qvtest::VisibleEntries(dir);
                    const std::string dat = qvtest::ReadWholeFile(dir / "r.dat"), hdr = qvtest::ReadWholeFile(dir / "r.hdr");
                    if (shown == std::vector<std::string>{"gone.txt", "r.dat", "r.hdr"} && dat == "old dat" && hdr == "old hdr")
                        return qvtest::ERecovered::Old;
                    if (shown == std::vector<std::string>{"r.dat", "r.hdr"} && dat == "new dat" && hdr == "new hdr")
                        return qvtest::ERecovered::New;
                    return qvtest::ERecovered::Other;
                });
                if (r == killstep::EOutcome::Completed) {
                    EXPECT_EQ(got.inPlace, qvtest::ERecovered::New);
                }
                const int inCopy = got.copyLeft ? 0 : static_cast<int>(got.inCopy);
                ++copyOutcomes[inCopy];
                start();
            });
        EXPECT_GE(kills, links ? 6 : 7);
        // Some kills leave a copy its record cannot finish, and some the old or the new files.
        EXPECT_GT(copyOutcomes[0], 0);
        EXPECT_GT(copyOutcomes[1], 0);
        EXPECT_GT(copyOutcomes[2], 0);
    }
}

// A record cut off while it was written stands for no step and goes; a record whose
// process still runs is left alone.
TEST_F(FileChangeTest, RecordsOfRunningProcessesAndCutRecords)
{
    const std::string gone = std::to_string(qvtest::GoneProcessId());
    Put(".qv580-change." + gone + "-aaaaaa.rec", "QV580 FILE CHANGE 2\nR");
    Put(".qv580-change." + gone + "-cccccc.rec", "");
    Put(".qv580-change." + gone + "-dddddd.rec", "QV580 FILE");
    Put(".qv580-change.1-bbbbbb.rec", "QV580 FILE CHANGE 2\n");
    Put("r.hdr", "h");
    CReports reports;
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{".qv580-change.1-bbbbbb.rec", "r.hdr"}));
    EXPECT_TRUE(reports.Texts().empty());
}

namespace {

// One planted record: what it is and whether a recovery would be fooled by it.
struct SPlant {
    const char* name;
    // Plants the record `record` (and whatever else it needs) into dir; out is a folder
    // beside it with the files a planter is after; pid is a process that is gone.
    std::function<void(const fs::path& dir, const fs::path& out, const std::string& record, long pid)> plant;
    // The record stays (and is reported); else it goes and nothing else changes.
    bool stays = true;
};

using qvtest::EntryId;
using qvtest::SPlantedStep;

using qvtest::PlantedStep;

void PlantRecord(const fs::path& dir, const std::string& record, const std::vector<SPlantedStep>& steps)
{
    qvtest::PutFile(dir / record, RecordOf(record, EntryId(dir), steps));
}

// A last step whose file is not at its name: the change did not stand (a rollback).
SPlantedStep NotDone(const fs::path& dir, long pid)
{
    qvtest::PutFile(dir / Own("n.hdr", pid, "zzzzzz"), "new header");
    return PlantedStep('R', Own("n.hdr", pid, "zzzzzz"), "r.hdr", {}, {7, 7});
}

} // namespace

// Records planted into a folder by someone who can only write files there: whatever they
// name, nothing outside the folder changes, no file of the user's moves or goes, and the
// record stays with the files it names (reported once), or, where it names nothing it
// could harm, goes alone.
TEST_F(FileChangeTest, PlantedRecordsChangeNothingOutsideTheirFolderNorAUsersFile)
{
    const std::vector<SPlant> plants = {
        {"committed, its kept copy outside (absolute)",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', Own("n.hdr", pid), "r.hdr", (o / "victimA.txt").string(), EntryId(d / "r.hdr"),
                                       EntryId(o / "victimA.txt"))});
         }},
        {"committed, its kept copy outside (..)",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "../" + o.filename().string() + "/victimA.txt",
                                       EntryId(d / "r.hdr"), EntryId(o / "victimA.txt"))});
         }},
        {"committed, its kept copy through a link in the folder",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "lnk/victimA.txt", EntryId(d / "r.hdr"),
                                       EntryId(o / "victimA.txt"))});
         }},
        {"committed, a removal whose aside is outside",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('D', "user.txt", (o / "victimB.txt").string(), {}, EntryId(o / "victimB.txt")),
                                  PlantedStep('R', Own("n.hdr", pid), "r.hdr", {}, EntryId(d / "r.hdr"))});
         }},
        {"uncommitted, an outside file moved in",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', "stolen.txt", (o / "victimA.txt").string(), {}, EntryId(o / "victimA.txt")),
                                  NotDone(d, pid)});
         }},
        {"uncommitted, the planter's file moved out",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long pid) {
             qvtest::PutFile(d / "planted.txt", "ssh-ed25519 AAAA planter");
             PlantRecord(d, rec, {PlantedStep('R', (o / "authorized_keys").string(), "planted.txt", {}, EntryId(d / "planted.txt")),
                                  NotDone(d, pid)});
         }},
        {"uncommitted, through .. inside the folder",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', "sub/../../" + o.filename().string() + "/x", "user.txt", {},
                                       EntryId(d / "user.txt")),
                                  NotDone(d, pid)});
         }},
        {"uncommitted, through a link to a folder",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', "lnk/victimA.txt", "user.txt", {}, EntryId(d / "user.txt")), NotDone(d, pid)});
         }},
        {"committed, its kept copy a file of the user's",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "user.txt", EntryId(d / "r.hdr"),
                                       EntryId(d / "user.txt"))});
         }},
        {"committed, its kept copy a temporary of another process",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             qvtest::PutFile(d / Own("r.hdr", 1, "cccccc"), "in use");
             PlantRecord(d, rec, {PlantedStep('R', Own("n.hdr", pid), "r.hdr", Own("r.hdr", 1, "cccccc"), EntryId(d / "r.hdr"),
                                       EntryId(d / Own("r.hdr", 1, "cccccc")))});
         }},
        {"committed, a removal whose aside is a file of the user's",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('D', "x.txt", "user.txt", {}, EntryId(d / "user.txt")),
                                  PlantedStep('R', Own("n.hdr", pid), "r.hdr", {}, EntryId(d / "r.hdr"))});
         }},
        {"uncommitted, a file of the user's moved aside that nothing replaces",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('A', "user.txt", Own("user.txt", pid), {}, EntryId(d / "user.txt")),
                                  NotDone(d, pid)});
         }},
        {"uncommitted, a file of the user's renamed to a temporary (then stale)",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', Own("user.txt", pid), "user.txt", {}, EntryId(d / "user.txt")),
                                  NotDone(d, pid)});
         }},
        {"uncommitted, a file of the user's renamed within the folder",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', "elsewhere.txt", "user.txt", {}, EntryId(d / "user.txt")), NotDone(d, pid)});
         }},
        {"naming a folder",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', "moved", "sub", {}, EntryId(d / "sub")), NotDone(d, pid)});
         }},
        {"a symbolic link to a record outside",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long pid) {
             PlantRecord(o, "record", {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "user.txt", EntryId(d / "r.hdr"),
                                            EntryId(d / "user.txt"))});
             fs::create_symlink(o / "record", d / rec);
         }},
        {"a folder of a record's name",
         [](const fs::path& d, const fs::path&, const std::string& rec, long) { fs::create_directories(d / rec); }},
        {"longer than a record can be",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             std::vector<SPlantedStep> steps(1, PlantedStep('R', Own("n.hdr", pid), "r.hdr", "user.txt", EntryId(d / "r.hdr"),
                                                     EntryId(d / "user.txt")));
             std::string text = RecordOf(rec, EntryId(d), steps, ESeal::Sealed, qvtest::kChangeRecordHead, false);
             text.append((1u << 20) + 1, 'x');
             qvtest::PutFile(d / rec, text + "END\n");
         }},
        {"of an earlier version, with paths",
         [](const fs::path& d, const fs::path& o, const std::string& rec, long) {
             std::string text = "QV580 FILE CHANGE 1\n";
             for (const std::string& f : {std::string("R"), (d / "n.hdr").string(), (d / "r.hdr").string(),
                                          (o / "victimA.txt").string(), std::string("1"), std::string("1")})
                 text += f + '\0';
             qvtest::PutFile(d / rec, text + "END\n");
         }},
        {"not a record at all",
         [](const fs::path& d, const fs::path&, const std::string& rec, long) {
             qvtest::PutFile(d / rec, "some notes of the user's\n");
         }},
        {"fields that do not make steps",
         [](const fs::path& d, const fs::path&, const std::string& rec, long) {
             qvtest::PutFile(d / rec, std::string(qvtest::kChangeRecordHead) + std::string("R\0x\0y\0SEAL 0\nEND\n", 17));
         }},
        // Records that name nothing they could harm finish without touching a file.
        {"cut off while it was written",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             const std::string text = RecordOf(
                 rec, EntryId(d), {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "user.txt", EntryId(d / "r.hdr"), EntryId(d / "user.txt"))});
             qvtest::PutFile(d / rec, text.substr(0, text.size() - 10));
         },
         false},
        {"identities that are not the files'",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             PlantRecord(d, rec, {PlantedStep('R', "elsewhere.txt", "user.txt", Own("user.txt", pid), {3, 3}, {4, 4}),
                                  NotDone(d, pid)});
         },
         false},
        {"identities that are not the files', of a copied folder",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             qvtest::PutFile(d / rec, RecordOf(rec, {1, 1},
                                                               {PlantedStep('R', "elsewhere.txt", "user.txt",
                                                                            Own("user.txt", pid), {3, 3}, {4, 4}),
                                                                NotDone(d, pid)}));
         }},
        {"without the seal of this user's program",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             qvtest::PutFile(d / rec, RecordOf(rec, EntryId(d), {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "user.txt",
                                                                        EntryId(d / "r.hdr"), EntryId(d / "user.txt"))},
                                                               ESeal::Unsealed));
         }},
        {"sealed with another key",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             qvtest::PutFile(d / rec, RecordOf(rec, EntryId(d), {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "user.txt",
                                                                        EntryId(d / "r.hdr"), EntryId(d / "user.txt"))},
                                                               ESeal::OtherKey));
         }},
        {"sealed for another name (moved from another record)",
         [](const fs::path& d, const fs::path&, const std::string& rec, long pid) {
             qvtest::PutFile(d / rec, RecordOf(".qv580-change.1-aaaaaa.rec", EntryId(d),
                                                               {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "user.txt",
                                                                            EntryId(d / "r.hdr"), EntryId(d / "user.txt"))}));
         }},
    };

    const bool root = ::geteuid() == 0;
    for (std::size_t i = 0; i < plants.size() + (root ? 1 : 0); ++i) {
        const bool otherUser = i == plants.size();
        SCOPED_TRACE(otherUser ? "a record of another user" : plants[i].name);
        const fs::path dir = fs::path(m_Root) / ("case" + std::to_string(i));
        const fs::path out = fs::path(m_Root) / ("outside" + std::to_string(i));
        fs::create_directories(dir / "sub");
        fs::create_directories(out / "deeper");
        qvtest::PutFile(dir / "user.txt", "the user's own text");
        qvtest::PutFile(dir / "r.hdr", "the user's recording header");
        qvtest::PutFile(dir / "sub" / "photo.jpg", "a photo");
        fs::create_symlink(out, dir / "lnk");
        qvtest::PutFile(out / "victimA.txt", "victim A");
        qvtest::PutFile(out / "victimB.txt", "victim B");
        qvtest::PutFile(out / "authorized_keys", "the user's keys");
        qvtest::PutFile(out / "deeper" / "x", "deeper");
        const long pid = qvtest::GoneProcessId();
        const std::string record = ".qv580-change." + std::to_string(pid) + "-aaaaaa.rec";
        // The user's files are older than anything planted (file times have a grain of
        // a few milliseconds).
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (otherUser) {
            PlantRecord(dir, record, {PlantedStep('R', Own("n.hdr", pid), "r.hdr", "user.txt", EntryId(dir / "r.hdr"),
                                           EntryId(dir / "user.txt"))});
            ASSERT_EQ(::lchown((dir / record).c_str(), 65534, 65534), 0);
        } else {
            plants[i].plant(dir, out, record, pid);
        }
        const bool stays = otherUser || plants[i].stays;
        const auto outBefore = qvtest::TreeSnapshot(out);
        auto dirExpected = qvtest::TreeSnapshot(dir);
        if (!stays) dirExpected.erase(record);

        CReports reports;
        RecoverFolder(dir.string());
        RecoverFolder(dir.string());   // a second look: the same, and no second report

        EXPECT_EQ(qvtest::TreeSnapshot(out), outBefore);
        const auto dirNow = qvtest::TreeSnapshot(dir);
        for (const auto& [name, what] : dirExpected) {
            // Only the own temporaries of the gone process that no record holds may go.
            const bool stale = !stays && ownfiles::OwnerOf(fs::path(name).filename().string()) == pid;
            if (!stale) {
                EXPECT_EQ(dirNow.count(name) ? dirNow.at(name) : "(gone)", what) << name;
            }
        }
        for (const auto& [name, what] : dirNow) EXPECT_TRUE(dirExpected.count(name)) << "new: " << name;
        EXPECT_EQ(reports.Count(record), stays ? 1 : 0) << ::testing::PrintToString(reports.Texts());
    }
}

// A record whose steps cannot all be put back stays, with the files it needs, and says
// once why; the next look that can finish it does.
TEST_F(FileChangeTest, ARecordThatCannotFinishStaysAndIsReportedOnce)
{
    const long pid = qvtest::GoneProcessId();
    Put(Own("r.dat", pid, "kkkkkk"), "old dat");   // the kept old file
    Put(Own("n.hdr", pid, "nnnnnn"), "new hdr");   // the last step was not made
    Put("r.hdr", "old hdr");
    Put("new.dat", "new dat");
    const std::string record = ".qv580-change." + std::to_string(pid) + "-aaaaaa.rec";
    qvtest::PutFile(fs::path(m_Dir) / record,
                    RecordOf(record, EntryId(m_Dir), {PlantedStep('R', Own("n.dat", pid, "dddddd"), "r.dat", Own("r.dat", pid, "kkkkkk"),
                                                   EntryId(Path("new.dat")), EntryId(Path(Own("r.dat", pid, "kkkkkk")))),
                                              PlantedStep('R', Own("n.hdr", pid, "nnnnnn"), "r.hdr", {},
                                                   EntryId(Path(Own("n.hdr", pid, "nnnnnn"))))}));
    // The change's first rename, made after its record.
    ASSERT_EQ(::rename(Path("new.dat").c_str(), Path("r.dat").c_str()), 0);
    // The new data file cannot go back: its temporary name is taken.
    Put(Own("n.dat", pid, "dddddd"), "in the way");
    CReports reports;
    RecoverFolder(m_Dir);
    RecoverFolder(m_Dir);
    EXPECT_EQ(reports.Count(record), 1) << ::testing::PrintToString(reports.Texts());
    EXPECT_EQ(Get("r.dat"), "new dat");
    EXPECT_EQ(Get(Own("r.dat", pid, "kkkkkk")), "old dat");   // held with its record
    fs::remove(Path(Own("n.dat", pid, "dddddd")));
    RecoverFolder(m_Dir);
    EXPECT_EQ(Get("r.dat"), "old dat");
    EXPECT_EQ(Get("r.hdr"), "old hdr");
    // The new data file put back under its temporary name is not swept by the look that
    // put it there; the next look finds it a stale temporary no record names.
    EXPECT_EQ(Entries(), (std::vector<std::string>{Own("n.dat", pid, "dddddd"), "r.dat", "r.hdr"}));
    EXPECT_EQ(Get(Own("n.dat", pid, "dddddd")), "new dat");
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"r.dat", "r.hdr"}));
}

// A record that names a file of the user's by its true identity, within minutes of its
// last change, and gives as its old name a temporary of the record's process: the file
// neither moves nor goes, whoever planted the record, and however often the folder is
// looked at.
TEST_F(FileChangeTest, APlantedPutBackRecordNeverMovesNorRemovesTheUsersFile)
{
    for (const ESeal seal : {ESeal::Unsealed, ESeal::OtherKey}) {
        SCOPED_TRACE(seal == ESeal::Unsealed ? "unsealed" : "another key");
        for (const std::string& e : Entries()) fs::remove_all(Path(e));
        const long pid = qvtest::GoneProcessId();
        const std::string record = ".qv580-change." + std::to_string(pid) + "-aaaaaa.rec";
        Put(record, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Put("results.csv", "the user's results");   // changed after the record was written
        qvtest::PutFile(Path(record),
                        RecordOf(record, EntryId(m_Dir),
                                                 {PlantedStep('R', Own("results.csv", pid), "results.csv", {},
                                                              EntryId(Path("results.csv"))),
                                                  NotDone(m_Dir, pid)},
                                                 seal));
        CReports reports;
        for (int look = 0; look < 3; ++look) RecoverFolder(m_Dir);
        EXPECT_EQ(Get("results.csv"), "the user's results");
        EXPECT_EQ(reports.Count(record), 1) << ::testing::PrintToString(reports.Texts());
        EXPECT_TRUE(fs::exists(Path(record)));
    }
}

// The sweep takes only temporaries no record names, or whose identity a record wrote
// down for that name: a kept file that is not the one its finished record names stays
// through the look that finished the record.
TEST_F(FileChangeTest, TemporariesARecordNamesGoOnlyWithTheirIdentity)
{
    const long pid = qvtest::GoneProcessId();
    Put(Own("r.dat", pid, "kkkkkk"), "not the kept file");
    Put(Own("x.tmp", pid, "ssssss"), "stale");   // named by no record
    Put("r.dat", "new dat");
    Put("r.hdr", "new hdr");
    const std::string record = ".qv580-change." + std::to_string(pid) + "-aaaaaa.rec";
    qvtest::PutFile(Path(record),
                    RecordOf(record, EntryId(m_Dir), {PlantedStep('R', Own("n.dat", pid, "dddddd"), "r.dat",
                                                                  Own("r.dat", pid, "kkkkkk"), EntryId(Path("r.dat")), {8, 8}),
                                                      PlantedStep('R', Own("n.hdr", pid, "nnnnnn"), "r.hdr", {},
                                                                  EntryId(Path("r.hdr")))}));
    CReports reports;
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{Own("r.dat", pid, "kkkkkk"), "r.dat", "r.hdr"}));
    EXPECT_EQ(Get(Own("r.dat", pid, "kkkkkk")), "not the kept file");
    EXPECT_TRUE(reports.Texts().empty()) << ::testing::PrintToString(reports.Texts());
    // Its record finished, it is a stale temporary no record names.
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"r.dat", "r.hdr"}));
}

// Names of another machine's process are never taken for stale: its process may run.
TEST_F(FileChangeTest, FilesOfAnotherMachineStay)
{
    const std::string other = ownfiles::HostTag() == "0badf00d" ? "0badf00e" : "0badf00d";
    const long gone = qvtest::GoneProcessId();
    const std::string temp = ".r.hdr.qv580." + other + "." + std::to_string(gone) + "-aaaaaa.tmp";
    const std::string record = ".qv580-change." + other + "." + std::to_string(gone) + "-bbbbbb.rec";
    Put(temp, "their header");
    Put(record, "their change");
    Put(".r.hdr.qv580." + ownfiles::HostTag() + "." + std::to_string(gone) + "-cccccc.tmp", "ours, stale");
    CReports reports;
    RecoverFolder(m_Dir);
    EXPECT_EQ(Entries(), (std::vector<std::string>{record, temp}));
    EXPECT_TRUE(reports.Texts().empty());
}
