// A running application object over a temporary profile, with the main window shown.
#pragma once

#include "app/CMZ640SetApp.h"
#include "app/CMZ640SetDoc.h"
#include "app/CMainFrame.h"
#include "res/resource.h"
#include "sim/SimRecorder.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/uiaction.h>
#include <wx/dynlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// A fresh program folder of the running test ("<temp>/<prefix>_<pid>_<test>/", with a
// "rec" folder in it) for as long as the object lives; the previous one comes back after.
class CTestProgramFolder {
public:
    explicit CTestProgramFolder(const std::string& prefix)
        : m_Folder(std::filesystem::temp_directory_path() /
                   (prefix + "_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/")),
          m_Saved(CRecCnd::GetProgramFolder())
    {
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder / "rec");
        CRecCnd::SetProgramFolder(m_Folder.string());
    }
    ~CTestProgramFolder()
    {
        CRecCnd::SetProgramFolder(m_Saved);
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    CTestProgramFolder(const CTestProgramFolder&) = delete;
    CTestProgramFolder& operator=(const CTestProgramFolder&) = delete;
    const std::filesystem::path& Path() const { return m_Folder; }

private:
    std::filesystem::path m_Folder;
    std::string m_Saved;
};

// Records the commands that reach a window and keeps them from running.
class CCommandRecorder : public wxEvtHandler {
public:
    bool ProcessEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU) {
            ids.push_back(event.GetId());
            return true;
        }
        return wxEvtHandler::ProcessEvent(event);
    }
    std::vector<int> ids;
};

class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_configPath = wxFileName::CreateTempFileName("qvcfg");
        m_config = std::make_unique<wxFileConfig>("QV580CTL", "Local AppWizard-Generated Applications",
                                                  m_configPath, wxString(), wxCONFIG_USE_LOCAL_FILE);
        StartProgram();
    }

    void TearDown() override
    {
        EndProgram();
        m_config.reset();
        wxRemoveFile(m_configPath);
        for (auto& r : m_sims)
            r->stop();
        m_sims.clear();
        EXPECT_EQ(guitest::PendingDialogs(), 0u);
    }

    // The program object over the profile, up to its shown main window.
    void StartProgram()
    {
        m_app = std::make_unique<CMZ640SetApp>();
        m_app->InitProfile(m_config.get());
        m_app->ReadSettings();
        m_app->CreateTemplates();
        ASSERT_TRUE(m_app->CreateMainFrame(true));
        // A fake clock that moves one second per discovery round.
        m_app->m_clock = [this] { return m_nowMs; };
        guitest::ProcessEvents();
    }
    // Its documents and windows closed and its settings written; the profile stays.
    void EndProgram()
    {
        if (!m_app)
            return;
        if (wxDocManager* dm = m_app->GetDocManager())
            dm->CloseDocuments(true);
        guitest::ProcessEvents();
        if (CMainFrame* frame = m_app->GetMainFrame())
            frame->Destroy();
        guitest::ProcessEvents();
        if (wxTheApp)
            wxTheApp->ProcessIdle();
        m_app->ExitInstance();
        m_app.reset();
    }
    // Ended and started again on the same profile (the recorders keep running).
    void RestartProgram()
    {
        EndProgram();
        StartProgram();
    }

    // A command as the menu sends it: through the main window.
    void MenuCommand(int id)
    {
        CMainFrame* frame = m_app->GetMainFrame();
        wxCommandEvent menu(wxEVT_MENU, id);
        menu.SetEventObject(frame);
        frame->HandleWindowEvent(menu);
        guitest::ProcessEvents();
    }

    // A discovery stand-in: answers with the queued replies in turn ("" = no answer).
    void ScriptFinder(std::vector<std::string> replies)
    {
        m_replies = std::move(replies);
        m_findCalls = 0;
        m_app->m_finder = [this](std::string& reply) {
            m_nowMs += 1000;
            size_t i = static_cast<size_t>(m_findCalls++);
            const std::string r = i < m_replies.size() ? m_replies[i] : std::string();
            if (r.empty())
                return false;
            reply = r;
            return true;
        };
    }

    static std::string Reply(const std::vector<std::string>& addresses)
    {
        std::string r = std::to_string(addresses.size()) + ";";
        for (const std::string& a : addresses)
            r += "QV580,1.1,QV1,00:00:5E:00:53:01,255.0.0.0,0.0.0.0," + a + ";";
        return r;
    }

    std::vector<CMZ640SetDoc*> Documents() const
    {
        std::vector<CMZ640SetDoc*> out;
        for (wxDocument* d : m_app->GetDocManager()->GetDocumentsVector())
            if (auto* doc = dynamic_cast<CMZ640SetDoc*>(d))
                out.push_back(doc);
        return out;
    }

    std::vector<std::vector<std::string>> OpenAddressLists() const
    {
        std::vector<std::vector<std::string>> out;
        for (CMZ640SetDoc* d : Documents())
            out.push_back(d->GetAddresses());
        return out;
    }

    // Waits (pumping events) until pred holds or the time runs out.
    template <class Pred>
    bool PumpUntil(Pred pred, int timeoutMs = 5000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            wxTheApp->Yield(true);
            guitest::ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Keyboard input goes to the window under the pointer when no window manager runs.
    void FocusFrame()
    {
        wxFrame* frame = m_app->GetMainFrame();
        frame->Raise();
        // Without a window manager nobody gives the window the X input focus: ask GTK
        // to present it, which sets the focus itself in that case.
        wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
        if (gtk.IsLoaded())
            if (auto present = reinterpret_cast<void (*)(void*)>(gtk.GetSymbol("gtk_window_present")))
                present(frame->GetHandle());
        frame->SetFocus();
        PumpUntil([frame] { return frame->IsShownOnScreen(); }, 2000);
        wxRect r = frame->GetScreenRect();
        wxUIActionSimulator sim;
        sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        PumpUntil([] { return false; }, 200);
    }

    // Simulated recorders that the opened documents connect to.
    void StartRecorders(const std::vector<std::string>& addresses)
    {
        for (const std::string& a : addresses) {
            m_sims.push_back(std::make_unique<qvsim::SimRecorder>(a));
            m_sims.back()->start();
        }
    }

    std::vector<std::unique_ptr<qvsim::SimRecorder>> m_sims;
    std::unique_ptr<wxFileConfig> m_config;
    wxString m_configPath;
    std::unique_ptr<CMZ640SetApp> m_app;
    long long m_nowMs = 0;
    std::vector<std::string> m_replies;
    int m_findCalls = 0;
};
