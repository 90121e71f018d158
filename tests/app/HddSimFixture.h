// Fixture of the HDD recording scenarios: simulated recorders streaming the frame-hash
// pattern in one sync group, a document of them with the roles and rate given, a
// temporary HDD folder, and the recording verifier over what the document recorded.
#pragma once

#include "app/logic/CDocCore.h"
#include "res/resource.h"
#include "sim/SimCardSets.h"
#include "sim/SimRecorder.h"
#include "tests/support/CScriptedUi.h"
#include "tests/support/RecordingVerifier.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hddsim {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class HddSimDoc : public CDocCore {
public:
    void NotifyViews(int hint) override { hints.push_back(hint); }
    void LogLine(const std::string& text) override
    {
        log.push_back(text);
        logTimes.push_back(std::chrono::steady_clock::now());
        if (onLog) onLog(text);
    }
    void SetMonitorPaneText(const std::string& text) override { paneTexts.push_back(text); }
    void OnAcquisitionEnded(AcqEndReason reason) override { ended.push_back(reason); }
    void NotifyMonitorData(const CUpdateDataInfo&) override { ++monitorNotices; }
    bool AskMarkMemo(const std::string& fileName, std::int64_t point, std::string& memo) override
    {
        asked.push_back(fileName + " " + std::to_string(point));
        if (memoAnswer.empty()) return false;
        memo = memoAnswer;
        return true;
    }
    bool Logged(const std::string& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }
    bool LoggedStart(const std::string& start) const
    {
        for (const auto& l : log)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }
    // The first log line containing text and when it came (max() when none did).
    std::chrono::steady_clock::time_point LoggedAt(const std::string& text) const
    {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].find(text) != std::string::npos) return logTimes[i];
        return std::chrono::steady_clock::time_point::max();
    }
    std::vector<int> hints;
    std::vector<std::string> log;
    std::vector<std::chrono::steady_clock::time_point> logTimes;
    std::vector<std::string> paneTexts;
    std::vector<AcqEndReason> ended;
    std::vector<std::string> asked;
    std::string memoAnswer;
    std::function<void(const std::string&)> onLog;
    int monitorNotices = 0;
};

class HddSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("hdd_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "rec");
        savedTimeout = CDevice::GetOpenTimeout();
        CDevice::SetOpenTimeout(5);
        group = "g" + std::to_string(::getpid()) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        docs.clear();
        sims.clear();
        CDevice::SetOpenTimeout(savedTimeout);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A recorder of `channels` voltage channels (cards of 8) in the test's sync group
    // (grouped), or on its own clock.
    qvsim::SimRecorder& Sim(const std::string& address, int channels = 8, int framesPerBlock = 0, double speed = 1.0,
                            bool grouped = true)
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.slots.clear();
        for (int pos = 1; channels > 0; ++pos, channels -= 8)
            cfg.slots.push_back(qvsim::SimMakeCard(pos, 1, std::min(channels, 8)));
        cfg.pattern = qvsim::SimPattern::FrameHash;
        if (grouped) cfg.syncGroup = group;
        cfg.framesPerBlock = framesPerBlock;
        cfg.speed = speed;
        sims.push_back(std::make_unique<qvsim::SimRecorder>(address, cfg));
        sims.back()->start();
        return *sims.back();
    }

    // A document of the recorders with the roles and rate, numbered names "T_nnnnn" in the
    // test's folder; the conditions are sent when it arms.
    HddSimDoc& Open(const std::vector<std::string>& addresses, const std::vector<int>& roles, const std::string& rate)
    {
        docs.push_back(std::make_unique<HddSimDoc>());
        HddSimDoc& doc = *docs.back();
        doc.m_DataFolder = folder.string();
        doc.m_nStopSettleMs = 20;
        EXPECT_TRUE(doc.OpenRecorders(addresses));
        for (std::size_t i = 0; i < doc.m_Conds.size(); ++i) {
            CRecCnd& c = *doc.m_Conds[i];
            c.HDD_Rec_Folder = (folder / "rec").string();
            c.BASE_FILE_NAME = "T";
            c.HDD_RecFile_Ext = 1;
            c.RATE = rate;
            c.SYNC = roles[i];
            c.m_Modified = 1;
        }
        doc.MakeNextFileName();
        return doc;
    }

    // Arms, answering the question about sending the conditions.
    bool Arm(HddSimDoc& doc)
    {
        bool modified = false;
        for (const auto& c : doc.m_Conds) modified = modified || c->m_Modified;
        if (modified) ui.Answer("may be modified", MsgResult::Yes);
        return doc.RunCommand(qvres::ID_COMM_GOTO_ARMED) && doc.IsAcquiring();
    }

    // Runs the queued calls until pred holds (bounded).
    bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            ui.RunPendingCalls();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    // Runs the queued calls for a while.
    void PumpFor(std::chrono::milliseconds d)
    {
        Pump([] { return false; }, d);
    }
    // Rows written to the open recording reach at least n.
    bool WaitRows(HddSimDoc& doc, std::uint64_t n, std::chrono::milliseconds limit = 30s)
    {
        return Pump([&] { return doc.m_pThreadInfo && doc.m_pThreadInfo->m_SamplesWritten.load() >= n; }, limit);
    }

    // Verifies the recording whose first header is hdr, with the document's conditions.
    SVerifyResult Verify(const HddSimDoc& doc, const std::string& hdr, int step = 1)
    {
        SVerifyInput in;
        in.headerPath = hdr;
        in.step = step;
        for (const auto& c : doc.m_Conds) in.recorders.push_back(VerifyRecorderOf(*c));
        SVerifyResult r = VerifyRecording(in);
        std::printf("verifier %s: %s\n", fs::path(hdr).filename().c_str(), r.Line().c_str());
        for (const auto& n : r.notes) std::printf("  %s\n", n.c_str());
        return r;
    }
    // The first header of the document's last recording.
    static std::string FirstHeader(const HddSimDoc& doc) { return doc.m_RecBasePath + ".hdr"; }

    static void ExpectClean(const SVerifyResult& r)
    {
        EXPECT_TRUE(r.readable);
        EXPECT_GT(r.rows, 0u);
        EXPECT_EQ(r.gaps, 0u);
        EXPECT_EQ(r.mismatches, 0u);
        EXPECT_EQ(r.skipped, 0u);
        EXPECT_EQ(r.repeated, 0u);
    }

    std::vector<std::string> Files(const std::string& ext) const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder / "rec"))
            if (e.path().extension() == ext) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path folder;
    std::string group;
    std::uint32_t savedTimeout = 60;
    CScriptedUi ui;
    std::vector<std::unique_ptr<qvsim::SimRecorder>> sims;
    std::vector<std::unique_ptr<HddSimDoc>> docs;
};

} // namespace hddsim
