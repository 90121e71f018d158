// The File Transfer dialog under Xvfb against a simulated recorder: the tree and lists it
// shows, Copy through the real progress window, a click that arrives during a copy, Esc
// writing the profile, and a screenshot kept as an artifact.
#include "datafiles/CCopyCalibrator.h"
#include "datafiles/ui/CFileTransferDlg.h"
#include "model/CDevice.h"
#include "model/RecorderCommand.h"
#include "model/ui/CProgressDlg.h"
#include "model/ui/CWxUiServices.h"
#include "sim/SimCardStore.h"
#include "sim/SimRecorder.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/fileconf.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace transferdlg;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

// Handles pending events for at least ms milliseconds, with 5 ms of sleep between rounds so that
// the wait does not use up the processor. The steady clock keeps the length right when the system
// time is changed. With 0 no event is handled.
void PumpFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        guitest::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits up to about 3 seconds (300 rounds of 10 ms) for the window to be on screen, has it painted
// and copies its client area to a PNG in the artifact folder. It returns false for an empty client
// area or when the file cannot be saved.
bool Screenshot(wxWindow* w, const std::string& name)
{
    for (int i = 0; i < 300 && !w->IsShownOnScreen(); ++i) PumpFor(10);
    w->Refresh();
    w->Update();
    PumpFor(300);
    const wxSize size = w->GetClientSize();
    if (size.x <= 0 || size.y <= 0) return false;
    wxBitmap bmp(size);
    {
        // The block ends the memory DC before the bitmap is saved, because a bitmap should not be
        // selected into a DC while it is used elsewhere.
        wxMemoryDC mem(bmp);
        wxClientDC client(w);
        mem.Blit(0, 0, size.x, size.y, &client, 0, 0);
    }
    const fs::path dir = fs::path(QV_ARTIFACT_DIR);
    // With an error code the call does not throw. If the folder cannot be made, saving fails and
    // the caller sees false.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return bmp.SaveFile(wxString::FromUTF8((dir / name).string()), wxBITMAP_TYPE_PNG);
}

std::vector<std::string> ListNames(wxListCtrl* list)
{
    std::vector<std::string> out;
    for (long i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItemText(i).utf8_string());
    return out;
}

// Hands the button's event straight to the dialog and returns when the handler is through, so the
// caller can check the result on its next line. It does not look at whether the button is enabled:
// a test can send a click that a user could not make.
void Click(wxWindow* dlg, int id)
{
    wxCommandEvent ev(wxEVT_BUTTON, id);
    ev.SetEventObject(dlg->FindWindow(id));
    dlg->GetEventHandler()->ProcessEvent(ev);
}

// Each test gets a folder, a profile and a progress window factory of its own. The recorder is not
// started here, because tests pass different addresses to Start() and set up the card after it.
class FileTransferDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qvtransferuiXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        fs::create_directories(m_Dir + "/target");
        // The profile lives in a local file in the test's folder, so the settings of whoever runs
        // the tests are neither read nor changed.
        m_Config = std::make_unique<wxFileConfig>("QV580CTL", wxString(), wxString::FromUTF8(m_Dir + "/profile"),
                                                  wxString(), wxCONFIG_USE_LOCAL_FILE);
        // Set() returns the config that was active before, which TearDown() puts back. The active
        // config is a bare pointer, and m_Config stays its owner.
        m_Previous = wxConfigBase::Set(m_Config.get());
        // The dialog reads its target folder from the profile, so this has to be written before a
        // dialog is made.
        m_Config->Write("/CFileTransferDlg_Section/Tgt_Folder", wxString::FromUTF8(m_Dir + "/target"));
        m_Timeout = CDevice::GetOpenTimeout();
        CDevice::SetOpenTimeout(5);
        guitest::WxUi().SetProgressFactory([](const std::string& caption, void* owner) -> std::unique_ptr<IProgress> {
            auto dlg = std::make_unique<CProgressDlg>(caption);
            // If the window cannot be made, the copy still gets a progress object to report to,
            // one without a window.
            if (!dlg->Create(static_cast<wxWindow*>(owner))) return std::make_unique<CNullProgress>();
            return dlg;
        });
    }
    // The order counts. The device goes before the recorder it is connected to, and the previous
    // config is made active before m_Config is destroyed, or the global pointer would refer to a
    // deleted object.
    void TearDown() override
    {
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
    // The recorder has to be running before the device opens its connection. Tests that use Card()
    // or PutRec() call this first.
    void Start(const std::string& address)
    {
        m_Rec = std::make_unique<qvsim::SimRecorder>(address);
        m_Rec->start();
        m_Device = std::make_unique<CDevice>(address);
        // A named object, so it lives to the end of the function and covers the Open() below; an
        // unnamed one would be gone before it.
        const CRecorderCommand command("Opening");
        ASSERT_TRUE(m_Device->Open());
    }
    // Valid only between Start() and TearDown(), as it dereferences m_Rec.
    qvsim::SimCardStore& Card() { return qvsim::SimCardStoreOf(*m_Rec); }
    void PutRec(const std::string& folder, const std::string& base, std::vector<std::string> memos = {})
    {
        qvsim::SimCardRecordingSpec spec;
        spec.folder = folder;
        spec.base = base;
        for (const auto& m : memos) spec.voiceMemos.push_back({m, "RIFF" + m});
        ASSERT_TRUE(Card().addRecording(spec));
    }
    // The order in which a directory is read is not defined, so the names are sorted before tests
    // compare them. The sort is by bytes, which puts capitals before small letters.
    std::vector<std::string> TargetFiles() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(m_Dir + "/target")) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts the commands that begin with "REQ ". rfind with position 0 looks at the start alone,
    // so the text further inside a command does not count.
    int Requests() const
    {
        int n = 0;
        for (const auto& c : m_Rec->commands()) n += c.rfind("REQ ", 0) == 0;
        return n;
    }

    std::string m_Dir;
    std::unique_ptr<wxFileConfig> m_Config;
    wxConfigBase* m_Previous = nullptr;
    std::unique_ptr<qvsim::SimRecorder> m_Rec;
    std::unique_ptr<CDevice> m_Device;
    uint32_t m_Timeout = 60;
};

// Goes through one whole session: choosing a folder, sorting, copying, Esc. What the dialog shows
// is collected while it runs and mostly compared after it has closed, when the files and the
// profile can be checked too.
TEST_F(FileTransferDialog, ShowsTheCardCopiesAndWritesTheProfileOnEsc)
{
    Start("127.0.16.40");
    PutRec("DATA", "TEST0001", {"TEST0001_1.wav"});
    PutRec("DATA", "TEST0003");
    PutRec("DATA\\SUB", "TEST0002");
    {
        // Made with new because Destroy() deletes it later, through the event loop.
        auto* dlg = new CFileTransferDlg(*m_Device, nullptr);
        std::vector<std::string> treeTexts, sourceNames, targetNames;
        bool copyEnabledBefore = true, copyEnabledAfter = false, shot = false;
        const int rc = guitest::RunShown(*dlg, "File Transfer", [&] {
            wxTreeCtrl* tree = dlg->GetTree();
            wxTreeItemIdValue cookie;
            const wxTreeItemId root = tree->GetRootItem();
            treeTexts.push_back(tree->GetItemText(root).utf8_string());
            // This walks the direct children of the root and goes no deeper, so SUB, which hangs
            // under DATA, is not expected in the texts.
            for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk(); c = tree->GetNextChild(root, cookie))
                treeTexts.push_back(tree->GetItemText(c).utf8_string());
            EXPECT_TRUE(dlg->SelectCardFolder("DATA\\"));
            guitest::ProcessEvents();
            EXPECT_EQ(static_cast<wxStaticText*>(dlg->FindWindow(IDC_CARD_FOLDER))->GetLabel(), "DATA\\");
            sourceNames = ListNames(dlg->GetSourceList());
            // The buttons take their state from update events, which normally come when the
            // program is idle. They are sent here so that the state read next belongs to the
            // present selection.
            dlg->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            copyEnabledBefore = dlg->FindWindow(IDC_COPY)->IsEnabled();
            dlg->SelectSourceItems({"TEST0001.dat"});
            dlg->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            copyEnabledAfter = dlg->FindWindow(IDC_COPY)->IsEnabled();
            // Size, ascending: a header click.
            wxListEvent col(wxEVT_LIST_COL_CLICK, IDC_SOURCE_LIST);
            col.SetEventObject(dlg->GetSourceList());
            // Column 2 is the size. Its flag goes from 0 to 1 with this first click, and both
            // numbers are found in the profile at the end.
            col.m_col = 2;
            dlg->GetSourceList()->GetEventHandler()->ProcessEvent(col);
            // Sorting moves the rows, and the selection has to move with its file, or Copy would
            // take another one.
            EXPECT_EQ(dlg->SelectedSourceItems().size(), 1u);
            Click(dlg, IDC_COPY);
            // The click came back after the copy was done, so the list holds the header, the data
            // file and the voice memo by now.
            targetNames = ListNames(dlg->GetTargetList());
            shot = Screenshot(dlg, "file-transfer.png");
            wxKeyEvent esc(wxEVT_CHAR_HOOK);
            esc.m_keyCode = WXK_ESCAPE;
            esc.SetEventObject(dlg);
            dlg->GetEventHandler()->ProcessEvent(esc);
        });
        EXPECT_EQ(rc, wxID_CANCEL);
        EXPECT_EQ(treeTexts, (std::vector<std::string>{"Memory Card", "DATA"}));
        // TEST0001 and TEST0003, one row each for the data file. TEST0002 lies in the subfolder
        // and does not belong to DATA itself.
        EXPECT_EQ(sourceNames.size(), 2u);
        EXPECT_FALSE(copyEnabledBefore);
        EXPECT_TRUE(copyEnabledAfter);
        EXPECT_EQ(targetNames.size(), 3u);
        EXPECT_TRUE(shot);
        // The dialog has closed but still exists, and the profile is not written yet. That happens
        // when it is destroyed.
        EXPECT_FALSE(m_Config->Exists("/CFileTransferDlg_Section/SRC_Last_ASC"));
        dlg->Destroy();
        // Destroy() only marks the dialog for deletion; handling events here lets the deletion
        // run, and with it the writing of the profile.
        guitest::ProcessEvents();
    }
    // The recording's two files get lower-case names while the voice memo keeps the name it has on
    // the card.
    EXPECT_EQ(TargetFiles(), (std::vector<std::string>{"TEST0001_1.wav", "test0001.dat", "test0001.hdr"}));
    // Written when the dialog went, though it was closed with Esc.
    wxString folder;
    EXPECT_TRUE(m_Config->Read("/CFileTransferDlg_Section/Tgt_Folder", &folder));
    EXPECT_EQ(folder.utf8_string(), m_Dir + "/target");
    EXPECT_EQ(m_Config->ReadLong("/CFileTransferDlg_Section/SRC_Last_Column", -1), 2);
    EXPECT_EQ(m_Config->ReadLong("/CFileTransferDlg_Section/SRC_Last_ASC", -1), 1);
    EXPECT_EQ(m_Config->ReadLong("/CFileTransferDlg_Section/TGT_Last_Column", -1), 1);
    EXPECT_EQ(m_Config->ReadLong("/CFileTransferDlg_Section/CalChk", -1), 0);
    EXPECT_TRUE(m_Config->Exists("/CFileTransferDlg_Section/CalFile"));
}

// The copy keeps handling events for its progress window, so a click can arrive in the middle of
// it. The dialog has to be disabled for that time and its handlers have to ignore clicks that
// reach them anyway.
TEST_F(FileTransferDialog, CopyPressedDuringASlowCopyDoesNothing)
{
    Start("127.0.16.41");
    PutRec("DATA", "A");
    PutRec("DATA", "B");
    // The copy takes its time: every download's closing reply comes late.
    m_Rec->faults().add(SimFault::On(SimFaultKind::DelayReply, "REQ ").Permanent().After(std::chrono::milliseconds(150)));
    auto* dlg = new CFileTransferDlg(*m_Device, nullptr);
    bool enabledDuring = true;
    int clicksDuring = 0;
    const int rc = guitest::RunShown(*dlg, "File Transfer", [&] {
        dlg->SelectCardFolder("DATA\\");
        guitest::ProcessEvents();
        dlg->SelectSourceItems({"A.dat", "B.dat"});
        // A second Copy, and a Format, arrive while the first copy runs.
        wxTheApp->CallAfter([&] {
            // Queued before the copy starts and run from the event handling within it, so this
            // reads the state during the copy. It is stored and checked after the dialog has
            // ended.
            enabledDuring = dlg->IsEnabled() && dlg->FindWindow(IDC_COPY)->IsEnabled();
            ++clicksDuring;
            Click(dlg, IDC_COPY);
            Click(dlg, IDC_FORMAT);
        });
        // Returns when the whole copy is through, so the call above had to be queued first to fall
        // into it.
        Click(dlg, IDC_COPY);
        dlg->EndModal(wxID_OK);
    });
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(clicksDuring, 1);
    EXPECT_FALSE(enabledDuring);
    // A recording takes two requests, one for each of its files. A second copy would have raised
    // the count.
    EXPECT_EQ(Requests(), 4);  // two recordings, each once
    EXPECT_EQ(TargetFiles(), (std::vector<std::string>{"a.dat", "a.hdr", "b.dat", "b.hdr"}));
    // Two recordings with two files each are still on the card; a format that went through would
    // have removed them.
    EXPECT_EQ(Card().paths().size(), 4u);  // no format
    EXPECT_TRUE(dlg->IsEnabled());
    dlg->Destroy();
    guitest::ProcessEvents();
}

TEST_F(FileTransferDialog, NoCardEndsTheDialogBeforeItShows)
{
    Start("127.0.16.42");
    Card().updateOptions([](qvsim::SimCardOptions& o) { o.present = 0; });
    // The answer is registered before ShowModal(), which does not return while the message is
    // waiting for one.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "The memory card does not exist !");
    CFileTransferDlg dlg(*m_Device, nullptr);
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    // No expected dialog is left over, so the message did appear and was answered.
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
}

TEST_F(FileTransferDialog, ChoosingTheTargetFolderRefillsItsList)
{
    Start("127.0.16.43");
    PutRec("DATA", "TEST0001");
    const std::string other = m_Dir + "/other";
    fs::create_directories(other);
    // This name passes the folder filter and notes.txt does not, so the refilled list has a single
    // row.
    std::ofstream(other + "/x.HDR") << "h";
    std::ofstream(other + "/notes.txt") << "n";
    CFileTransferDlg dlg(*m_Device, nullptr);
    std::vector<std::string> before, after;
    wxString label;
    bool calEnabled = true, calBrowseEnabled = true;
    // This handler runs inside the File Transfer dialog, and what it returns becomes the result of
    // ShowModal(). The folder dialog is expected from within it, because it opens while the first
    // one is still shown.
    guitest::ExpectDialog(
        [&](wxDialog*) {
            before = ListNames(dlg.GetTargetList());
            guitest::ExpectDialog(
                [&](wxDialog* d) {
                    guitest::AnswerPath(d, other);
                    return wxID_OK;
                },
                "Folder :");
            Click(&dlg, IDC_TARGET_BROWSE);
            after = ListNames(dlg.GetTargetList());
            label = static_cast<wxStaticText*>(dlg.FindWindow(IDC_TARGET_FOLDER))->GetLabel();
            // No calibrator installed: the switch and its template stay disabled.
            calEnabled = dlg.FindWindow(IDC_CALIBRATION)->IsEnabled();
            calBrowseEnabled = dlg.FindWindow(IDC_CAL_BROWSE)->IsEnabled();
            return wxID_OK;
        },
        "File Transfer");
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_TRUE(before.empty());
    EXPECT_EQ(after, std::vector<std::string>{"x.HDR"});
    // The label shows the folder with a blank in front; the controller, checked below, holds the
    // bare path.
    EXPECT_EQ(label.utf8_string(), " " + other);
    EXPECT_FALSE(calEnabled);
    EXPECT_FALSE(calBrowseEnabled);
    EXPECT_EQ(dlg.Controller().TargetFolder(), other);
}

// With the program's calibrator: the switch is offered, ticking it enables the template's
// "...", the chosen template is shown, and Copy converts and calibrates the recording.
TEST_F(FileTransferDialog, CalibrationSwitchTemplateAndACalibratedCopy)
{
    Start("127.0.16.44");
    qvsim::SimCardRecordingSpec spec;
    spec.folder = "DATA";
    spec.base = "TEST0001";
    spec.types = {0, 2};
    ASSERT_TRUE(Card().addRecording(spec));
    const std::string tmpl = m_Dir + "/bench.cal";
    // Three lines of settings and one of column titles come before the rows, so the row for
    // channel 10 is the fifth line. It names the channel Load, which is looked for in the copied
    // header.
    std::ofstream(tmpl, std::ios::binary) << "TITLE:t\r\nINTERVAL:0\r\nXUNIT:\r\ncolumns\r\n10\tLoad\t100\tkN\t10\tV\r\n";
    // Installed before the dialog is made. Without a calibrator the switch stays disabled, as the
    // previous test shows.
    InstallCopyCalibrator();
    auto* dlg = new CFileTransferDlg(*m_Device, nullptr);
    bool switchEnabled = false, onBefore = true, fileEnabledBefore = true, browseEnabledBefore = true;
    bool browseEnabledAfter = false;
    wxString shown;
    const int rc = guitest::RunShown(*dlg, "File Transfer", [&] {
        auto* box = static_cast<wxCheckBox*>(dlg->FindWindow(IDC_CALIBRATION));
        switchEnabled = box->IsEnabled();
        onBefore = box->GetValue();
        fileEnabledBefore = dlg->FindWindow(IDC_CAL_FILE)->IsEnabled();
        browseEnabledBefore = dlg->FindWindow(IDC_CAL_BROWSE)->IsEnabled();
        // SetValue() changes the box without sending an event, so the tick is sent to the dialog
        // by hand for its handler to run.
        box->SetValue(true);
        wxCommandEvent tick(wxEVT_CHECKBOX, IDC_CALIBRATION);
        tick.SetEventObject(box);
        tick.SetInt(1);
        dlg->GetEventHandler()->ProcessEvent(tick);
        // Both the template's name and its button must follow the switch; before the tick both
        // were disabled.
        browseEnabledAfter = dlg->FindWindow(IDC_CAL_BROWSE)->IsEnabled() && dlg->FindWindow(IDC_CAL_FILE)->IsEnabled();
        guitest::ExpectDialog(
            [&](wxDialog* d) {
                guitest::AnswerPath(d, tmpl);
                return wxID_OK;
            },
            "Import from a Calibration Template File");
        Click(dlg, IDC_CAL_BROWSE);
        shown = static_cast<wxStaticText*>(dlg->FindWindow(IDC_CAL_FILE))->GetLabel();
        EXPECT_TRUE(dlg->SelectCardFolder("DATA\\"));
        guitest::ProcessEvents();
        dlg->SelectSourceItems({"TEST0001.dat"});
        // By now the switch is on and a template is chosen, which this copy needs in order to
        // convert and calibrate.
        Click(dlg, IDC_COPY);
        dlg->EndModal(wxID_OK);
    });
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_TRUE(switchEnabled);
    EXPECT_FALSE(onBefore);
    EXPECT_FALSE(fileEnabledBefore);
    EXPECT_FALSE(browseEnabledBefore);
    EXPECT_TRUE(browseEnabledAfter);
    EXPECT_EQ(shown.utf8_string(), tmpl);
    dlg->Destroy();
    guitest::ProcessEvents();
    EXPECT_EQ(TargetFiles(), (std::vector<std::string>{"test0001.dat", "test0001.hdr"}));
    std::ifstream in(m_Dir + "/target/test0001.hdr", std::ios::binary);
    const std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With both line ends in the search, the text has to be a whole line of the header and not
    // part of another one.
    EXPECT_NE(header.find("\r\nFILE_TYPE LONG\r\n"), std::string::npos);
    EXPECT_NE(header.find(",NAME=Load,"), std::string::npos);
    EXPECT_EQ(m_Config->ReadLong("/CFileTransferDlg_Section/CalChk", -1), 1);
    wxString file;
    EXPECT_TRUE(m_Config->Read("/CFileTransferDlg_Section/CalFile", &file));
    EXPECT_EQ(file.utf8_string(), tmpl);
}

} // namespace

// DEL and Format answered with Cancel change nothing: no card command, the same folder
// selected and expanded, the same files selected. The list columns are as wide as their
// digit counts.
TEST_F(FileTransferDialog, CancelOnDelOrFormatKeepsTheTreeAndTheSelection)
{
    // The folder is two levels deep, so a tree rebuilt after Cancel would show itself by a lost
    // selection or a closed parent.
    Start("127.0.16.46");
    PutRec("DATA", "TEST0001");
    PutRec("DATA\\SUB", "TEST0002");
    PutRec("DATA\\SUB", "TEST0003");
    auto* dlg = new CFileTransferDlg(*m_Device, nullptr);
    std::size_t commandsBefore = 0, commandsAfter = 0;
    std::string folderBefore, folderAfter;
    std::vector<int> selectedBefore, selectedAfter;
    bool expandedAfter = false;
    int dateWidth = 0, zero = 0;
    const int rc = guitest::RunShown(*dlg, "File Transfer", [&] {
        wxListCtrl* source = dlg->GetSourceList();
        zero = source->GetTextExtent("0").x;
        wxListItem col;
        // GetColumn() fills in what the mask asks for, so the width has to be named before the
        // call.
        col.SetMask(wxLIST_MASK_WIDTH);
        source->GetColumn(1, col);
        dateWidth = col.GetWidth();
        EXPECT_TRUE(dlg->SelectCardFolder("DATA\\SUB\\"));
        guitest::ProcessEvents();
        dlg->SelectSourceItems({"TEST0003.dat"});
        wxTreeCtrl* tree = dlg->GetTree();
        folderBefore = tree->GetItemText(tree->GetSelection()).utf8_string();
        selectedBefore = dlg->SelectedSourceItems();
        // Counted after the folder has been opened, so commands sent for that do not blur the
        // comparison. From here to the second count nothing may go to the recorder.
        commandsBefore = m_Rec->commands().size();
        // Each answer is registered just before the click that opens its question, because Click()
        // does not return until the question is closed.
        guitest::ExpectDialog([](wxDialog*) { return wxID_CANCEL; }, "Do you want to delete selected files ?");
        Click(dlg, IDC_DEL);
        guitest::ExpectDialog([](wxDialog*) { return wxID_CANCEL; }, "Do you want to format the card ?");
        Click(dlg, IDC_FORMAT);
        guitest::ProcessEvents();
        commandsAfter = m_Rec->commands().size();
        // The item is asked for again instead of being kept from before, since an old id would not
        // survive a rebuilt tree. IsOk() covers the case that nothing is selected.
        const wxTreeItemId sel = tree->GetSelection();
        folderAfter = sel.IsOk() ? tree->GetItemText(sel).utf8_string() : std::string();
        expandedAfter = sel.IsOk() && tree->IsExpanded(tree->GetItemParent(sel));
        selectedAfter = dlg->SelectedSourceItems();
        dlg->EndModal(wxID_OK);
    });
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(commandsAfter, commandsBefore);
    EXPECT_EQ(folderBefore, "SUB");
    EXPECT_EQ(folderAfter, "SUB");
    EXPECT_TRUE(expandedAfter);
    EXPECT_EQ(selectedBefore.size(), 1u);
    EXPECT_EQ(selectedAfter, selectedBefore);
    // Three recordings with two files each.
    EXPECT_EQ(Card().paths().size(), 6u);
    // At least its 15 "0" widths; wider for the texts it shows.
    EXPECT_GE(dateWidth, 15 * zero);
    dlg->Destroy();
    guitest::ProcessEvents();
}
