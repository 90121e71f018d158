// Edit File on the last recording: new comments in every part's header, with or without
// a new name; a recording of the new name is replaced only after Yes; a failed move
// leaves everything as it was.
#include "app/logic/CDocCore.h"
#include "app/logic/HddHeader.h"
#include "model/CTextFile.h"
#include "model/NumText.h"
#include "tests/support/CScriptedUi.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/RecoveryCheck.h"
#include "model/CFileChange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

class HddCoreDoc : public CDocCore {
public:
    bool AskRecordingName(std::string& path) override
    {
        ++asked;
        if (names.empty()) return false;
        path = names.front();
        names.pop_front();
        return !path.empty();
    }
    void LogLine(const std::string& text) override { log.push_back(text); }
    std::deque<std::string> names;
    std::vector<std::string> log;
    int asked = 0;
};

std::string Bytes(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class DocHdd : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("dochdd_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto c = std::make_unique<CRecCnd>();
        auto ch = std::make_unique<CChCnd>();
        ch->ON = 1;
        ch->m_Slot = 1;
        ch->m_Ch = 0;
        ch->RANGE = "10V";
        c->m_Channels.push_back(std::move(ch));
        c->MEMO = "new memo";
        c->MEMO2 = "second\nline";
        c->TESTINFO1 = "x";
        c->TESTINFO2 = "y";
        c->TESTINFO3 = "z";
        doc.m_Conds.push_back(std::move(c));
        Record("T_00001", 2, "");
        doc.m_RecBasePath = (folder / "T_00001").string();
        doc.m_nRecParts = 2;
        doc.m_HdrPath = (folder / "T_00001_1.hdr").string();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // A recording of `parts` parts with empty comments; its data files hold `tag`.
    void Record(const std::string& base, int parts, const std::string& tag)
    {
        CRecCnd old;
        auto ch = std::make_unique<CChCnd>();
        ch->ON = 1;
        ch->RANGE = "10V";
        old.m_Channels.push_back(std::move(ch));
        for (int i = 0; i < parts; ++i) {
            const std::string name = i ? base + "_" + std::to_string(i) : base;
            SHeaderInput in;
            in.conds = {&old};
            in.hdrFileName = name + ".hdr";
            in.datFileName = name + ".dat";
            in.rows = 2;
            std::vector<std::string> lines;
            BuildHeaderLines(lines, in);
            ASSERT_EQ(CTextFile::WriteLines((folder / (name + ".hdr")).string(), lines), "");
            std::ofstream(folder / (name + ".dat"), std::ios::binary) << tag << name << "....";
        }
    }
    std::vector<std::string> Lines(const std::string& name)
    {
        std::vector<std::string> lines;
        EXPECT_EQ(CTextFile::ReadLines((folder / name).string(), lines), "");
        return lines;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    fs::path folder;
    CScriptedUi ui;
    HddCoreDoc doc;
};

} // namespace

// New comments in every part; every other line stays byte for byte (the blank that ends
// VERT_UNITS included); a comment line that was empty is found too.
TEST_F(DocHdd, CommentsOfEveryPart)
{
    const std::string before = Bytes(folder / "T_00001.hdr");
    ASSERT_NE(before.find("COMMENT1 \r\n"), std::string::npos);
    ASSERT_TRUE(doc.EditHeaderComments(false));
    EXPECT_EQ(doc.asked, 0);
    for (const char* part : {"T_00001.hdr", "T_00001_1.hdr"}) {
        SCOPED_TRACE(part);
        const auto lines = Lines(part);
        EXPECT_TRUE(Has(lines, "COMMENT1 new memo"));
        EXPECT_TRUE(Has(lines, "COMMENT2 second line"));
        EXPECT_TRUE(Has(lines, "COMMENT3 x,y,z"));
    }
    std::string after = Bytes(folder / "T_00001.hdr");
    std::string expected = before;
    auto replace = [&](const std::string& from, const std::string& to) { expected.replace(expected.find(from), from.size(), to); };
    replace("COMMENT1 \r\n", "COMMENT1 new memo\r\n");
    replace("COMMENT2 \r\n", "COMMENT2 second line\r\n");
    replace("COMMENT3 ,,\r\n", "COMMENT3 x,y,z\r\n");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(ui.MessageCount(), 0u);
}

// A new name: every part moves, data files first; each header names its new data file.
TEST_F(DocHdd, RenameMovesEveryPart)
{
    doc.names = {(folder / "Run7.hdr").string()};
    ASSERT_TRUE(doc.EditHeaderComments(true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Run7.dat", "Run7.hdr", "Run7_1.dat", "Run7_1.hdr"}));
    EXPECT_TRUE(Has(Lines("Run7.hdr"), "FILENAME Run7.dat"));
    EXPECT_TRUE(Has(Lines("Run7_1.hdr"), "FILENAME Run7_1.dat"));
    EXPECT_TRUE(Has(Lines("Run7_1.hdr"), "COMMENT1 new memo"));
    EXPECT_EQ(Bytes(folder / "Run7_1.dat"), "T_00001_1....");
    EXPECT_EQ(doc.m_RecBasePath, (folder / "Run7").string());
    EXPECT_EQ(doc.m_HdrPath, (folder / "Run7_1.hdr").string());
    // Cancel: nothing happens.
    EXPECT_FALSE(doc.EditHeaderComments(true));
    EXPECT_EQ(Names().size(), 4u);
}

// Onto an existing recording: No leaves both as they are and asks again; Yes replaces the
// old recording (all of its parts) once the new name is complete.
TEST_F(DocHdd, RenameOntoAnExistingRecording)
{
    Record("Old", 3, "old ");
    const std::string oldName = (folder / "Old.hdr").string();
    ui.Answer("Old.dat already exist. Overwrite ? ", MsgResult::No);
    doc.names = {oldName, ""};
    EXPECT_FALSE(doc.EditHeaderComments(true));
    EXPECT_EQ(doc.asked, 2);
    EXPECT_EQ(Bytes(folder / "Old_2.dat"), "old Old_2....");
    EXPECT_TRUE(fs::exists(folder / "T_00001.dat"));

    ui.Answer("Old.dat already exist. Overwrite ? ", MsgResult::Yes);
    doc.names = {oldName};
    ASSERT_TRUE(doc.EditHeaderComments(true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Old.dat", "Old.hdr", "Old_1.dat", "Old_1.hdr"}));
    EXPECT_EQ(Bytes(folder / "Old.dat"), "T_00001....");
    EXPECT_TRUE(Has(Lines("Old_1.hdr"), "FILENAME Old_1.dat"));
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], PathText((folder / "Old.dat").string()) + " already exist. Overwrite ? ");
}

// A move that fails puts back what moved and shows the error; a part of the recording
// itself is no new name.
TEST_F(DocHdd, FailedRenameLeavesEverythingAsItWas)
{
    const std::vector<std::string> before = Names();
    // The second part cannot move: a folder of its new name is in the way.
    fs::create_directories(folder / "New_1.dat");
    doc.names = {(folder / "New.hdr").string()};
    EXPECT_FALSE(doc.EditHeaderComments(true));
    fs::remove(folder / "New_1.dat");
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(ui.MessageCount(), 1u);
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    EXPECT_EQ(doc.m_RecBasePath, (folder / "T_00001").string());

    ui.ClearMessages();
    doc.names = {(folder / "T_00001_1.hdr").string(), ""};
    EXPECT_FALSE(doc.EditHeaderComments(true));
    EXPECT_TRUE(ui.Saw("is a part of this recording."));
    EXPECT_EQ(Names(), before);
}

// Killed at any file step of a rename onto an existing recording, the folder holds, once
// the program has opened it again, the recordings as they were or as renamed; nothing else.
TEST_F(DocHdd, AKillAtAnyStepOfARenameLeavesTheOldOrTheNewRecordings)
{
    Record("Old", 3, "old ");
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& n : Names()) files[n] = Bytes(folder / n);
        return files;
    };
    const auto before = snapshot();
    const std::string oldName = (folder / "Old.hdr").string();
    ui.Answer("Old.dat already exist. Overwrite ? ", MsgResult::Yes);
    doc.names = {oldName};
    // The renamed result, made once without a kill.
    const std::string base = doc.m_RecBasePath, hdr = doc.m_HdrPath, dat = doc.m_DatPath;
    ASSERT_TRUE(doc.EditHeaderComments(true));
    doc.m_RecBasePath = base;
    doc.m_HdrPath = hdr;
    doc.m_DatPath = dat;
    const auto after = snapshot();
    ASSERT_EQ(after.size(), 4u);
    auto restore = [&] {
        for (const std::string& n : Names()) fs::remove_all(folder / n);
        for (const auto& [name, bytes] : before) std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    restore();
    std::map<int, int> outcomes;   // of the copies: left as they were, the old or the renamed recordings
    const int kills = killstep::ForEachKillPoint(
        [&] {
            ui.Answer("Old.dat already exist. Overwrite ? ", MsgResult::Yes);
            doc.names = {oldName};
            return doc.EditHeaderComments(true);
        },
        [&](int n, killstep::EOutcome r) {
            SCOPED_TRACE("killed before file step " + std::to_string(n));
            EXPECT_NE(r, killstep::EOutcome::Failed);
            // The program's next start (its HDD folder), and the same after a copy of it.
            const auto got = qvtest::RecoverInPlaceAndInACopy(folder, [&](const fs::path& dir) {
                std::map<std::string, std::string> files;
                for (const std::string& n : qvtest::VisibleEntries(dir)) files[n] = Bytes(dir / n);
                return files == before ? qvtest::ERecovered::Old
                                       : files == after ? qvtest::ERecovered::New : qvtest::ERecovered::Other;
            });
            ++outcomes[got.copyLeft ? 0 : static_cast<int>(got.inCopy)];
            if (r == killstep::EOutcome::Completed) {
                EXPECT_EQ(got.inPlace, qvtest::ERecovered::New);
            }
            restore();
        });
    EXPECT_GE(kills, 10);
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
}

// A new name in another folder: the new recording stands there first (its data files
// linked, not copied), then the old one goes. Killed at any step, each folder holds,
// once the program has opened it again, the whole old recording or the whole new one
// or nothing of it, and at least one of the two is whole.
TEST_F(DocHdd, ARenameIntoAnotherFolderLeavesAWholeRecordingAtEveryKill)
{
    const fs::path other = folder / "other";
    fs::create_directories(other);
    auto snapshot = [](const fs::path& dir) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files[e.path().filename().string()] = Bytes(e.path());
        return files;
    };
    const auto before = snapshot(folder);
    const std::string base = doc.m_RecBasePath, hdr = doc.m_HdrPath, dat = doc.m_DatPath;
    doc.names = {(other / "Moved.hdr").string()};
    ASSERT_TRUE(doc.EditHeaderComments(true));
    EXPECT_TRUE(snapshot(folder).empty());
    const auto after = snapshot(other);
    EXPECT_EQ(after.size(), 4u);
    EXPECT_EQ(Bytes(other / "Moved_1.dat"), "T_00001_1....");
    EXPECT_TRUE(Has(Lines("other/Moved_1.hdr"), "FILENAME Moved_1.dat"));
    EXPECT_EQ(doc.m_RecBasePath, (other / "Moved").string());
    EXPECT_EQ(fs::hard_link_count(other / "Moved.dat"), 1u);

    auto restore = [&] {
        for (const auto& e : fs::directory_iterator(other)) fs::remove_all(e.path());
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path() != other) fs::remove_all(e.path());
        for (const auto& [name, bytes] : before) std::ofstream(folder / name, std::ios::binary) << bytes;
        doc.m_RecBasePath = base;
        doc.m_HdrPath = hdr;
        doc.m_DatPath = dat;
    };
    restore();
    const int kills = killstep::ForEachKillPoint(
        [&] {
            doc.names = {(other / "Moved.hdr").string()};
            return doc.EditHeaderComments(true);
        },
        [&](int n, killstep::EOutcome r) {
            SCOPED_TRACE("killed before file step " + std::to_string(n));
            EXPECT_NE(r, killstep::EOutcome::Failed);
            // Each folder as the program's next start finds it, and the same in a copy.
            auto visible = [&](const fs::path& dir) {
                auto files = snapshot(dir);
                for (auto it = files.begin(); it != files.end();) it = it->first[0] == '.' ? files.erase(it) : std::next(it);
                return files;
            };
            qvtest::RecoverInPlaceAndInACopy(folder, [&](const fs::path& dir) {
                const auto now = visible(dir);
                return now == before ? qvtest::ERecovered::Old : now.empty() ? qvtest::ERecovered::New : qvtest::ERecovered::Other;
            });
            qvtest::RecoverInPlaceAndInACopy(other, [&](const fs::path& dir) {
                const auto now = visible(dir);
                return now.empty() ? qvtest::ERecovered::Old : now == after ? qvtest::ERecovered::New : qvtest::ERecovered::Other;
            });
            const auto oldNow = snapshot(folder), newNow = snapshot(other);
            EXPECT_TRUE(oldNow == before || oldNow.empty()) << ::testing::PrintToString(oldNow);
            EXPECT_TRUE(newNow == after || newNow.empty()) << ::testing::PrintToString(newNow);
            EXPECT_TRUE(oldNow == before || newNow == after);
            if (r == killstep::EOutcome::Completed) {
                EXPECT_TRUE(oldNow.empty());
                EXPECT_EQ(newNow, after);
            }
            restore();
        });
    EXPECT_GE(kills, 10);
}
