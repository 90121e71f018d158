// The live calibration worker against a simulated recorder streaming constants on three
// channels, the second a 32-bit one: every mode's OK writes the expected means, Reset of
// a held channel then OK gives 0.0, refused arming says so and starts nothing, and the
// recorder is disarmed when the worker stops.
#include "app/logic/CDocCore.h"
#include "app/logic/CExecCalThreadInfo.h"
#include "app/logic/CalChannelStat.h"
#include "sim/SimRecorder.h"
#include "tests/support/CScriptedUi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Checks the calibration path from streamed words to channel fields, with the worker, the shared
// statistics table and the condition all real. Start builds a recorder and a document connected to
// it. Each test then fills the table with InitCalTable and lets StartArmed arm the recorder and
// launch the worker, whose blocks update the table. Ok finally copies the means into the channels.
// The worker and the test share that table, so the helpers touch it only under CalStatLock.
class CalSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTimeout = CDevice::GetOpenTimeout();
        CDevice::SetOpenTimeout(5);
    }
    void TearDown() override
    {
        // The table outlives a test, so it is emptied here, and the document goes before the
        // recorder it is connected to. The worker is a local of the test body and is already gone
        // by now.
        ClearCalTable();
        doc.reset();
        sim.reset();
        CDevice::SetOpenTimeout(savedTimeout);
    }

    // A recorder with one voltage card of three channels: 1000, the 32-bit 100000 and
    // -2500, at 1 kHz; its document with the condition read from it.
    void Start(const std::string& address)
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.slots = {qvsim::SimRecorderConfig::DefaultCardSet().front()};
        cfg.slots[0].channels.resize(3);
        const double values[] = {1000.0, 100000.0, -2500.0};
        for (int i = 0; i < 3; ++i) {
            cfg.slots[0].channels[static_cast<std::size_t>(i)].signal = {qvsim::SimSignal::Kind::Constant, values[i], 0.0, 1.0};
        }
        cfg.slots[0].channels[1].kind = qvsim::SimWordKind::Int32;
        cfg.pattern = qvsim::SimPattern::Signals;
        cfg.rateCode = 9;
        sim = std::make_unique<qvsim::SimRecorder>(address, cfg);
        sim->start();
        doc = std::make_unique<CDocCore>();
        doc->m_DataFolder = "/nonexistent/qv580-cal-test";   // no default condition
        // A failed ASSERT only returns from Start, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test too.
        ASSERT_TRUE(doc->OpenRecorders({address}));
        cnd = doc->m_Conds.at(0).get();
        ASSERT_EQ(cnd->m_Channels.size(), 3u);
        // The recorder streams the second channel in two words (a CAN-like signal).
        cnd->m_Channels[1]->DataType = 2;
        // Two words here put the channels at word offsets 0, 1 and 3 and make one scan four words
        // long.
        cnd->m_Channels[1]->m_Words = 2;
        cnd->m_Channels[0]->m_BalResidual = CChCnd::kNoBalance;
        cnd->m_Channels[1]->m_BalResidual = CChCnd::kNoBalance;
        // The residual is taken off the raw value before scaling: (-2500 - 100) * 10 * 0.00004 =
        // -1.04.
        cnd->m_Channels[2]->m_BalResidual = 100;
        for (auto& ch : cnd->m_Channels) {
            ASSERT_EQ(ch->RANGE, "10V");
            // 9.0 matches none of the expected means (0.4, 40, -1.04), so a field that OK left
            // alone can be told from one it wrote.
            ch->AmpVal1 = ch->AmpVal2 = ch->AmpOffset = 9.0;
            channels.push_back(ch.get());
        }
        ASSERT_EQ(cnd->GetRateHz(), 1000.0);
    }

    // Returns a copy, so the caller can compare fields after the lock is released while the worker
    // goes on.
    static CalChannelStat Record(std::size_t i)
    {
        std::lock_guard<std::mutex> lock(CalStatLock());
        return CalStatTable().at(i);
    }
    // The predicate is tried before the deadline is checked, so a condition that already holds
    // succeeds at once.
    static bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    bool Armed() const { return (sim->statusWord() & 1u) != 0; }
    void Ok(int mode)
    {
        // The mutex is not recursive: calling this or Record with CalStatLock already held would
        // deadlock.
        std::lock_guard<std::mutex> lock(CalStatLock());
        ApplyCalMeans(CalStatTable(), channels, mode);
    }

    std::uint32_t savedTimeout = 60;
    CScriptedUi ui;
    std::unique_ptr<qvsim::SimRecorder> sim;
    std::unique_ptr<CDocCore> doc;
    CRecCnd* cnd = nullptr;
    // Pointers into the condition that doc owns, valid only until doc is reset.
    std::vector<CChCnd*> channels;
};

} // namespace

TEST_F(CalSim, EveryModeWritesTheMeans)
{
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.71"));
    const double want[] = {1000 * 10 * 0.00004, 100000 * 10 * 0.00004, (-2500 - 100) * 10 * 0.00004};
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        InitCalTable(*cnd, channels);
        EXPECT_EQ(Record(1).wordOffset, 1);
        EXPECT_EQ(Record(2).wordOffset, 3);
        std::unique_ptr<CExecCalThreadInfo> info;
        ASSERT_EQ(StartArmed(info, doc->GetCurDevice()->m_Handle, *cnd, channels, {}), 1);
        // Two bytes times four words times 1000 scans is 8000 bytes, one second at 1 kHz.
        EXPECT_EQ(info->RingBytes(), 2u * 4 * 1000);
        EXPECT_TRUE(Armed());
        ASSERT_TRUE(WaitFor([&] { return Record(0).count >= 300 && Record(2).count >= 300; }));
        info->StopThread();
        // Polled, because the simulator may show the disarm a little after StopThread returns.
        EXPECT_TRUE(WaitFor([&] { return !Armed(); }));
        for (std::size_t i = 0; i < 3; ++i) {
            const CalChannelStat s = Record(i);
            // The signals are constant, so mean, minimum and maximum must all coincide.
            EXPECT_DOUBLE_EQ(s.mean, want[i]) << i;
            EXPECT_DOUBLE_EQ(s.min, want[i]) << i;
            EXPECT_DOUBLE_EQ(s.max, want[i]) << i;
            EXPECT_DOUBLE_EQ(s.blockMin, want[i]) << i;
        }
        Ok(mode);
        for (std::size_t i = 0; i < 3; ++i) {
            const CChCnd& ch = *channels[i];
            EXPECT_DOUBLE_EQ(ch.AmpVal1, mode == 0 ? want[i] : 9.0) << i;
            EXPECT_DOUBLE_EQ(ch.AmpVal2, mode == 1 ? want[i] : 9.0) << i;
            EXPECT_DOUBLE_EQ(ch.AmpOffset, mode == 2 ? want[i] : 9.0) << i;
            // Restores the marker so the next mode starts with no field written.
            channels[i]->AmpVal1 = channels[i]->AmpVal2 = channels[i]->AmpOffset = 9.0;
        }
    }
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
}

TEST_F(CalSim, ResetOfAHeldChannelThenOkGivesZero)
{
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.72"));
    InitCalTable(*cnd, channels);
    std::unique_ptr<CExecCalThreadInfo> info;
    ASSERT_EQ(StartArmed(info, doc->GetCurDevice()->m_Handle, *cnd, channels, {}), 1);
    ASSERT_TRUE(WaitFor([&] { return Record(1).count >= 100; }));
    {
        // One lock spans both calls, so no block can be added between the hold and the reset.
        std::lock_guard<std::mutex> lock(CalStatLock());
        CalToggleRecords(CalStatTable(), 1, false);   // Stop: held
        CalResetRecords(CalStatTable(), 1, false);
    }
    const std::uint64_t blocks = info->Blocks();
    // Further blocks must pass after the reset; if the hold were ignored they would bring the mean
    // back to 40.
    ASSERT_TRUE(WaitFor([&] { return info->Blocks() >= blocks + 3; }));
    info->StopThread();
    Ok(0);
    EXPECT_EQ(channels[1]->AmpVal1, 0.0);
    EXPECT_DOUBLE_EQ(channels[0]->AmpVal1, 0.4);
    EXPECT_EQ(Record(1).held, 1);
}

TEST_F(CalSim, RefusedArmingStartsNoWorker)
{
    ASSERT_NO_FATAL_FAILURE(Start("127.0.0.73"));
    // Added after Start, so opening the recorder is unaffected and only arming meets the empty
    // reply.
    sim->faults().add(qvsim::SimFault::On(qvsim::SimFaultKind::EmptyReply, "RMT"));
    InitCalTable(*cnd, channels);
    std::unique_ptr<CExecCalThreadInfo> info;
    EXPECT_EQ(StartArmed(info, doc->GetCurDevice()->m_Handle, *cnd, channels, {}), 0);
    EXPECT_FALSE(info);
    EXPECT_TRUE(ui.Saw("Start ARMED failed! 0")) << ::testing::PrintToString(ui.Texts());
    EXPECT_FALSE(Armed());
    EXPECT_EQ(Record(0).count, 0);
}
