// The File Transfer dialog under the real pointer (XTest through the X server), on the shared
// display without a window manager and again under openbox: Copy => over a recording whose
// recorder stops answering, its wait window above the dialog and cancelled with the pointer
// on its Cancel, the old recording untouched and Copy => working again in the same dialog;
// and the calibration of a large copy, whose window keeps the windows painting and whose
// Cancel leaves the copy as it was copied.
#include "datafiles/CCopyCalibrator.h"
#include "datafiles/RecFileIo.h"
#include "datafiles/ui/CFileTransferDlg.h"
#include "model/CDevice.h"
#include "model/RecorderCommand.h"
#include "model/ui/CProgressDlg.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/WindowStacking.h"
#include "sim/SimCardStore.h"
#include "sim/SimRecorder.h"
#include "tests/app/XTestInput.h"
#include "tests/datafiles/XStackingProbe.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/RealPointer.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dynlib.h>
#include <wx/fileconf.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace ftpointer {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qvsim::SimFault;
using qvsim::SimFaultKind;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the file holds `size` bytes of 16-bit little-endian counter words (word i = i mod
// 65536), as the simulated card's data files do.
bool IsCounterFile(const std::string& path, std::uint64_t size)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 20);
    std::uint64_t at = 0;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t k = 0; k < got; ++k, ++at) {
            const std::uint64_t word = (at / 2) & 0xFFFF;
            const auto expected = static_cast<unsigned char>(at % 2 == 0 ? word & 0xFF : word >> 8);
            if (static_cast<unsigned char>(buf[k]) != expected) return false;
        }
    }
    return at == size;
}

// The command's wait window that is up now (the newest), or nullptr.
CProgressDlg* CommandWindow()
{
    CProgressDlg* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* p = dynamic_cast<CProgressDlg*>(w); p && p->IsCreated() && !p->IsBeingDeleted()) found = p;
    return found;
}

// A timer of the window's event loop: onTick at each tick, and the longest time between two
// ticks while `measuring` holds (a wait that holds the window's thread shows as a gap).
class CTicks : public wxTimer {
public:
    void Begin(int periodMs)
    {
        m_Last = Clock::now();
        Start(periodMs);
    }
    void Notify() override
    {
        const auto now = Clock::now();
        if (measuring && measuring()) {
            if (m_Measured) longestGap = std::max(longestGap, now - m_Last);
            m_Measured = true;
            ++measuredTicks;
        } else {
            m_Measured = false;
        }
        m_Last = now;
        if (onTick) onTick();
    }
    std::function<void()> onTick;
    std::function<bool()> measuring;
    Clock::duration longestGap{};
    int measuredTicks = 0;

private:
    Clock::time_point m_Last;
    bool m_Measured = false;
};

// Presses Cancel of the command's window with the real pointer once `ready` holds and the
// button has stood still on the screen for a moment (a window manager places a window after
// it was shown, and the X server follows a resize some time after the toolkit made it). Runs
// on the ticks of a timer, that is inside the command's waits.
class CCancelClick {
public:
    explicit CCancelClick(wxTopLevelWindow* dialog) : m_Dialog(dialog) {}
    void OnTick()
    {
        if (m_Pressed) {
            // A click that did not reach Cancel: the command is ended so that the test ends.
            if (!m_Ended && Clock::now() - pressedAt > std::chrono::seconds(4) && CRecorderCommand::Current()) {
                m_Ended = true;
                CRecorderCommand::Current()->Cancel();
            }
            return;
        }
        CProgressDlg* window = CommandWindow();
        wxWindow* cancel = window ? window->FindWindow(CProgressDlg::kCancelId) : nullptr;
        if (!cancel || !cancel->IsShownOnScreen()) {
            m_UpSince.reset();
            return;
        }
        // Still on the screen: where the toolkit has the button and where the X server has
        // the window (it follows a resize later, moving the button under a pointer again).
        const auto now = Clock::now();
        const wxRect r = cancel->GetScreenRect();
        const std::string placed = m_Probe.GeometryOf(window);
        if (!m_UpSince || r != m_Rect || placed != m_Placed) {
            m_UpSince = now;
            m_Rect = r;
            m_Placed = placed;
        }
        if (now - *m_UpSince < std::chrono::milliseconds(300) || !CRecorderCommand::IsPumping() || (ready && !ready()))
            return;
        stacking = m_Probe.Relation(window, m_Dialog);
        // When the click reaches the button (for what the test tells).
        cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            if (!reachedAt) reachedAt = Clock::now();
            event.Skip();
        });
        m_Input.ClickAt(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        m_Pressed = true;
        pressedAt = now;
    }
    bool Pressed() const { return m_Pressed; }
    std::string Reached() const
    {
        if (!reachedAt) return "never reached Cancel";
        char text[64];
        std::snprintf(text, sizeof text, "reached Cancel %.2f s after the press", Seconds(*reachedAt - pressedAt));
        return text;
    }
    // Whether the test had to end the command itself.
    bool EndedByTest() const { return m_Ended; }
    void Join() { m_Input.Join(); }

    std::function<bool()> ready;
    Clock::time_point pressedAt;
    std::optional<Clock::time_point> reachedAt;   // the button's click event
    std::string stacking = "not looked at";   // the window against the dialog at the press

private:
    wxTopLevelWindow* m_Dialog;
    bool m_Pressed = false;
    bool m_Ended = false;
    std::optional<Clock::time_point> m_UpSince;
    wxRect m_Rect;
    std::string m_Placed;
    CXTestInput m_Input;
    CXStackingProbe m_Probe;
};

// Answers a question box shown for real (the test's dialog handler returned wxID_NONE for it)
// with the real keyboard: Return, its default button, with the pointer over the window it
// stands over, once it has been up a moment. A box still up after five seconds is answered
// Yes by the test, which then fails.
class CBoxAnswer : public wxModalDialogHook {
public:
    CBoxAnswer(wxTopLevelWindow* over, std::string text) : m_Over(over), m_Text(std::move(text)) { Register(); }
    ~CBoxAnswer() override
    {
        m_Input.Join();
        Unregister();
    }
    void OnTick()
    {
        if (!m_Box) return;
        const auto now = Clock::now();
        if (!m_Sent && now - m_Since >= std::chrono::milliseconds(500)) {
            const wxRect r = m_Over->GetScreenRect();
            m_Input.KeyAt(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2, kReturn);
            m_Sent = true;
        }
        if (now - m_Since > std::chrono::seconds(5) && !m_Forced) {
            m_Forced = true;
            wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
            auto respond =
                reinterpret_cast<void (*)(void*, int)>(gtk.IsLoaded() ? gtk.GetSymbol("gtk_dialog_response") : nullptr);
            if (respond && m_Box->GetHandle()) respond(m_Box->GetHandle(), kGtkResponseYes);
        }
    }
    int shown = 0;   // boxes of the text shown
    bool Forced() const { return m_Forced; }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box && FromWx(box->GetMessage()).find(m_Text) != std::string::npos) {
            m_Box = dialog;
            m_Since = Clock::now();
            m_Sent = false;
            ++shown;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == m_Box) m_Box = nullptr;
    }

private:
    static constexpr unsigned long kReturn = 0xff0d;
    static constexpr int kGtkResponseYes = -8;
    wxTopLevelWindow* m_Over;
    std::string m_Text;
    wxDialog* m_Box = nullptr;
    Clock::time_point m_Since;
    bool m_Sent = false;
    bool m_Forced = false;
    CXTestInput m_Input;
};

class FileTransferPointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In the build folder, on a disk: a test writes recordings of some hundred MB.
        std::string tmpl = std::string(QV_FOCUS_DATA_DIR) + "/qvftpointerXXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
        m_Dir = tmpl;
        fs::create_directories(Target());
        m_Config = std::make_unique<wxFileConfig>("QV580CTL", wxString(), wxString::FromUTF8(m_Dir + "/profile"),
                                                  wxString(), wxCONFIG_USE_LOCAL_FILE);
        m_Previous = wxConfigBase::Set(m_Config.get());
        m_Config->Write("/CFileTransferDlg_Section/Tgt_Folder", wxString::FromUTF8(Target()));
        m_Timeout = CDevice::GetOpenTimeout();
        guitest::WxUi().SetProgressFactory([](const std::string& caption, void* owner) -> std::unique_ptr<IProgress> {
            auto dlg = std::make_unique<CProgressDlg>(caption);
            if (!dlg->Create(static_cast<wxWindow*>(owner))) return std::make_unique<CNullProgress>();
            return dlg;
        });
        ASSERT_TRUE(guitest::WaitForWindowManager()) << "no window manager took the display";
    }
    void TearDown() override
    {
        SetFileFaultHook({});
        SetCopyCalibratorFactory({});
        guitest::WxUi().SetProgressFactory(nullptr);
        m_Device.reset();
        m_Rec.reset();
        wxConfigBase::Set(m_Previous);
        m_Config.reset();
        CDevice::SetOpenTimeout(m_Timeout);
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    std::string Target() const { return m_Dir + "/target"; }
    std::string TargetPath(const std::string& name) const { return Target() + "/" + name; }
    std::vector<std::string> TargetFiles() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(Target())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    void Start(const std::string& address, std::uint32_t timeoutS)
    {
        CDevice::SetOpenTimeout(timeoutS);
        m_Rec = std::make_unique<qvsim::SimRecorder>(address);
        m_Rec->start();
        m_Device = std::make_unique<CDevice>(address);
        const CRecorderCommand command("Opening");
        ASSERT_TRUE(m_Device->Open());
    }
    qvsim::SimCardStore& Card() { return qvsim::SimCardStoreOf(*m_Rec); }
    // The card's header as the copy keeps it: its FILENAME line names the PC's data file.
    std::string CardHeaderOnPc(const std::string& cardPath, const std::string& pcDatName)
    {
        std::string text = Card().readFile(cardPath).value_or(std::string());
        const std::size_t at = text.find("\r\nFILENAME ");
        if (at == std::string::npos) return text;
        const std::size_t value = at + 11;
        text.replace(value, text.find("\r\n", value) - value, pcDatName);
        return text;
    }
    // Clicks Copy => with the real pointer once it is enabled and stands still on the screen,
    // and runs the events until the command it starts has ended. The time it ended, or none.
    std::optional<Clock::time_point> ClickCopy(CFileTransferDlg& dlg)
    {
        wxWindow* copy = dlg.FindWindow(transferdlg::IDC_COPY);
        if (!copy) return std::nullopt;
        WaitUntilMappedOnScreen(&dlg, 5000);
        std::optional<wxRect> last;
        auto stillSince = Clock::now();
        const bool still = guitest::PumpUntil(
            [&] {
                dlg.UpdateWindowUI(wxUPDATE_UI_RECURSE);
                const wxRect r = copy->GetScreenRect();
                if (!copy->IsEnabled() || !copy->IsShownOnScreen() || !last || *last != r) {
                    last = r;
                    stillSince = Clock::now();
                    return false;
                }
                return Clock::now() - stillSince >= std::chrono::milliseconds(300);
            },
            10000);
        if (!still) return std::nullopt;
        bool clicked = false;
        auto seen = [&](wxCommandEvent& event) {
            clicked = true;
            event.Skip();
        };
        dlg.Bind(wxEVT_BUTTON, seen, transferdlg::IDC_COPY);
        CXTestInput input;
        input.ClickAt(last->GetLeft() + last->GetWidth() / 2, last->GetTop() + last->GetHeight() / 2);
        // The click's handler runs the whole command inside these events.
        const bool ended = guitest::PumpUntil([&] { return clicked && !dlg.Controller().IsBusy(); }, 60000);
        const auto at = Clock::now();
        input.Join();
        dlg.Unbind(wxEVT_BUTTON, seen, transferdlg::IDC_COPY);
        if (!ended) return std::nullopt;
        return at;
    }

    std::string m_Dir;
    std::unique_ptr<wxFileConfig> m_Config;
    wxConfigBase* m_Previous = nullptr;
    std::unique_ptr<qvsim::SimRecorder> m_Rec;
    std::unique_ptr<CDevice> m_Device;
    std::uint32_t m_Timeout = 60;
};

} // namespace ftpointer

using namespace ftpointer;

// Copy => over an existing recording, Yes to "Overwrite ?", the recorder silent: the wait
// window comes up above the dialog, Cancel with the pointer ends it within 2 s, the old
// recording is untouched and no private folder is left; once the recorder answers, Copy =>
// of the same dialog copies.
TEST_F(FileTransferPointer, CopyOverARecordingOfASilentRecorderIsCancelledAndWorksAgain)
{
    if (!CXTestInput().Available()) GTEST_SKIP() << "no XTest on this display";
    Start("127.0.16.90", 30);   // the silence would last half a minute
    qvsim::SimCardRecordingSpec spec;
    ASSERT_TRUE(Card().addRecording(spec));
    std::ofstream(TargetPath("test0001.hdr"), std::ios::binary) << "old header";
    std::ofstream(TargetPath("test0001.dat"), std::ios::binary) << "old data";

    auto* dlg = new CFileTransferDlg(*m_Device, nullptr);
    std::vector<std::string> log;
    dlg->SetLog([&](const std::string& line) { log.push_back(line); });
    std::optional<Clock::time_point> ended, endedAgain;
    Clock::time_point clickedAt;
    std::vector<std::string> filesAfterCancel;
    std::string headerAfterCancel, dataAfterCancel;
    bool busyAfter = true, enabledAfter = false;
    std::size_t pendingAfterCancel = 1;
    CCancelClick press(dlg);
    CBoxAnswer yes(dlg, "already exist. Overwrite ?");
    const int rc = guitest::RunShown(*dlg, "File Transfer", [&] {
        EXPECT_TRUE(dlg->SelectCardFolder("DATA\\"));
        guitest::ProcessEvents();
        dlg->SelectSourceItems({"TEST0001.dat"});
        m_Rec->faults().add(SimFault::On(SimFaultKind::Silence, "REQ ").Permanent());
        // The question is shown for real and answered with the keyboard.
        guitest::ExpectDialog([](wxDialog*) { return wxID_NONE; }, "already exist. Overwrite ?");
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Copy failed !");
        CTicks ticks;
        ticks.onTick = [&] {
            yes.OnTick();
            press.OnTick();
        };
        ticks.Begin(20);
        clickedAt = Clock::now();
        ended = ClickCopy(*dlg);
        ticks.Stop();
        press.Join();
        if (ended && press.Pressed())
            std::printf("wait window %s the dialog at the press; the click %s; the copy ended %.2f s after the press "
                        "(%.2f s after Copy =>)\n",
                        press.stacking.c_str(), press.Reached().c_str(), Seconds(*ended - press.pressedAt),
                        Seconds(*ended - clickedAt));
        std::fflush(stdout);
        pendingAfterCancel = guitest::PendingDialogs();
        filesAfterCancel = TargetFiles();
        headerAfterCancel = ReadAll(TargetPath("test0001.hdr"));
        dataAfterCancel = ReadAll(TargetPath("test0001.dat"));
        busyAfter = dlg->Controller().IsBusy();
        enabledAfter = dlg->IsEnabled();

        // The recorder answers again: Copy => of the same dialog.
        m_Rec->faults().clear();
        guitest::ExpectDialog([](wxDialog*) { return wxID_NONE; }, "already exist. Overwrite ?");
        CTicks again;
        again.onTick = [&] { yes.OnTick(); };
        again.Begin(20);
        endedAgain = ClickCopy(*dlg);
        again.Stop();
        dlg->EndModal(wxID_OK);
    });
    EXPECT_EQ(rc, wxID_OK);
    ASSERT_TRUE(ended) << "the first Copy => did not end";
    ASSERT_TRUE(press.Pressed());
    EXPECT_EQ(yes.shown, 2);
    EXPECT_FALSE(yes.Forced()) << "Return did not reach the question";
    EXPECT_EQ(press.stacking, "above");
    EXPECT_FALSE(press.EndedByTest()) << "the click where Cancel is did not reach it";
    EXPECT_LT(*ended - press.pressedAt, std::chrono::seconds(2));
    EXPECT_EQ(pendingAfterCancel, 0u);
    const std::string cancelled = "File Transfer was cancelled while waiting for 127.0.16.90.";
    EXPECT_NE(std::find(log.begin(), log.end(), cancelled), log.end()) << ::testing::PrintToString(log);
    // The old recording byte for byte, nothing else: no private folder, no temporary.
    EXPECT_EQ(filesAfterCancel, (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    EXPECT_EQ(headerAfterCancel, "old header");
    EXPECT_EQ(dataAfterCancel, "old data");
    EXPECT_FALSE(busyAfter);
    EXPECT_TRUE(enabledAfter);
    // Copy => worked again in the same dialog.
    EXPECT_TRUE(endedAgain) << "the second Copy => did not end";
    EXPECT_EQ(TargetFiles(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    EXPECT_EQ(ReadAll(TargetPath("test0001.hdr")), CardHeaderOnPc("DATA\\TEST0001.hdr", "test0001.dat"));
    EXPECT_EQ(ReadAll(TargetPath("test0001.dat")), Card().readFile("DATA\\TEST0001.dat").value_or("?"));
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_FALSE(CRecorderCommand::IsRunning());
    dlg->Destroy();
    guitest::ProcessEvents();
}

// A calibrated copy of a large recording: while the data converts, the windows keep painting
// (a timer of the event loop keeps ticking); a Cancel pressed with the pointer during the
// conversion is taken within a second and leaves the copy as it was copied, said in one
// message.
TEST_F(FileTransferPointer, CalibrationOfALargeCopyPaintsAndIsCancelledWithThePointer)
{
    if (!CXTestInput().Available()) GTEST_SKIP() << "no XTest on this display";
    Start("127.0.16.91", 30);
    // An INT16 and an INT32 channel, 6 bytes a row: 480 MB on the card, 640 MB converted
    // (about a second's conversion).
    constexpr std::uint64_t kRows = 80'000'000;
    qvsim::SimCardRecordingSpec spec;
    spec.types = {0, 2};
    spec.rows = kRows;
    ASSERT_TRUE(Card().addRecording(spec));
    const std::string tmpl = m_Dir + "/t.cal";
    std::ofstream(tmpl, std::ios::binary)
        << "TITLE:t\r\nINTERVAL:0\r\nXUNIT:\r\ncolumns\r\n10\tLoad\t100\tkN\t10\tV\r\n";
    m_Config->Write("/CFileTransferDlg_Section/CalChk", 1L);
    m_Config->Write("/CFileTransferDlg_Section/CalFile", wxString::FromUTF8(tmpl));
    InstallCopyCalibrator();
    // The conversion starts with its temporary; the copy as it stood then.
    std::optional<Clock::time_point> converting;
    std::string headerWhenConverting;
    SetFileFaultHook([&](EFileStep step, const std::string& path) {
        if (step == EFileStep::CreateTemp && NameOf(path) == "FMT" && !converting) {
            converting = Clock::now();
            headerWhenConverting = ReadAll(TargetPath("test0001.hdr"));
        }
        return 0;
    });

    auto* dlg = new CFileTransferDlg(*m_Device, nullptr);
    std::vector<std::string> log;
    dlg->SetLog([&](const std::string& line) { log.push_back(line); });
    std::optional<Clock::time_point> fullEnded, cancelEnded;
    Clock::time_point fullConverting{};
    Clock::duration fullGap{}, cancelGap{};
    int fullTicks = 0, cancelTicks = 0;
    std::vector<std::string> seenBefore, seenAfter;
    CCancelClick press(dlg);
    const int rc = guitest::RunShown(*dlg, "File Transfer", [&] {
        EXPECT_TRUE(dlg->SelectCardFolder("DATA\\"));
        guitest::ProcessEvents();
        dlg->SelectSourceItems({"TEST0001.dat"});

        // The whole calibration: the ticks keep coming from its start to its end.
        {
            CTicks ticks;
            ticks.measuring = [&] { return converting.has_value(); };
            ticks.Begin(20);
            fullEnded = ClickCopy(*dlg);
            ticks.Stop();
            fullGap = ticks.longestGap;
            fullTicks = ticks.measuredTicks;
            fullConverting = converting.value_or(Clock::time_point{});
        }
        if (!fullEnded) return dlg->EndModal(wxID_OK);

        // Again (the calibrated recording removed: no question), cancelled during the conversion.
        std::error_code ec;
        fs::remove(TargetPath("test0001.hdr"), ec);
        fs::remove(TargetPath("test0001.dat"), ec);
        converting.reset();
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; },
                              "was cancelled: the recording is left as it was copied.");
        seenBefore = guitest::SeenDialogs();
        press.ready = [&] { return converting && Clock::now() - *converting >= std::chrono::milliseconds(200); };
        CTicks ticks;
        ticks.measuring = [&] { return converting.has_value(); };
        ticks.onTick = [&] { press.OnTick(); };
        ticks.Begin(20);
        cancelEnded = ClickCopy(*dlg);
        ticks.Stop();
        press.Join();
        cancelGap = ticks.longestGap;
        cancelTicks = ticks.measuredTicks;
        seenAfter = guitest::SeenDialogs();
        dlg->EndModal(wxID_OK);
    });
    SetFileFaultHook({});
    EXPECT_EQ(rc, wxID_OK);
    ASSERT_TRUE(fullEnded) << "the calibrated copy did not end";
    std::printf("calibration of %.0f MB: %.2f s, %d ticks, longest gap %.0f ms\n", kRows * 6 / 1e6,
                Seconds(*fullEnded - fullConverting), fullTicks, Seconds(fullGap) * 1000);
    EXPECT_LT(fullGap, std::chrono::milliseconds(500));
    EXPECT_GE(fullTicks, 5);

    ASSERT_TRUE(cancelEnded) << "the cancelled copy did not end";
    ASSERT_TRUE(press.Pressed());
    std::printf("Cancel pressed %.2f s into the conversion, the click %s, the copy ended %.2f s after the press; %d "
                "ticks, longest gap %.0f ms\n",
                Seconds(press.pressedAt - converting.value_or(press.pressedAt)), press.Reached().c_str(),
                Seconds(*cancelEnded - press.pressedAt), cancelTicks, Seconds(cancelGap) * 1000);
    EXPECT_FALSE(press.EndedByTest()) << "the click where Cancel is did not reach it";
    EXPECT_LT(*cancelEnded - press.pressedAt, std::chrono::seconds(1));
    EXPECT_LT(cancelGap, std::chrono::milliseconds(500));
    // One message.
    ASSERT_GE(seenAfter.size(), seenBefore.size());
    std::vector<std::string> told(seenAfter.begin() + static_cast<std::ptrdiff_t>(seenBefore.size()), seenAfter.end());
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_NE(told[0].find("The calibration of " + TargetPath("test0001.hdr") + " was cancelled"), std::string::npos)
        << told[0];
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_NE(std::find(log.begin(), log.end(), "File Transfer was cancelled."), log.end())
        << ::testing::PrintToString(log);
    // The copy as it was copied: its header and its data byte for byte, nothing beside them.
    EXPECT_EQ(TargetFiles(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    EXPECT_FALSE(headerWhenConverting.empty());
    EXPECT_EQ(ReadAll(TargetPath("test0001.hdr")), headerWhenConverting);
    EXPECT_EQ(headerWhenConverting, CardHeaderOnPc("DATA\\TEST0001.hdr", "test0001.dat"));
    EXPECT_TRUE(IsCounterFile(TargetPath("test0001.dat"), kRows * 6));
    EXPECT_FALSE(CRecorderCommand::IsRunning());
    dlg->Destroy();
    guitest::ProcessEvents();
}
