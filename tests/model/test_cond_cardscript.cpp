// Memory-card condition script (".cnd").
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "model/CRecCnd.h"
#include "tests/support/TestLocale.h"
#include "tests/model/ModelFixtures.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// The test name and the process id keep tests that run at the same time in separate processes off
// each other's files. Call it from a running test only: current_test_info() is null outside one.
fs::path ScratchFile(const char* name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return fs::temp_directory_path() /
           (std::string("qv_cnd_") + info->name() + "_" + std::to_string(::getpid()) + "_" + name);
}

} // namespace

TEST(CardScript, MixedCardSetMatchesTheFixture) {
    CRecCnd c;
    ASSERT_EQ(c.Read(FixturePath("cond_full.c2d").string()), "");
    // A channel whose slot number lies outside 1-18 takes the pseudo-slot.
    auto odd = std::make_unique<CChCnd>();
    odd->m_Slot = 0;
    odd->m_Ch = 9;
    odd->ON = 1;
    odd->RANGE = "1V";
    c.m_Channels.push_back(std::move(odd));

    // The old entry must be gone afterwards: BuildCardScript replaces the contents and does not
    // append.
    std::vector<std::string> lines = {"stale"};
    c.BuildCardScript(lines);
    ASSERT_EQ(lines.size(), 16u);
    const fs::path out = ScratchFile("mixed.cnd");
    ASSERT_EQ(CTextFile::WriteLines(out.string(), lines), "");
    // Whole files are compared, so the line ends that WriteLines puts out are checked as well.
    EXPECT_EQ(qvtest::ReadWholeFile(out), qvtest::ReadWholeFile(FixturePath("card_mixed.cnd")));
    fs::remove(out);
}

TEST(CardScript, NoOnChannelGivesNineLines) {
    CRecCnd c;
    auto ch = std::make_unique<CChCnd>();
    ch->m_Slot = 1;
    ch->m_Ch = 0;
    // The channel is in the list but ON was not set, so it adds no line; what remains is the fixed
    // frame with the defaults.
    c.m_Channels.push_back(std::move(ch));
    std::vector<std::string> lines;
    c.BuildCardScript(lines);
    const std::vector<std::string> expected = {"CND_BEGIN", "FILENAME Test", "CLOCK INTERNAL", "RATE 1Hz",
                                               "MODE SINGLE", "PRETRG 0s",   "PSTTRG 0s",      "RTMSET",
                                               "CND_END"};
    EXPECT_EQ(lines, expected);
}

TEST(CardScript, ExternalClockAndPositions) {
    CRecCnd c;
    // "EXT" is not a rate: it selects the external clock, and the RATE line falls back to 1Hz.
    c.RATE = "EXT";
    // CR and LF each become a blank, because a line break in the name would split the FILENAME
    // line.
    c.BASE_FILE_NAME = "Ext\r\nRun";
    c.SYNC = CRecCnd::SyncSlave;
    c.PRE_TIME = 3;
    c.POST_TIME = 30;
    c.GetSlot(1).m_PartNo = "P1";
    c.GetSlot(1).m_Type = 1;
    c.GetSlot(2).m_PartNo = "P2";
    c.GetSlot(2).m_Type = 1;
    // The CH number is the place in the whole list, off channels included. Index 9 is slot 1,
    // channel 9, written as CH10 P1_110; index 11 is slot 2, channel 11 - 7 = 4, written as CH12
    // P2_205.
    for (int i = 0; i < 12; ++i) {
        auto ch = std::make_unique<CChCnd>();
        ch->m_Slot = static_cast<std::int16_t>(i < 10 ? 1 : 2);
        ch->m_Ch = static_cast<std::int16_t>(i < 10 ? i : i - 7);
        ch->ON = (i == 9 || i == 11) ? 1 : 0;
        ch->RANGE = "5V";
        c.m_Channels.push_back(std::move(ch));
    }
    std::vector<std::string> lines;
    c.BuildCardScript(lines);
    const std::vector<std::string> expected = {
        "CND_BEGIN", "FILENAME Ext  Run",       "CLOCK EXTERNAL",          "RATE 1Hz", "MODE SLAVE",
        "PRETRG 3s", "PSTTRG 30s",              "CH10 P1_110,RANGE=5V",    "CH12 P2_205,RANGE=5V",
        "RTMSET",    "CND_END"};
    EXPECT_EQ(lines, expected);
}
