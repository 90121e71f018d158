// The recording verifier sees every kind of damage it is there to see: a clean recording
// passes, and a changed word, recorders out of step, a wrong calculated word, missing or
// repeated rows, a part that disagrees with the first, and a wrong row count do not.
#include "app/logic/HddHeader.h"
#include "model/CRecCnd.h"
#include "model/CTextFile.h"
#include "sim/SimFrames.h"
#include "tests/support/RecordingVerifier.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Two recorders of 3 INT16 channels; the first with a negated calculated channel of its
// first channel.
struct SVerifierConds {
    CRecCnd a, b;
    // Both recorders get the same three channels; only a gets a calculated one, so a row holds 3 +
    // 1 words from a and 3 from b. PARAM[0] names its input counting from 1, while m_Ch counts
    // from 0.
    SVerifierConds()
    {
        for (CRecCnd* c : {&a, &b})
            for (int i = 0; i < 3; ++i) {
                auto ch = std::make_unique<CChCnd>();
                ch->ON = 1;
                ch->m_Slot = 1;
                ch->m_Ch = static_cast<std::int16_t>(i);
                ch->RANGE = "10V";
                c->m_Channels.push_back(std::move(ch));
            }
        a.CALC = 1;
        a.m_CalcCh[0].ON = 1;
        a.m_CalcCh[0].FUNC = CCalcChCnd::FuncNegate;
        a.m_CalcCh[0].PARAM[0] = 1;
        a.m_CalcCh[0].m_ScaleMax = 20.0;
        a.m_CalcCh[0].m_ScaleMin = -20.0;
        ResolveCalcInputs(a);
    }
};

struct SRecording {
    // Row positions at which the header notes a pause; a jump in k at such a row is no gap.
    std::vector<std::uint64_t> pauses{};
    std::function<void(std::vector<std::uint16_t>&)> damage{};   // on all rows (7 words each)
    // Added to the row count in the header only; the data file keeps its real number of rows.
    std::int64_t numSampsDelta = 0;
};

// Part writes a header and data file pair made from simulated frames, and Verify runs the verifier
// on what lies in the folder. Parts stay there until overwritten or the folder is cleared, so a
// test can replace one part and verify again.
class Verifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep test processes that run at the same time out of each
        // other's folder.
        folder = fs::temp_directory_path() / ("verifier_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // The overload with an error code keeps a failed cleanup from throwing.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Builds one row for each k in the order a0 a1 a2 calc b0 b1 b2. The damage functions index
    // into this layout: in row n, word 7 * n + 3 is the calculated one and 7 * n + 4 the first of
    // recorder b.
    std::vector<std::uint16_t> Rows(const std::vector<std::uint64_t>& ks)
    {
        const SVerifyRecorder ra = VerifyRecorderOf(c.a, 1);
        std::vector<std::uint16_t> rows;
        std::vector<std::int16_t> calc;
        for (std::uint64_t k : ks) {
            std::vector<std::uint16_t> a, b;
            for (int w = 0; w < 3; ++w) {
                a.push_back(qvsim::SimFrameSource::FrameHashWord(1, 3, w, k));
                b.push_back(qvsim::SimFrameSource::FrameHashWord(2, 3, w, k));
            }
            ra.calc(a.data(), calc);
            rows.insert(rows.end(), a.begin(), a.end());
            // The signed result is stored as its 16-bit pattern, since all words of a row share
            // one unsigned type.
            rows.push_back(static_cast<std::uint16_t>(calc[0]));
            rows.insert(rows.end(), b.begin(), b.end());
        }
        return rows;
    }
    // Writes part `part` of recording "R" with the rows of ks.
    void Part(int part, const std::vector<std::uint64_t>& ks, const SRecording& r, const std::string& memo = "m")
    {
        std::vector<std::uint16_t> rows = Rows(ks);
        // Calling an empty std::function throws, so recordings without damage skip this.
        if (r.damage) r.damage(rows);
        // Part 0 is plain "R" and later ones "R_1", "R_2"; Verify names only R.hdr, and the
        // verifier finds the others from there.
        const std::string name = part ? "R_" + std::to_string(part) : "R";
        SHeaderInput in;
        in.conds = {&c.a, &c.b};
        in.hdrFileName = name + ".hdr";
        in.datFileName = name + ".dat";
        // The sum is made in signed arithmetic so that a negative delta works: 40 rows with -5
        // give a header count of 35.
        in.rows = static_cast<std::uint64_t>(static_cast<std::int64_t>(ks.size()) + r.numSampsDelta);
        in.marks.push_back(CMPObject(1, "10:00:00", "", memo));
        for (std::uint64_t p : r.pauses) in.pauses.push_back(CMPObject(p, "10:00:01"));
        std::vector<std::string> lines;
        BuildHeaderLines(lines, in);
        // WriteLines returns an empty string on success. A failed ASSERT here leaves only Part,
        // not the test that called it.
        ASSERT_EQ(CTextFile::WriteLines((folder / (name + ".hdr")).string(), lines), "");
        std::ofstream f(folder / (name + ".dat"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size() * 2));
    }
    SVerifyResult Verify(bool describedRowsOnly = false)
    {
        SVerifyInput in;
        in.headerPath = (folder / "R.hdr").string();
        // The order must match the order of the words in a row: a first, then b.
        in.recorders = {VerifyRecorderOf(c.a), VerifyRecorderOf(c.b)};
        in.describedRowsOnly = describedRowsOnly;
        return VerifyRecording(in);
    }
    // Half open: Range(50, 80) ends with 79, so the next part joins at 80.
    static std::vector<std::uint64_t> Range(std::uint64_t from, std::uint64_t to)
    {
        std::vector<std::uint64_t> v;
        for (std::uint64_t k = from; k < to; ++k) v.push_back(k);
        return v;
    }
    SVerifierConds c;
    fs::path folder;
};

} // namespace

TEST_F(Verifier, SeesWhatItIsThereToSee)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> ks;
        SRecording rec;
        std::uint64_t gaps, mismatches, skipped, repeated;
    };
    auto k = Range(100, 140);
    auto missing = k;
    // Takes out k 110 to 112, which is one gap with three skipped frames.
    missing.erase(missing.begin() + 10, missing.begin() + 13);
    auto again = k;
    // Index 20 holds k 120, so the rows run 118, 119, 118, 119, 120: two repeated rows and no gap.
    again.insert(again.begin() + 20, {118, 119});
    auto paused = Range(100, 120);
    // Twenty rows end at k 119 and the next has k 130. A pause noted at row 20 explains the jump;
    // one noted at 21 does not, leaving a gap of ten skipped frames.
    for (std::uint64_t x = 130; x < 150; ++x) paused.push_back(x);
    // The damaged words are the third word of recorder a in row 5, the first word of b in row 6
    // and the calculated word in row 8, each expected as exactly one mismatch. The last case has a
    // header naming 41 rows over a file of 40.
    const Case cases[] = {
        {"clean", k, {}, 0, 0, 0, 0},
        {"hash word", k, {{}, [](auto& r) { r[7 * 5 + 2] ^= 1; }, 0}, 0, 1, 0, 0},
        {"out of step", k, {{}, [](auto& r) { r[7 * 6 + 4] += 1; }, 0}, 0, 1, 0, 0},
        {"calculated word", k, {{}, [](auto& r) { r[7 * 8 + 3] += 1; }, 0}, 0, 1, 0, 0},
        {"missing rows", missing, {}, 1, 0, 3, 0},
        {"repeated rows", again, {}, 0, 0, 0, 2},
        {"pause", paused, {{20}, {}, 0}, 0, 0, 0, 0},
        {"pause elsewhere", paused, {{21}, {}, 0}, 1, 0, 10, 0},
        {"row count", k, {{}, {}, 1}, 0, 1, 0, 0},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // Each case starts from an empty folder, so no file of the case before can be read as part
        // of this recording.
        fs::remove_all(folder);
        fs::create_directories(folder);
        Part(0, cs.ks, cs.rec);
        const SVerifyResult r = Verify();
        EXPECT_EQ(r.gaps, cs.gaps) << r.Line();
        EXPECT_EQ(r.mismatches, cs.mismatches) << r.Line();
        EXPECT_EQ(r.skipped, cs.skipped) << r.Line();
        EXPECT_EQ(r.repeated, cs.repeated) << r.Line();
        EXPECT_EQ(r.firstK, cs.ks.front());
    }
}

TEST_F(Verifier, PartsJoinAndRepeatTheFirstPartsEntries)
{
    Part(0, Range(0, 50), {});
    Part(1, Range(50, 80), {});
    Part(2, Range(80, 90), {});
    SVerifyResult r = Verify();
    EXPECT_EQ(r.parts, 3u);
    EXPECT_EQ(r.rows, 90u);
    EXPECT_EQ(r.gaps + r.mismatches, 0u) << r.Line();
    // All three headers carry the same mark, yet it is reported once, because later parts only
    // repeat the entries of the first.
    ASSERT_EQ(r.marks.size(), 1u);
    // A part whose marks differ, and a part that does not join.
    Part(1, Range(50, 80), {}, "other");
    // Part 1 ends at k 79, so starting at 81 skips one frame. The changed memo in part 1 gives the
    // one mismatch; part 0 is still the one written above.
    Part(2, Range(81, 90), {});
    r = Verify();
    EXPECT_EQ(r.mismatches, 1u) << r.Line();
    EXPECT_EQ(r.gaps, 1u);
    EXPECT_EQ(r.skipped, 1u);
}

// After a crash a ".dat" may hold rows its header does not name yet: they are counted,
// not read; a header naming more rows than its file holds is wrong in any case.
TEST_F(Verifier, AfterACrashOnlyTheRowsTheHeaderNamesAreRead)
{
    SRecording behind;
    behind.numSampsDelta = -5;
    Part(0, Range(0, 40), behind);
    SVerifyResult r = Verify();
    EXPECT_EQ(r.mismatches, 1u) << r.Line();
    // With describedRowsOnly the 35 rows in the header are read, up to k 34, and the 5 behind them
    // go to undescribed instead of counting as a mismatch.
    r = Verify(true);
    EXPECT_EQ(r.mismatches + r.gaps, 0u) << r.Line();
    EXPECT_EQ(r.rows, 35u);
    EXPECT_EQ(r.undescribed, 5u);
    EXPECT_EQ(r.lastK, 34u);
    SRecording ahead;
    // The header names 41 rows and the file holds 40. This stays a mismatch even with
    // describedRowsOnly.
    ahead.numSampsDelta = 1;
    Part(0, Range(0, 40), ahead);
    r = Verify(true);
    EXPECT_EQ(r.mismatches, 1u) << r.Line();
    EXPECT_EQ(r.undescribed, 0u);
}

// The command-line program: the same checks, one line, the exit code says the outcome.
TEST_F(Verifier, RunsAsAProgram)
{
    Part(0, Range(0, 30), {});
    const std::string hdr = (folder / "R.hdr").string();
    ASSERT_EQ(c.a.Write((folder / "a.c2d").string()), "");
    ASSERT_EQ(c.b.Write((folder / "b.c2d").string()), "");
    // Sends both output streams to a file and reads it back into out, so a failed expectation can
    // show what the program printed.
    auto run = [&](const std::string& args, std::string& out) {
        const std::string cmd = std::string(QV_RECVERIFY) + " " + args + " > " + (folder / "out.txt").string() + " 2>&1";
        const int rc = std::system(cmd.c_str());
        std::ifstream f(folder / "out.txt");
        out.assign(std::istreambuf_iterator<char>(f), {});
        // Gives -1 if the program did not exit by itself, for example when a signal ended it, so
        // that cannot pass for an exit code.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    std::string out;
    EXPECT_EQ(run("--cnd " + (folder / "a.c2d").string() + " --cnd " + (folder / "b.c2d").string() + " " + hdr, out), 0) << out;
    EXPECT_NE(out.find("rows 30, parts 1, pre-trigger rows 0, first k 0, last k 29, gaps 0, mismatches 0"), std::string::npos) << out;
    // "3+1" describes three channel words and one calculated word without any condition file.
    EXPECT_EQ(run("--recorder 3+1 --recorder 3@2 " + hdr, out), 0) << out;
    // Without a description of the recorders the program ends with 2, distinct from 1 for a
    // recording that fails.
    EXPECT_EQ(run(hdr, out), 2) << out;
    // A calculated word that is wrong: only the conditions can tell.
    SRecording damaged;
    // Word 3 of row 0 is the calculated word. With only the row's shape given the run still ends
    // with 0; with the condition files it can be recomputed, and the run ends with 1.
    damaged.damage = [](std::vector<std::uint16_t>& r) { r[3] += 1; };
    Part(0, Range(0, 30), damaged);
    EXPECT_EQ(run("--recorder 3+1 --recorder 3 " + hdr, out), 0) << out;
    EXPECT_EQ(run("--cnd " + (folder / "a.c2d").string() + " --cnd " + (folder / "b.c2d").string() + " " + hdr, out), 1) << out;
    EXPECT_NE(out.find("mismatches 1"), std::string::npos) << out;
}
