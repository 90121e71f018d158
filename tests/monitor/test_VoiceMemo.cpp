// Voice memos without a sound card: buffers are handed to the recorder as the input would,
// against a stand-in document (an open ".dat" or none, its marks and log). The clip files
// are compared byte for byte with the RIFF layout and read back through libsndfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

#include <sndfile.h>

#include "monitor/logic/CSpscRing.h"
#include "monitor/logic/CVoicePump.h"
#include "monitor/logic/CVoiceRateConverter.h"
#include "monitor/logic/CVoiceRecorder.h"
#include "monitor/logic/VoiceWaveFile.h"
#include "tests/support/CScriptedUi.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One second around the silence level: rms = amplitude.
Bytes Buffer(int amplitude, std::size_t n = voice::kBufferBytes, int seed = 0)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(128 + ((i + static_cast<std::size_t>(seed)) % 2 ? amplitude : -amplitude));
    return b;
}
// As the tests below use them, a loud buffer starts a clip, a quiet one counts toward its end, and
// a middle one does neither. With 60, the samples alternate between 68 and 188.
const int kLoud = 60, kQuiet = 5, kMiddle = 30;

// Reads in binary so that every byte counts. A file that cannot be opened gives an empty string,
// so a missing clip shows up as a failed comparison, not as an exception.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Appends the low byte first by shifting, so the result does not depend on the byte order of the
// machine: 11025 (0x2B11) becomes 11 2B 00 00.
void Le32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Le16(std::string& s, std::uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// The file the layout table describes, written out field by field.
std::string ExpectedWave(const Bytes& samples)
{
    const std::uint32_t n = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t p = n % 2;
    std::string s = "RIFF";
    // The size field counts what follows it: 4 for "WAVE", 26 for the format chunk with its
    // header, 8 for the data header, then samples and pad. The whole file is therefore 46 + n + p
    // bytes.
    Le32(s, 38 + n + p);
    s += "WAVE";
    s += "fmt ";
    Le32(s, 18);
    Le16(s, 1);
    Le16(s, 1);
    Le32(s, 11025);
    Le32(s, 11025);
    Le16(s, 1);
    Le16(s, 8);
    Le16(s, 0);
    s += "data";
    // The data size leaves out the pad byte, while the RIFF size above includes it. For n = 1 the
    // fields hold 1 and 40, and the file is 48 bytes long.
    Le32(s, n);
    s.append(samples.begin(), samples.end());
    if (p)
        s.push_back('\0');
    return s;
}

// The samples libsndfile reads back (as unsigned bytes), with the format it saw.
struct SReadBack {
    bool opened = false;
    SF_INFO info{};
    Bytes samples;
};
// Decodes with a reader that shares no code with the writer under test. If the file does not open,
// opened stays false and the samples stay empty.
SReadBack ReadBack(const fs::path& path)
{
    SReadBack r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    if (!f)
        return r;
    r.opened = true;
    std::vector<int> v(static_cast<std::size_t>(r.info.frames * r.info.channels));
    const sf_count_t got = sf_read_int(f, v.data(), static_cast<sf_count_t>(v.size()));
    // Keeps only what was really read, and nothing on a negative count, so a short file shows up
    // as a wrong number of samples and not as trailing zeros.
    v.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
    // libsndfile puts an 8-bit sample into the top byte of the int, centred on zero. Byte 188
    // arrives as 60 << 24; the shift gives 60 and adding 128 restores 188.
    for (int x : v) r.samples.push_back(static_cast<std::uint8_t>((x >> 24) + 128));
    sf_close(f);
    return r;
}

// Plays the document for the recorder. The tests change its public fields directly to open, split
// or close a recording and to move the clock, then inspect the marks and log lines it gathered.
class CFakeVoiceHost : public IVoiceHost {
public:
    std::optional<SRecording> OpenRecording() const override { return recording; }
    bool AddMark(const std::string& datPath, const CMPObject& mark) override
    {
        // A mark is taken only for the recording that is open now, so one meant for an earlier
        // part of a split would be refused and missing from marks.
        if (!recording || recording->datPath != datPath)
            return false;
        marks.push_back(mark);
        return true;
    }
    void Log(const std::string& line) override { log.push_back(line); }
    std::tm LocalNow() const override { return now; }

    // Calling this while another recording is open simply replaces it, which is how the tests
    // imitate a split into a new part.
    void Open(const fs::path& dat, std::uint64_t written = 0) { recording = SRecording{dat.string(), written}; }
    int CountLog(const std::string& start) const
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            return l.rfind(start, 0) == 0;
        }));
    }

    std::optional<SRecording> recording;
    std::vector<CMPObject> marks;
    std::vector<std::string> log;
    // A fixed clock makes clip names predictable: every clip started at this time ends in
    // _143015.wav. Tests move tm_sec when a second clip needs a name of its own.
    std::tm now = [] {
        std::tm t{};
        t.tm_hour = 14;
        t.tm_min = 30;
        t.tm_sec = 15;
        return t;
    }();
};

// Each test gets its own folder and a started recorder. Feed plays the sound input and remembers
// every byte, Fed cuts the expected clip out of that memory, and Files shows what really reached
// the disk.
class VoiceMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep parallel runs apart. Whatever an earlier run left under
        // the same name is removed first, since several tests compare the full list of files.
        m_dir = fs::temp_directory_path() /
                ("voice_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_rec.Start();
    }
    void TearDown() override
    {
        // Calls still queued are run while the host and recorder exist, because members are
        // destroyed only after TearDown.
        m_ui.RunPendingCalls();
        std::error_code ec;
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(m_dir, ec);
    }
    void Feed(int amplitude, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            // The index as seed swaps the phase from one buffer to the next within a call, so
            // neighbouring buffers of the same level differ in their bytes.
            const Bytes b = Buffer(amplitude, voice::kBufferBytes, i);
            // Everything fed is remembered, including buffers the recorder does not store, so Fed
            // has to be told how many to skip at the end.
            m_fed.insert(m_fed.end(), b.begin(), b.end());
            m_rec.OnBuffer(b.data(), b.size());
        }
    }
    // The bytes of the last `buffers` buffers fed, leaving out the last `skip`.
    Bytes Fed(std::size_t buffers, std::size_t skip = 0) const
    {
        // After six buffers (66150 bytes), Fed(5, 1) ends at 55125 and starts at 0. buffers + skip
        // must not exceed what was fed, or the unsigned subtraction wraps around.
        const std::size_t end = m_fed.size() - skip * voice::kBufferBytes;
        return Bytes(m_fed.begin() + static_cast<std::ptrdiff_t>(end - buffers * voice::kBufferBytes),
                     m_fed.begin() + static_cast<std::ptrdiff_t>(end));
    }
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(m_dir))
            if (e.is_regular_file())
                out.push_back(e.path());
        // Directory iteration has no defined order, so the list is sorted before tests compare it.
        std::sort(out.begin(), out.end());
        return out;
    }

    CScriptedUi m_ui;
    CFakeVoiceHost m_host;
    // Must stay below m_host, which it is built with: members are constructed in this order and
    // destroyed in reverse, so the host outlives the recorder.
    CVoiceRecorder m_rec{m_host};
    fs::path m_dir;
    Bytes m_fed;
};

} // namespace

TEST(VoiceWave, RmsClipPathsAndBytes)
{
    const Bytes silent(100, 128);
    EXPECT_DOUBLE_EQ(VoiceBufferRms(silent.data(), silent.size()), 0.0);
    const Bytes b = Buffer(40, 1000);
    EXPECT_DOUBLE_EQ(VoiceBufferRms(b.data(), b.size()), 40.0);
    // An empty buffer has no mean to take; the result must be 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(VoiceBufferRms(nullptr, 0), 0.0);

    std::tm t{};
    t.tm_hour = 14;
    t.tm_min = 30;
    t.tm_sec = 15;
    struct SCase {
        std::string dat, wav;
    };
    // The folder name is longer than common file systems allow. That does not matter here, as the
    // path is only worked out as text and nothing is created.
    const std::string longFolder = "/data/" + std::string(300, 'x') + "/";
    const SCase cases[] = {
        {"/data/Test001.dat", "/data/Test001_143015.wav"},
        {"/data/Test_1.dat", "/data/Test_1_143015.wav"},              // a split part
        {"/data/Test.run.dat", "/data/Test.run_143015.wav"},           // only the last extension goes
        {"/data.v2/Test", "/data.v2/Test_143015.wav"},                 // a dot in a folder is no extension
        {longFolder + "Test_12.dat", longFolder + "Test_12_143015.wav"},   // no length limit
    };
    for (const SCase& c : cases) EXPECT_EQ(VoiceClipPath(c.dat, t), c.wav) << c.dat;
    // Single digits must be padded, giving 090507 and not 957.
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(VoiceClipPath("/d/A.dat", t), "/d/A_090507.wav");

    // Covers no samples, odd and even counts and a whole buffer. The expected sizes are 46, 48, 48
    // and 11072 bytes.
    for (std::size_t n : {0u, 1u, 2u, 11025u}) {
        const Bytes s = Buffer(50, n);
        const Bytes w = VoiceWaveBytes(s.data(), s.size());
        EXPECT_EQ(std::string(w.begin(), w.end()), ExpectedWave(s)) << n;
        EXPECT_EQ(w.size(), 46 + n + n % 2);
    }
}

// The same levels would start and finish a clip if a recording were open. Without one the recorder
// must not even leave the listening state.
TEST_F(VoiceMemoTest, NoRecordingNoClip)
{
    Feed(kLoud, 4);
    Feed(kQuiet, 4);
    EXPECT_EQ(m_rec.GetState(), EVoiceState::Listening);
    EXPECT_TRUE(m_host.marks.empty());
    EXPECT_TRUE(m_host.log.empty());
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(m_ui.MessageCount(), 0u);
}

TEST_F(VoiceMemoTest, ThreeLoudThenQuietGiveAFiveBufferClip)
{
    m_host.Open(m_dir / "Test001.dat", 1234);
    Feed(kLoud);
    EXPECT_TRUE(m_rec.IsCapturing());
    // The mark points to the clip at the samples written when it started.
    ASSERT_EQ(m_host.marks.size(), 1u);
    EXPECT_EQ(m_host.marks[0].m_Position, 1234u);
    EXPECT_EQ(m_host.marks[0].m_Time, 0.0);
    EXPECT_EQ(m_host.marks[0].m_TimeText, "");
    EXPECT_EQ(m_host.marks[0].GetFileText(), "Test001_143015.wav");
    EXPECT_EQ(m_host.marks[0].GetMemoText(), "");
    EXPECT_EQ(m_host.log, std::vector<std::string>{"MARK:1234,Test001_143015.wav"});
    // The document goes on growing during the clip. That must not add another mark, which the
    // count at the end of the test confirms.
    m_host.recording->samplesWritten = 99999;
    Feed(kLoud, 2);
    Feed(kQuiet, 2);
    EXPECT_TRUE(m_rec.IsCapturing());
    // Two quiet buffers are not enough to end the clip, and they are part of it: three loud and
    // two quiet make the five buffers compared below.
    EXPECT_EQ(m_rec.GetQuietCount(), 2);
    const fs::path wav = m_dir / "Test001_143015.wav";
    EXPECT_FALSE(fs::exists(wav));
    Feed(kQuiet);   // the third quiet buffer ends the clip and is not part of it
    EXPECT_EQ(m_rec.GetState(), EVoiceState::Listening);
    ASSERT_TRUE(fs::exists(wav));
    const Bytes clip = Fed(5, 1);
    ASSERT_EQ(clip.size(), 55125u);   // odd: a pad byte follows
    const std::string bytes = ReadFile(wav);
    EXPECT_EQ(bytes.size(), 46u + 55125u + 1u);
    EXPECT_EQ(bytes, ExpectedWave(clip));
    EXPECT_EQ(Files(), std::vector<fs::path>{wav});   // no temporary left

    const SReadBack back = ReadBack(wav);
    ASSERT_TRUE(back.opened) << sf_strerror(nullptr);
    EXPECT_EQ(back.info.samplerate, 11025);
    EXPECT_EQ(back.info.channels, 1);
    EXPECT_EQ(back.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_EQ(back.info.frames, 55125);
    EXPECT_EQ(back.samples, clip);
    EXPECT_EQ(m_host.marks.size(), 1u);
    EXPECT_EQ(m_ui.MessageCount(), 0u);
}

// In the first row the quiet count goes 1, 2, 3 despite the loud buffer between, and the third
// quiet one is left out, so 4 buffers remain. In the second, one loud, three middle and two quiet
// give 6.
TEST_F(VoiceMemoTest, QuietCountingTable)
{
    // Louder buffers in between do not reset the quiet count; middle ones are not quiet.
    struct SCase {
        std::vector<int> levels;
        std::size_t clipBuffers;   // 0: still capturing after the sequence
    };
    const SCase cases[] = {
        {{kLoud, kQuiet, kLoud, kQuiet, kQuiet}, 4},
        {{kLoud, kMiddle, kMiddle, kMiddle, kQuiet, kQuiet, kQuiet}, 6},
        {{kLoud, kQuiet, kQuiet}, 0},
        {{kMiddle, kMiddle}, 0},
    };
    int run = 0;
    for (const SCase& c : cases) {
        // The clock stands still, so each row needs its own .dat name to get its own clip file.
        const fs::path dat = m_dir / ("Run" + std::to_string(run++) + ".dat");
        m_host.Open(dat);
        m_rec.Start();
        for (int level : c.levels) Feed(level);
        const fs::path wav = dat.parent_path() / (dat.stem().string() + "_143015.wav");
        if (c.clipBuffers == 0) {
            EXPECT_FALSE(fs::exists(wav)) << run;
            continue;
        }
        ASSERT_TRUE(fs::exists(wav)) << run;
        // A buffer has an odd number of bytes, so the parity of the buffer count decides about the
        // pad byte. Four buffers give 44146 bytes and six give 66196, both without one.
        EXPECT_EQ(fs::file_size(wav), 46 + c.clipBuffers * voice::kBufferBytes + (c.clipBuffers % 2)) << run;
    }
}

TEST_F(VoiceMemoTest, TwoHundredSecondCap)
{
    m_host.Open(m_dir / "Long.dat");
    Feed(kLoud, 200);
    EXPECT_TRUE(m_rec.IsCapturing());
    // 200 buffers of 11025 bytes fill the store exactly, at 2205000 bytes. Being full does not end
    // the clip; the next buffer that finds no room does.
    EXPECT_EQ(m_rec.GetCaptured(), voice::kClipStoreBytes);
    const fs::path wav = m_dir / "Long_143015.wav";
    EXPECT_FALSE(fs::exists(wav));
    Feed(kLoud);   // the 201st is not stored: the clip is saved
    EXPECT_EQ(m_rec.GetState(), EVoiceState::Listening);
    ASSERT_TRUE(fs::exists(wav));
    EXPECT_EQ(fs::file_size(wav), 46 + voice::kClipStoreBytes);   // even: no pad byte
    EXPECT_EQ(ReadFile(wav), ExpectedWave(Fed(200, 1)));
    // Speech that goes on starts the next clip.
    m_host.now.tm_sec = 16;
    // The 201st buffer only ended the first clip and left the recorder listening, so it takes this
    // further loud buffer to start the second.
    Feed(kLoud);
    EXPECT_TRUE(m_rec.IsCapturing());
    ASSERT_EQ(m_host.marks.size(), 2u);
    EXPECT_EQ(m_host.marks[1].GetFileText(), "Long_143016.wav");
}

TEST_F(VoiceMemoTest, ARecordingThatClosesMidClipSavesIt)
{
    // Stop ACQ: the next check saves what was captured.
    m_host.Open(m_dir / "Stop.dat");
    Feed(kLoud, 2);
    m_host.recording.reset();
    // No buffer arrives after the recording closes, so this call alone has to notice it and save
    // the clip.
    m_rec.CheckRecording();
    EXPECT_EQ(m_rec.GetState(), EVoiceState::Listening);
    EXPECT_EQ(ReadFile(m_dir / "Stop_143015.wav"), ExpectedWave(Fed(2)));

    // A split: the clip of the finished part is saved, the next part gets its own.
    m_host.Open(m_dir / "Split.dat");
    Feed(kLoud, 3);
    m_host.Open(m_dir / "Split_1.dat");
    m_host.now.tm_sec = 20;
    // This buffer arrives under a new .dat path. It first causes the old clip to be saved without
    // it, then starts the next clip, hence the skip of 1 in the comparison below.
    Feed(kLoud);
    // The old clip keeps the time of its start in its name, although the clock already stood at
    // second 20 when it was saved.
    EXPECT_EQ(ReadFile(m_dir / "Split_143015.wav"), ExpectedWave(Fed(3, 1)));
    EXPECT_TRUE(m_rec.IsCapturing());
    EXPECT_EQ(m_rec.GetClipPath(), (m_dir / "Split_1_143020.wav").string());
    ASSERT_EQ(m_host.marks.size(), 3u);
    EXPECT_EQ(m_host.marks[2].GetFileText(), "Split_1_143020.wav");

    // Voice off in the middle of a clip saves it too.
    m_rec.Stop();
    EXPECT_FALSE(m_rec.IsOn());
    EXPECT_EQ(ReadFile(m_dir / "Split_1_143020.wav"), ExpectedWave(Fed(1)));
    EXPECT_EQ(m_ui.MessageCount(), 0u);
}

TEST_F(VoiceMemoTest, AFolderThatIsAFileShowsOneMessage)
{
    // A regular file in place of the folder makes opening fail for every user, including root,
    // which removing write permission would not.
    std::ofstream(m_dir / "blocker") << "x";
    m_host.Open(m_dir / "blocker" / "Rec.dat");
    Feed(kLoud);
    Feed(kQuiet, 3);   // complete: the save fails
    // The message is checked only after the pending calls have run, as the recorder does not show
    // it directly from OnBuffer.
    m_ui.RunPendingCalls();
    EXPECT_EQ(m_ui.Texts(), std::vector<std::string>{"Failed to open file."});
    EXPECT_EQ(m_ui.Messages().at(0).icon, MsgIcon::Error);
    EXPECT_EQ(m_rec.GetState(), EVoiceState::Complete);
    // Every following buffer tries again, quietly, with a log line.
    Feed(kQuiet, 3);
    m_ui.RunPendingCalls();
    EXPECT_EQ(m_ui.MessageCount(), 1u);
    // One failed attempt when the clip was completed and one for each of the three buffers after
    // it.
    EXPECT_EQ(m_host.CountLog("Voice: cannot write "), 4);
    // The clip stays as it was, one loud and two quiet buffers. Those that merely trigger another
    // attempt are not added to it.
    EXPECT_EQ(m_rec.GetCaptured(), 3 * voice::kBufferBytes);
    // A new clip replaces the unsaved one, which the log names; its failure is shown again.
    m_host.now.tm_sec = 40;
    Feed(kLoud);
    EXPECT_EQ(m_host.CountLog("Voice: Rec_143015.wav not saved, a new clip replaces it."), 1);
    EXPECT_EQ(m_rec.GetCaptured(), voice::kBufferBytes);
    Feed(kQuiet, 3);
    m_ui.RunPendingCalls();
    // Messages are limited to one per clip, not one per recorder, so the failure of the second
    // clip raises the count to 2.
    EXPECT_EQ(m_ui.MessageCount(), 2u);
    EXPECT_EQ(Files(), std::vector<fs::path>{m_dir / "blocker"});
}

TEST_F(VoiceMemoTest, AFileSizeLimitShowsOneMessageAndLeavesNoFile)
{
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the code can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored,
    // which has to happen before anything else in the process writes a large file.
    small.rlim_cur = 20000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    m_host.Open(m_dir / "Big.dat");
    Feed(kLoud, 5);
    Feed(kQuiet, 3);
    ::setrlimit(RLIMIT_FSIZE, &old);
    m_ui.RunPendingCalls();
    // 19954 is the limit of 20000 less the 46 header bytes, so it counts the samples that fitted.
    // 77175 is the whole clip: seven buffers, five loud and two quiet.
    EXPECT_EQ(m_ui.Texts(), std::vector<std::string>{"mmioWrite failed (lBytes=19954,nPlaybackBufferLen=77175)"});
    // The clip is dropped: listening again, nothing half-written left behind.
    EXPECT_EQ(m_rec.GetState(), EVoiceState::Listening);
    // Unlike a file that cannot be opened, a failed write does not keep the clip for another
    // attempt; the two further buffers below therefore bring no second message.
    EXPECT_EQ(m_rec.GetCaptured(), 0u);
    EXPECT_TRUE(Files().empty());
    Feed(kQuiet, 2);
    m_ui.RunPendingCalls();
    EXPECT_EQ(m_ui.MessageCount(), 1u);
}

TEST_F(VoiceMemoTest, AnExistingFileIsReplacedWhole)
{
    const fs::path wav = m_dir / "Same_143015.wav";
    // The old file is longer than the new clip of 33122 bytes, so writing over it in place would
    // leave a tail of z and fail the comparison.
    std::ofstream(wav) << std::string(200000, 'z');
    m_host.Open(m_dir / "Same.dat");
    Feed(kLoud);
    Feed(kQuiet, 3);
    EXPECT_EQ(ReadFile(wav), ExpectedWave(Fed(3, 1)));
}

// A link planted where the clip's temporary used to be named is never written through;
// the temporary is an own one of a random name, gone once the clip stands.
TEST_F(VoiceMemoTest, ALinkBesideTheClipIsNeverFollowed)
{
    const fs::path victim = m_dir / "victim.txt";
    std::ofstream(victim) << "not a clip";
    const fs::path wav = m_dir / "Link_143015.wav";
    fs::create_symlink(victim, m_dir / "Link_143015.wav.tmp");
    const std::vector<std::uint8_t> samples(5000, 200);
    const SVoiceWriteResult r = WriteVoiceWaveFile(wav.string(), samples.data(), samples.size());
    EXPECT_EQ(r.result, EVoiceWrite::Ok);
    EXPECT_EQ(ReadFile(victim), "not a clip");
    // 5000 samples are an even number, so no pad byte is added.
    EXPECT_EQ(ReadFile(wav).size(), voice::kHeaderBytes + samples.size());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The full listing shows both that the link is still there and that no other temporary was
    // left.
    EXPECT_EQ(names, (std::vector<std::string>{"Link_143015.wav", "Link_143015.wav.tmp", "victim.txt"}));
}

// One second at any of these rates must give 11025 bytes, whether samples are merged or, at 8000,
// repeated or filled in. The short row checks that 100 samples at 22050 give 50.
TEST(VoiceInput, RateConversionTable)
{
    struct SCase {
        int rate;
        std::size_t inSamples;
        std::size_t outSamples;
    };
    const SCase cases[] = {{11025, 11025, 11025}, {44100, 44100, 11025}, {48000, 48000, 11025},
                           {22050, 100, 50},      {8000, 8000, 11025}};
    for (const SCase& c : cases) {
        CVoiceRateConverter conv(c.rate);
        std::vector<float> in(c.inSamples, 0.25f);
        std::vector<std::uint8_t> out;
        // In uneven pieces, as a device hands them over.
        std::size_t done = 0;
        // Piece sizes run 7, 22, 67, 202, 607, 822 and so on. The + 1 keeps them from ever being
        // 0, which would stall the loop. The converter must carry its position from call to call
        // for the total to come out right.
        for (std::size_t piece = 7; done < in.size(); piece = piece * 3 % 1000 + 1) {
            const std::size_t k = std::min(piece, in.size() - done);
            conv.Convert(in.data() + done, k, out);
            done += k;
        }
        EXPECT_EQ(out.size(), c.outSamples) << c.rate;
        // 0.25 maps to 128 + 0.25 * 128 = 160, and averaging a constant does not change it, so a
        // wrong byte here points to an error at a piece boundary.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t v) { return v == 160; })) << c.rate;
    }
    // Bytes at the own rate come through unchanged; a period's samples are averaged.
    CVoiceRateConverter same(11025);
    std::vector<float> bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back((static_cast<float>(b) - 128.0f) / 128.0f);
    std::vector<std::uint8_t> out;
    same.Convert(bytes.data(), bytes.size(), out);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(out[static_cast<std::size_t>(b)], b);
    CVoiceRateConverter half(22050);
    // The first pair averages to 0 and gives 128. The second averages to 1.25, beyond full scale,
    // and must stop at 255 and not wrap around.
    const float pair[] = {0.5f, -0.5f, 1.5f, 1.0f};
    out.clear();
    half.Convert(pair, 4, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{128, 255}));
    EXPECT_EQ(CVoiceRateConverter::ToUnsigned8(-2.0), 0);
    // A sample that is not a number becomes silence, the middle value 128.
    EXPECT_EQ(CVoiceRateConverter::ToUnsigned8(std::nan("")), 128);
}

TEST(VoiceInput, RingDropsWhatDoesNotFit)
{
    // The requested size is a minimum; here 5 is rounded up to 8.
    CSpscRing<float> ring(5);
    ASSERT_EQ(ring.Capacity(), 8u);
    const float in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // When the ring is full the newest samples are lost and those already stored stay, so 9 and 10
    // are dropped and reading starts at 1.
    EXPECT_EQ(ring.Write(in, 10), 8u);
    EXPECT_EQ(ring.Dropped(), 2u);
    float out[10] = {};
    EXPECT_EQ(ring.Read(out, 3), 3u);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(ring.Write(in, 4), 3u);
    // Reading three made room for three, so the ring now holds 4 to 8 followed by 1 to 3. The
    // order must survive the wrap past the end of the storage.
    EXPECT_EQ(ring.Read(out, 10), 8u);
    EXPECT_EQ(out[4], 8.0f);
    EXPECT_EQ(out[7], 3.0f);
    EXPECT_EQ(ring.Read(out, 10), 0u);
}

TEST(VoiceInput, PumpHandsOnWholeSecondsFromTheDeviceThread)
{
    struct SCase {
        int rate;
        bool bytes;
    };
    // One case sends floats that need conversion, the other bytes already at the clip rate.
    for (const SCase c : {SCase{44100, false}, SCase{11025, true}}) {
        CVoicePump pump(c.rate);
        // Buffers are delivered from a thread of the pump, so got is shared and guarded until
        // Stop.
        std::mutex lock;
        std::condition_variable arrived;
        std::vector<Bytes> got;
        pump.Start([&](Bytes b) {
            std::lock_guard<std::mutex> l(lock);
            got.push_back(std::move(b));
            arrived.notify_all();
        });
        // Two and a half seconds from the device's thread in small blocks: the first second
        // at +0.25, the rest at -0.25.
        std::thread device([&] {
            // 110250 samples at 44100, or 27562 at 11025: two whole buffers and a rest that is
            // never delivered.
            const std::size_t total = static_cast<std::size_t>(c.rate) * 5 / 2;
            std::vector<float> f(512);
            std::vector<std::uint8_t> b(512);
            for (std::size_t done = 0; done < total;) {
                const std::size_t k = std::min<std::size_t>(512, total - done);
                for (std::size_t i = 0; i < k; ++i) {
                    const bool first = done + i < static_cast<std::size_t>(c.rate);
                    f[i] = first ? 0.25f : -0.25f;
                    b[i] = first ? 160 : 96;
                }
                if (c.bytes)
                    pump.PushBytes(b.data(), k);
                else
                    pump.Push(f.data(), k);
                done += k;
            }
        });
        device.join();
        {
            std::unique_lock<std::mutex> l(lock);
            // The 30 seconds are only an upper bound for a slow machine. The predicate ends the
            // wait as soon as two buffers are there, even if they arrived before it began.
            ASSERT_TRUE(arrived.wait_for(l, std::chrono::seconds(30), [&] { return got.size() >= 2; })) << c.rate;
        }
        // After Stop no more buffers are delivered, which is why got is read below without the
        // lock.
        pump.Stop();
        ASSERT_EQ(got.size(), 2u) << c.rate;   // the last half second waits for more
        EXPECT_EQ(got[0], Bytes(voice::kBufferBytes, 160)) << c.rate;
        EXPECT_EQ(got[1], Bytes(voice::kBufferBytes, 96)) << c.rate;
        EXPECT_EQ(pump.Dropped(), 0u);
    }
}

TEST(VoiceInput, APumpWhoseDeviceStopsReportsItOnce)
{
    CVoicePump pump(11025);
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> failures;
    int buffers = 0;
    // Atomic because the test thread changes it while the pump's own thread may be asking for the
    // state.
    std::atomic<bool> running{true};
    pump.Start(
        [&](Bytes) {
            std::lock_guard<std::mutex> l(lock);
            ++buffers;
            arrived.notify_all();
        },
        [&](std::string text) {
            std::lock_guard<std::mutex> l(lock);
            failures.push_back(std::move(text));
            arrived.notify_all();
        },
        [&]() -> std::string { return running ? std::string() : std::string("Stream is stopped"); });
    const Bytes second(voice::kBufferBytes, 200);
    pump.PushBytes(second.data(), second.size());
    {
        std::unique_lock<std::mutex> l(lock);
        // The buffer has to arrive before the device is declared stopped; otherwise the failure
        // could come first and the count of 1 would depend on timing.
        ASSERT_TRUE(arrived.wait_for(l, std::chrono::seconds(30), [&] { return buffers == 1; }));
    }
    running = false;
    {
        std::unique_lock<std::mutex> l(lock);
        // No samples are pushed between the change of state and this wait, so the pump has to find
        // the stopped device by itself.
        ASSERT_TRUE(arrived.wait_for(l, std::chrono::seconds(30), [&] { return !failures.empty(); }));
    }
    // Nothing is delivered after the failure.
    pump.PushBytes(second.data(), second.size());
    pump.Stop();
    // The callback adds a line each time it runs, so a single entry after Stop proves the failure
    // was reported once.
    EXPECT_EQ(failures, std::vector<std::string>{"Stream is stopped"});
    EXPECT_EQ(buffers, 1);
}
