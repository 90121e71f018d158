/*
 * Checks that wave files are read into signed 16-bit samples and that unusable files are refused.
 * The helpers assemble a small PCM file byte by byte and write it to the test's temporary
 * directory, where ReadWaveFile picks it up. The player test needs no sound file: it queues
 * missing ones and then destroys the player.
 */
#include "app/logic/SoundPlayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string TempPath(const char* name)
{
    return ::testing::TempDir() + name;
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Le32(std::vector<unsigned char>& b, unsigned v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); }
void Le16(std::vector<unsigned char>& b, unsigned v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }

// Builds a mono file at 11025 Hz with the usual 44-byte header. The RIFF size leaves out its own
// first 8 bytes, hence 36 plus the data.
std::vector<unsigned char> Wave(int bits, const std::vector<unsigned char>& data)
{
    std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
    Le32(b, 36 + static_cast<unsigned>(data.size()));
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<unsigned char>(c));
    Le32(b, 16); Le16(b, 1); Le16(b, 1); Le32(b, 11025); Le32(b, 11025 * bits / 8);
    Le16(b, static_cast<unsigned>(bits / 8)); Le16(b, static_cast<unsigned>(bits));
    for (char c : std::string("data")) b.push_back(static_cast<unsigned char>(c));
    Le32(b, static_cast<unsigned>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

} // namespace

TEST(WaveFile, ReadsEightAndSixteenBitPcm)
{
    const std::string p8 = TempPath("qv_sound8.wav");
    WriteBytes(p8, Wave(8, {128, 255, 0}));
    WaveData w;
    ASSERT_TRUE(ReadWaveFile(p8, w));
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 11025);
    ASSERT_EQ(w.samples.size(), 3u);
    // Eight-bit samples are unsigned around 128 and are widened by (v - 128) * 256: 128 gives 0,
    // 255 gives 32512 and 0 gives -32768.
    EXPECT_EQ(w.samples[0], 0);
    EXPECT_EQ(w.samples[1], 127 << 8);
    EXPECT_EQ(w.samples[2], -128 * 256);

    const std::string p16 = TempPath("qv_sound16.wav");
    // Low byte first: 01 80 is 0x8001, or -32767, and FF 7F is 32767. Reusing w also shows that a
    // second read replaces the earlier samples.
    WriteBytes(p16, Wave(16, {0x01, 0x80, 0xFF, 0x7F}));
    ASSERT_TRUE(ReadWaveFile(p16, w));
    EXPECT_EQ(w.samples, (std::basic_string<short>{static_cast<short>(-32767), 32767}));
    std::remove(p8.c_str());
    std::remove(p16.c_str());
}

TEST(WaveFile, RefusesOtherFiles)
{
    WaveData w;
    EXPECT_FALSE(ReadWaveFile(TempPath("qv_no_such.wav"), w));
    const std::string junk = TempPath("qv_junk.wav");
    // Starts like a wave file but ends inside the size field.
    WriteBytes(junk, {'R', 'I', 'F', 'F', 1, 2});
    EXPECT_FALSE(ReadWaveFile(junk, w));
    std::remove(junk.c_str());
}

TEST(SoundPlayer, MissingFileIsSilentAndDoesNotBlock)
{
    auto player = MakeSystemSoundPlayer();
    player->PlayAsync(TempPath("qv_missing.wav"));
    player->PlayAsync(TempPath("qv_missing2.wav"));
    player.reset();   // joins its worker
    SUCCEED();
}
