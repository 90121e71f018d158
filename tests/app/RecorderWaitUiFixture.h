// The running program with simulated recorders (bridge cards, so every command is offered)
// that stop answering: connecting them as the scan does, commands as the menus send them,
// the program's progress windows, and what the waits showed.
#pragma once

#include "AppShellFixture.h"
#include "CommandTimeout.h"
#include "TickWatch.h"

#include "app/CLogView.h"
#include "app/CNestedProgress.h"
#include "model/KbtApi.h"
#include "model/RecorderCommand.h"
#include "model/ui/CProgressDlg.h"
#include "model/ui/CWxUiServices.h"
#include "monitor/CMoniChartFrame.h"
#include "sim/SimCardSets.h"

#include <wx/listbox.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

class RecorderWaitUiTest : public AppShellTest {
protected:
    void SetUp() override
    {
        m_programFolder.emplace("recwaitui");
        m_folder = m_programFolder->Path();
        AppShellTest::SetUp();
        guitest::WxUi().SetProgressFactory(&MakeProgressWindow);
    }
    void TearDown() override
    {
        AppShellTest::TearDown();
        guitest::WxUi().SetProgressFactory(nullptr);
        m_programFolder.reset();
    }

    // A simulated recorder with bridge cards on the address.
    qvsim::SimRecorder& BridgeRecorder(const std::string& address)
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        cfg.slots = *qvsim::SimCardSetPreset("bridge");
        m_sims.push_back(std::make_unique<qvsim::SimRecorder>(address, cfg));
        m_sims.back()->start();
        return *m_sims.back();
    }

    // Scans as the Comm menu does and opens the one recorder found; the dialogs given come
    // after the question, each answered with its button. The recorder's document, if one.
    CMZ640SetDoc* Connect(const std::string& address,
                          const std::vector<std::pair<std::string, int>>& dialogs = {})
    {
        m_app->Multi_MZ640 = 0;
        ScriptFinder({Reply({address})});
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to " + address);
        for (const auto& [text, answer] : dialogs)
            guitest::ExpectDialog([answer = answer](wxDialog*) { return answer; }, text);
        const std::size_t before = Documents().size();
        m_app->ScanDevices();
        if (Documents().size() != before + 1) return nullptr;
        CMZ640SetDoc* doc = Documents().back();
        for (auto& c : doc->m_Conds) c->HDD_Rec_Folder = (m_folder / "rec").string();
        doc->m_nStopSettleMs = 50;
        return doc;
    }

    // Whether the document's log (the monitor frame's) has a line that contains text.
    static bool LogShows(CMZ640SetDoc* doc, const std::string& text)
    {
        CMoniChartFrame* monitor = doc ? doc->FindMonitorFrame() : nullptr;
        if (!monitor || !monitor->GetLogView()) return false;
        wxListBox* log = monitor->GetLogView()->GetListBox();
        for (unsigned i = 0; i < log->GetCount(); ++i)
            if (log->GetString(i).ToStdString().find(text) != std::string::npos) return true;
        return false;
    }

    // What the waits of a command showed, noted at every tick of a timer of the event loop.
    struct SWaitSeen {
        std::set<const CProgressDlg*> windows;   // the progress windows that were up
        std::vector<std::string> texts;          // what they said, each change once
        std::vector<int> seconds;                // the seconds counted, in the order shown
        int pumpingTicks = 0;                    // ticks inside a command's wait
        int mainEnabledTicks = 0;                // of these, ticks with the main window enabled
    };
    void Watch(CTickWatch& watch, SWaitSeen& seen)
    {
        watch.onTick = [this, &seen] {
            // Only the commands' waits (the scan before an opening has a window of its own).
            CProgressDlg* progress = ActiveProgressWindow();
            if (!progress || !CRecorderCommand::IsPumping()) return;
            seen.windows.insert(progress);
            if (m_app->GetMainFrame() && m_app->GetMainFrame()->IsEnabled()) ++seen.mainEnabledTicks;
            ++seen.pumpingTicks;
            const std::string text = progress->GetMessageText().ToStdString();
            if (!seen.texts.empty() && seen.texts.back() == text) return;
            seen.texts.push_back(text);
            const std::size_t open = text.rfind(" (");
            if (open != std::string::npos && text.size() > 3 && text.compare(text.size() - 3, 3, " s)") == 0)
                seen.seconds.push_back(std::atoi(text.c_str() + open + 2));
        };
        watch.Begin();
    }
    static bool Showed(const SWaitSeen& seen, const std::string& start)
    {
        return std::any_of(seen.texts.begin(), seen.texts.end(),
                           [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    }
    static std::string Texts(const SWaitSeen& seen)
    {
        std::string all;
        for (const std::string& t : seen.texts) all += "[" + t + "] ";
        return all;
    }
    static double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

    std::optional<CTestProgramFolder> m_programFolder;
    std::filesystem::path m_folder;
};
