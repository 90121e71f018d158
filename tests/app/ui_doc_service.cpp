// The document's service commands in the running program against simulated recorders:
// File Transfer and Card Info from the Comm menu, the CAN Init and XCP Set commands with
// their real dialogs, a changed CAN database closing the document and scanning again, and
// the clock dialog on a recorder of run.sh.
#include "AppShellFixture.h"

#include "app/logic/DocDialogs.h"
#include "datafiles/ui/CFileTransferDlg.h"
#include "editor/CRtcDlg.h"
#include "editor/CMZ640SetFrame.h"
#include "editor/CMZ640SetView.h"
#include "model/ui/CPaneLookBar.h"
#include "model/ui/CWxUiServices.h"
#include "sim/SimCardSets.h"
#include "sim/SimCardStore.h"
#include "tests/support/sim/RunRecorders.h"
#include "tests/support/TestPaths.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/imagpng.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvres;

namespace {

// Runs each test with its own program folder and with the test's profile as the global wxConfig,
// so that dialogs and test code work on the same settings.
class DocServiceUi : public AppShellTest {
protected:
    void SetUp() override
    {
        // The folder comes first, since the application is started with it in place.
        m_programFolder.emplace("docsvcui");
        m_folder = m_programFolder->Path();
        // wxConfigBase::Set hands back the object it replaces without deleting it, so TearDown can
        // put it back.
        m_previousConfig = wxConfigBase::Set(nullptr);
        AppShellTest::SetUp();
        wxConfigBase::Set(m_config.get());
    }
    void TearDown() override
    {
        // The application closes first; only then do the former profile and program folder come
        // back.
        AppShellTest::TearDown();
        wxConfigBase::Set(m_previousConfig);
        m_programFolder.reset();
    }
    // Starts one simulated recorder and scans until its document is open. Returns null unless
    // exactly one document results, so callers assert the pointer before using it. It works on
    // m_sims[0] and is meant to be called once per test.
    CMZ640SetDoc* Connect(const std::string& address, const std::string& preset)
    {
        StartRecorders({address});
        // The cards are set before the scan, because connecting reads them from the recorder.
        m_sims[0]->setCardSet(*qvsim::SimCardSetPreset(preset));
        ScriptFinder({Reply({address})});
        guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to " + address);
        m_app->ScanDevices();
        return Documents().size() == 1 ? Documents()[0] : nullptr;
    }
    // Optional, so that the folder can be created in SetUp and released at a chosen point in
    // TearDown.
    std::optional<CTestProgramFolder> m_programFolder;
    fs::path m_folder;
    wxConfigBase* m_previousConfig = nullptr;
};

} // namespace

TEST_F(DocServiceUi, FileTransferOpensOnTheCurrentRecordersCard)
{
    CMZ640SetDoc* doc = Connect("127.0.18.1", "default");
    ASSERT_TRUE(doc);
    qvsim::SimCardRecordingSpec spec;
    // Card paths use backslashes; the dialog's folder is selected below with a closing one.
    spec.folder = "DATA\\SUB";
    spec.voiceMemos = {{"TEST0001_1.wav", "RIFF"}};
    ASSERT_TRUE(qvsim::SimCardStoreOf(*m_sims[0]).addRecording(spec));
    // The dialog takes its target folder from the profile, so the entry must be there before the
    // dialog opens.
    m_config->Write("/CFileTransferDlg_Section/Tgt_Folder", wxString::FromUTF8((m_folder / "rec").string()));
    // The card status read at connection holds nothing yet: Card Info reads it again.
    EXPECT_TRUE(m_app->GetMainFrame()->IsCommandEnabled(ID_COMM_CARD_INFO));
    MenuCommand(ID_COMM_CARD_INFO);
    ASSERT_TRUE(m_app->GetMainFrame()->IsCommandEnabled(ID_COMM_FILE_TRANSFER));
    std::vector<std::string> tree;
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            auto* dlg = dynamic_cast<CFileTransferDlg*>(d);
            // Any other dialog is cancelled, and the file checks below then fail instead of the
            // cast result being used.
            if (!dlg) return wxID_CANCEL;
            EXPECT_EQ(dlg->GetParent(), doc->DialogParent());   // the main window holding the tab
            EXPECT_TRUE(dlg->SelectCardFolder("DATA\\SUB\\"));
            guitest::ProcessEvents();
            dlg->SelectSourceItems({"TEST0001.dat"});
            // Stands for a click on the copy button; the files are copied while the handler still
            // runs.
            wxCommandEvent copy(wxEVT_BUTTON, transferdlg::IDC_COPY);
            dlg->GetEventHandler()->ProcessEvent(copy);
            return wxID_OK;
        },
        "File Transfer");
    MenuCommand(ID_COMM_FILE_TRANSFER);
    // Only TEST0001.dat was selected, yet the header and the voice memo come along. Header and
    // data arrive in lower case while the memo keeps its name, which matters on a case-sensitive
    // file system.
    EXPECT_TRUE(fs::exists(m_folder / "rec" / "test0001.hdr"));
    EXPECT_TRUE(fs::exists(m_folder / "rec" / "test0001.dat"));
    EXPECT_TRUE(fs::exists(m_folder / "rec" / "TEST0001_1.wav"));
    // The dialog's profile section went back to the profile.
    EXPECT_EQ(m_config->ReadLong("/CFileTransferDlg_Section/SRC_Last_Column", -1), 1);
}

TEST_F(DocServiceUi, CanInitOpensItsDialogWithTheRecorder)
{
    CMZ640SetDoc* doc = Connect("127.0.18.2", "can");
    ASSERT_TRUE(doc);
    for (int id : {ID_OPTION_CANP_SETTING, ID_OPTION_CANQ_SETTING, ID_OPTION_CANFD_SETTING, ID_OPTION_XCP_SET})
        EXPECT_TRUE(m_app->GetMainFrame()->IsCommandEnabled(id)) << id;
    // Closed without a change: the document stays.
    guitest::ExpectDialog([](wxDialog*) { return wxID_CANCEL; });
    MenuCommand(ID_OPTION_CANP_SETTING);
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    // XCP Set: every CAN-P slot, then the message.
    m_sims[0]->clearLog();
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "XCP Setting OK!");
    MenuCommand(ID_OPTION_XCP_SET);
    // The log was emptied before the command, so one entry containing XSN is enough to show that
    // it reached the recorder.
    bool sent = false;
    for (const auto& c : m_sims[0]->commands()) sent = sent || c.find("XSN") != std::string::npos;
    EXPECT_TRUE(sent);
}

TEST_F(DocServiceUi, ChangedCanDatabaseClosesTheDocumentAndScansAgain)
{
    CMZ640SetDoc* doc = Connect("127.0.18.3", "can");
    ASSERT_TRUE(doc);
    // A dialog stand-in that changed a database.
    const SDocDialogs saved = DocDialogs();
    // DocDialogs() gives access to shared state, so this replacement stays in force until the
    // saved set is assigned back at the end. Returning true reports a changed database.
    DocDialogs().canSetting = [](CDevice&, ECanSetting, void*) { return true; };
    int scans = 0;
    ScriptFinder({});
    // Replaces the finder set by ScriptFinder with one that counts its calls and finds nothing.
    m_app->m_finder = [&](std::string&) {
        ++scans;
        m_nowMs += 20000;   // the scan gives up at once
        return false;
    };
    // Both messages are queued in the order they appear: the request to scan again, then the
    // result of the scan without a recorder.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Please Scan again.");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "No QV580 connection!");
    MenuCommand(ID_OPTION_CANQ_SETTING);
    // Events are pumped until both messages have been answered, for at most 5000 ms, as the new
    // scan may still be going on when MenuCommand returns.
    EXPECT_TRUE(PumpUntil([&] { return guitest::PendingDialogs() == 0; }, 5000));
    EXPECT_TRUE(Documents().empty());
    EXPECT_GE(scans, 1);
    DocDialogs() = saved;
}

namespace {

// What the bar's paint handler draws for a field, on the bar's background.
wxImage PaintedField(CPaneLookBar* bar, int field)
{
    const wxSize size = bar->GetClientSize();
    wxBitmap bmp(size);
    {
        // The inner block ends the memory DC and so releases the bitmap before it is converted to
        // an image.
        wxMemoryDC mem(bmp);
        mem.SetBackground(wxBrush(bar->GetBackgroundColour()));
        mem.Clear();
        bar->PaintField(mem, field);
    }
    return bmp.ConvertToImage();
}

// Compares each colour channel on its own. With 0xA8 (168) and a tolerance of 6, values from 162
// to 174 pass.
bool Near(const wxImage& img, int x, int y, const wxColour& c, int tolerance = 24)
{
    return std::abs(img.GetRed(x, y) - c.Red()) <= tolerance && std::abs(img.GetGreen(x, y) - c.Green()) <= tolerance &&
           std::abs(img.GetBlue(x, y) - c.Blue()) <= tolerance;
}

// Weighted brightness from 0 to 255; the weights add up to 100. The grey 0xA8 gives 168, well
// above the limit of 110 used for ink, so the bitmap's grey does not count as text.
int Luma(const wxImage& img, int x, int y)
{
    return (img.GetRed(x, y) * 30 + img.GetGreen(x, y) * 59 + img.GetBlue(x, y) * 11) / 100;
}

} // namespace

TEST_F(DocServiceUi, ConditionFrameStatePaneShowsBitmapAndText)
{
    CMZ640SetDoc* doc = Connect("127.0.18.4", "default");
    ASSERT_TRUE(doc);
    auto* view = dynamic_cast<CMZ640SetView*>(doc->FindView(CLASSINFO(CMZ640SetView)));
    ASSERT_TRUE(view);
    auto* bar = dynamic_cast<CPaneLookBar*>(view->GetSetFrame()->GetFrameStatusBar());
    ASSERT_TRUE(bar);
    // The state is set by hand and the panes refreshed. BAL comes first, so the later IDLE is a
    // real change of the pane.
    doc->m_nRecorderState = 10;
    doc->RefreshStatusPanes();
    EXPECT_EQ(bar->GetFieldLookText(3), "BAL");
    doc->m_nRecorderState = 0;
    doc->RefreshStatusPanes();
    EXPECT_EQ(bar->GetFieldLookText(3), "IDLE");
    // The field positions and the client size are read only once the bar is on screen.
    ASSERT_TRUE(PumpUntil([bar] { return bar->IsShownOnScreen(); }, 3000));
    wxRect box;
    int textX = 0;
    ASSERT_TRUE(bar->GetLookPlaces(3, box, textX));
    // 20 pixels are the 16 of the bitmap plus a gap of 4.
    EXPECT_EQ(textX, box.x + 20);
    const wxImage img = PaintedField(bar, 3);
    ASSERT_TRUE(img.IsOk());
    {
        std::error_code ec;
        fs::create_directories(QV_ARTIFACT_DIR, ec);
        // The handler is registered only if none is there yet; wxImage takes ownership of it.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(img.SaveFile(wxString::FromUTF8((fs::path(QV_ARTIFACT_DIR) / "condition-state-pane.png").string()),
                                 wxBITMAP_TYPE_PNG));
    }
    // The IDLE bitmap (a grey square) in the left 16 pixels.
    int grey = 0;
    for (int x = box.x; x < box.x + 16; ++x)
        for (int y = box.y; y < box.GetBottom(); ++y)
            grey += Near(img, x, y, wxColour(0xA8, 0xA8, 0xA8), 6) ? 1 : 0;
    EXPECT_GE(grey, 40);
    // Nothing between the box and the text; the text from x + 20.
    const wxColour bg(img.GetRed(box.x + 17, box.y + box.height / 2), img.GetGreen(box.x + 17, box.y + box.height / 2),
                      img.GetBlue(box.x + 17, box.y + box.height / 2));
    // Checks the four gap columns, x + 16 to x + 19, against a pixel taken from the gap itself.
    // The two outer rows at top and bottom are left out.
    for (int x = box.x + 16; x < box.x + 20; ++x)
        for (int y = box.y + 2; y < box.GetBottom() - 2; ++y) EXPECT_TRUE(Near(img, x, y, bg, 8)) << x << "," << y;
    int ink = 0, firstInk = -1;
    // The search starts in the gap, not at the text, so that a dark pixel too far left would show
    // up in firstInk.
    for (int x = box.x + 16; x < box.x + 60 && x < img.GetWidth(); ++x)
        for (int y = box.y + 2; y < box.GetBottom() - 2; ++y)
            if (Luma(img, x, y) < 110) {
                ++ink;
                if (firstInk < 0 || x < firstInk) firstInk = x;
            }
    EXPECT_GT(ink, 10);
    EXPECT_GE(firstInk, box.x + 20);
    // Offline: the text alone, no bitmap.
    doc->m_nCurUnit = 3;
    doc->RefreshStatusPanes();
    EXPECT_FALSE(bar->HasFieldLook(3));
    EXPECT_EQ(bar->GetStatusText(3), " Offline");
    // Back to the real unit before the tear-down closes the document.
    doc->m_nCurUnit = 0;
}

// Comm > RTC ... on the first recorder of run.sh: the recorder's clock next to the PC's,
// both ticking, until CLOSE.
TEST_F(DocServiceUi, RtcOnARunShRecorderShowsBothClocksTicking)
{
    std::string err;
    auto recorder = qvtest::MakeRunRecorder(QV_RUN_CONFIG, 0, "127.0.18.6", err, false);
    ASSERT_TRUE(recorder) << err;
    // m_sims takes over the recorder here, so it is started through m_sims.back(); the local
    // pointer is empty from now on.
    m_sims.push_back(std::move(recorder));
    m_sims.back()->start();
    ScriptFinder({Reply({"127.0.18.6"})});
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to 127.0.18.6");
    m_app->ScanDevices();
    ASSERT_EQ(Documents().size(), 1u);
    ASSERT_TRUE(m_app->GetMainFrame()->IsCommandEnabled(ID_COMM_RTC));
    std::vector<wxString> recorderTimes, pcTimes;
    bool drove = false;
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            auto* dlg = dynamic_cast<CRtcDlg*>(d);
            if (!dlg) return int(wxID_CANCEL);
            drove = true;
            // Shown for real: the ticks come from its own timer.
            d->CallAfter([&, dlg] {
                EXPECT_TRUE(PumpUntil([&] { return dlg->GetTicks() >= 3; }, 6000));
                recorderTimes.push_back(dlg->GetField(CRtcDlg::IDC_REC_TIME)->GetLabel());
                pcTimes.push_back(dlg->GetField(CRtcDlg::IDC_PC_TIME)->GetLabel());
                const int ticks = dlg->GetTicks();
                // Two more ticks after the first reading, so that both clocks must show another
                // time.
                EXPECT_TRUE(PumpUntil([&] { return dlg->GetTicks() >= ticks + 2; }, 4000));
                recorderTimes.push_back(dlg->GetField(CRtcDlg::IDC_REC_TIME)->GetLabel());
                pcTimes.push_back(dlg->GetField(CRtcDlg::IDC_PC_TIME)->GetLabel());
                EXPECT_FALSE(dlg->GetField(CRtcDlg::IDC_REC_DATE)->GetLabel().empty());
                EXPECT_NE(dlg->GetField(CRtcDlg::IDC_REC_DATE)->GetLabel(), "-");
                dlg->EndModal(wxID_OK);
            });
            // Leaves the dialog open, unlike the other handlers; the queued step closes it with
            // EndModal.
            return int(wxID_NONE);
        },
        "RTC");
    MenuCommand(ID_COMM_RTC);
    // Stops here if the RTC dialog never came up, since the vectors indexed below would be empty.
    ASSERT_TRUE(drove);
    ASSERT_EQ(recorderTimes.size(), 2u);
    EXPECT_NE(recorderTimes[0], recorderTimes[1]);
    EXPECT_NE(pcTimes[0], pcTimes[1]);
    // Eight characters, the length of a time such as 12:34:56.
    EXPECT_EQ(recorderTimes[1].size(), 8u);
}
