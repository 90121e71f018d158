// Window side of the helpers and the wx UI services, under Xvfb.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>

#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/UiHelpers.h"
#include "res/resource.h"
#include "tests/support/gui/GuiTest.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder owned by one test: the destructor removes it with everything in it, so a test
// need not delete the files it writes there.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name over the X's in place, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qvuihelpersXXXXXX";
        m_Path = mkdtemp(tmpl) ? tmpl : "/tmp";
    }
    ~TempDir() {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(m_Path, ec);
    }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Answers a file dialog with a chosen path.
guitest::DialogHandler ChooseFile(std::string path, wxString* wildcard = nullptr, wxString* dir = nullptr,
                                  wxString* name = nullptr) {
    // Captured by value because the handler runs after this function has returned. The three out
    // pointers are copied as pointers, so the caller's strings must still exist when the dialog
    // comes up.
    return [=](wxDialog* d) {
        auto* fd = dynamic_cast<wxFileDialog*>(d);
        // EXPECT_NE does not leave the lambda, so the test for null below is still needed before
        // fd is used.
        EXPECT_NE(fd, nullptr);
        if (!fd)
            return int(wxID_CANCEL);
        // Read before the answer is put in, so that these are the presets the code under test gave
        // the dialog.
        if (wildcard) *wildcard = fd->GetWildcard();
        if (dir) *dir = fd->GetDirectory();
        if (name) *name = fd->GetFilename();
        guitest::AnswerPath(fd, path);
        return int(wxID_OK);
    };
}

class CShowLogFrame : public wxFrame {
public:
    CShowLogFrame() : wxFrame(nullptr, wxID_ANY, "main") {}
    // Logs the request before passing it on, so the order of hiding and showing can be checked
    // afterwards. wxWindow::Hide() comes through here too, as Show(false).
    bool Show(bool show = true) override {
        m_Log.push_back(show);
        return wxFrame::Show(show);
    }
    std::vector<bool> m_Log;
};

} // namespace

TEST(WxUiServices, MessageBoxesMapTheirAnswers) {
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_YES); }, "Overwrite ?");
    EXPECT_EQ(Ui().MessageBox("Overwrite ?", MsgIcon::Question, MsgButtons::YesNo), MsgResult::Yes);
    // The handler answers with a plain wx id, and the mapping depends on the button set: OK stands
    // for Retry here, and No stands for Retry with AbortRetryIgnore below.
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_OK); }, "No QV580 connection!");
    EXPECT_EQ(Ui().MessageBox("No QV580 connection!", MsgIcon::Exclamation, MsgButtons::RetryCancel),
              MsgResult::Retry);
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_CANCEL); });
    EXPECT_EQ(Ui().MessageBox("x", MsgIcon::Error, MsgButtons::OkCancel), MsgResult::Cancel);
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_NO); });
    EXPECT_EQ(Ui().MessageBox("x", MsgIcon::None, MsgButtons::AbortRetryIgnore), MsgResult::Retry);
    // Nothing left pending means that each of the four handlers was used up by its own message
    // box.
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
}

TEST(WxUiServices, UnexpectedDialogFailsAndIsCancelled) {
    // Starts as the opposite of the expected answer, so the check below also proves that the call
    // returned and assigned it.
    MsgResult r = MsgResult::Yes;
    EXPECT_NONFATAL_FAILURE(r = Ui().MessageBox("Surprise", MsgIcon::Question, MsgButtons::YesNo),
                            "unexpected modal dialog");
    EXPECT_EQ(r, MsgResult::No);
}

TEST(WxUiServices, NarrowTextsConvertAtTheBoundary) {
    // The narrow code page outlasts this test, so it is put back at the end.
    CodePage old = GetNarrowCodePage();
    SetNarrowCodePage(CodePage::Cp932);
    guitest::ExpectDialog([](wxDialog* d) {
        auto* m = dynamic_cast<wxMessageDialogBase*>(d);
        // The second byte of the CP932 character, 0x7C, has the value of an ASCII '|'. The real
        // '|' after it shows that the pair is converted as one character and the bar is kept
        // apart.
        EXPECT_TRUE(m && m->GetMessage() == wxString::FromUTF8("\xE3\x83\x9D|"));
        return int(wxID_OK);
    });
    Ui().MessageBox("\x83\x7C|");
    EXPECT_EQ(FromWx(ToWx("\x83\x7C")), "\x83\x7C");
    SetNarrowCodePage(old);
}

// A message raised while a dialog runs belongs to that dialog, not to the main window.
TEST(WxUiServices, MessageFromADialogIsModalToThatDialog) {
    auto* main = new wxFrame(nullptr, wxID_ANY, "main");
    main->Show();
    wxTheApp->SetTopWindow(main);
    auto* outer = new wxDialog(main, wxID_ANY, "Outer settings");
    wxWindow* parentSeen = nullptr;
    guitest::ExpectDialog(
        [](wxDialog* d) {
            // Queued before the dialog is shown, so it runs inside the dialog's own modal loop.
            // The message box is therefore raised while the outer dialog is running, and EndModal
            // then lets ShowModal below return.
            d->CallAfter([d] {
                Ui().MessageBox("Raised by the dialog", MsgIcon::Exclamation);
                d->EndModal(wxID_OK);
            });
            return int(wxID_NONE); // shown for real
        },
        "Outer settings");
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            parentSeen = d->GetParent();
            return int(wxID_OK);
        },
        "Raised by the dialog");
    EXPECT_EQ(outer->ShowModal(), wxID_OK);
    EXPECT_EQ(parentSeen, outer);

    // With no dialog running, the main window.
    guitest::ExpectDialog([&](wxDialog* d) {
        parentSeen = d->GetParent();
        return int(wxID_OK);
    });
    Ui().MessageBox("Raised by the main window");
    EXPECT_EQ(parentSeen, main);
    // Destroy may only queue a top-level window for deletion; processing events afterwards lets
    // that happen within this test.
    outer->Destroy();
    main->Destroy();
    guitest::ProcessEvents();
}

// Paths go through the file-name conversion, texts through the narrow code page.
TEST(WxUiServices, PathsKeepTheirBytesAcrossTheBoundary) {
    CodePage old = GetNarrowCodePage();
    SetNarrowCodePage(CodePage::Cp932);
    const std::string cases[] = {
        "/tmp/M\xC3\xBCller/a.c2d",                       // not in CP932
        "/tmp/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF",      // in CP932, other bytes
        "/tmp/bad\xFF\xFE",                               // not UTF-8 at all
        "/plain/ascii.c2d",
        "",
    };
    for (const std::string& path : cases) {
        EXPECT_EQ(PathFromWx(PathToWx(path)), path) << path;
        // The round trip must hold for all the paths, but the bytes with 0xFF are not valid UTF-8
        // and so have no text to compare with.
        if (path.find('\xFF') == std::string::npos) {
            EXPECT_EQ(PathToWx(path), wxString::FromUTF8(path)) << path;
        }
    }
    // A dialog's answer reaches the caller byte for byte.
    guitest::ExpectDialog([](wxDialog* d) {
        guitest::AnswerPath(d, "/tmp/M\xC3\xBCller");
        return int(wxID_OK);
    });
    CFolderDlg dlg;
    ASSERT_TRUE(dlg.DoModal(nullptr));
    EXPECT_EQ(dlg.m_Path, "/tmp/M\xC3\xBCller");
    SetNarrowCodePage(old);
}

TEST(WxUiServices, CallAfterRunsOnTheUiThread) {
    // A default id matches no running thread, so a callback that never ran fails the check as
    // well.
    std::thread::id ranOn;
    const std::thread::id ui = std::this_thread::get_id();
    std::thread worker([&] { Ui().CallAfter([&] { ranOn = std::this_thread::get_id(); }); });
    // Joined before events are processed, so the call is sure to be queued by then.
    worker.join();
    guitest::ProcessEvents();
    EXPECT_EQ(ranOn, ui);
    { CBusyCursor busy; EXPECT_TRUE(wxIsBusy()); }
    EXPECT_FALSE(wxIsBusy());
}

TEST(PromptFileName, OkGivesThePathWithTheDefaultExtension) {
    TempDir dir;
    wxString wildcard, startDir, startName;
    guitest::ExpectDialog(ChooseFile(dir / "result", &wildcard, &startDir, &startName), "Save a DCD File");
    // The incoming path supplies the start folder and the preset name; on OK it is replaced by the
    // choice. The default extension is given as a pattern: "result" with "*.dcd" becomes
    // "result.dcd".
    std::string path = dir / "old.dcd";
    const std::string defExt = "*.dcd";
    EXPECT_TRUE(PromptFileName(path, "Save a DCD File", PromptHideReadOnly | PromptOverwrite, false,
                               "DCD Files (*.dcd)", "*.dcd", &defExt));
    EXPECT_EQ(path, dir / "result.dcd");
    EXPECT_EQ(wildcard, "DCD Files (*.dcd)|*.dcd;*.DCD|All Files (*.*)|*");
    EXPECT_EQ(FromWx(startDir), dir.Path());
    EXPECT_EQ(FromWx(startName), "old.dcd");
}

TEST(PromptFileName, CancelLeavesTheBareFileName) {
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_CANCEL); });
    std::string path = "/some/folder/QV580.CND";
    EXPECT_FALSE(PromptFileName(path, "t", 0, false, "", "", nullptr));
    // Cancel still changes the string: the folder is dropped. A caller that needs the full path
    // afterwards must keep its own copy.
    EXPECT_EQ(path, "QV580.CND");
}

TEST(PromptFileName, DefaultExtensionOntoAnExistingFileAsks) {
    TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // prompt looks for it.
    std::ofstream(dir / "x.csv") << "keep";
    // The chosen "x" does not exist, but "x.csv" does, so the question can only come after the
    // extension is added. No brings the file dialog back, and "y" then gives "y.csv" without a
    // question.
    guitest::ExpectDialog(ChooseFile(dir / "x"));
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_NO); }, "already exists");
    guitest::ExpectDialog(ChooseFile(dir / "y"));
    std::string path = dir / "a.csv";
    const std::string defExt = "*.csv";
    EXPECT_TRUE(PromptFileName(path, "t", PromptOverwrite, false, "CSV", "*.csv", &defExt));
    EXPECT_EQ(path, dir / "y.csv");
}

TEST(PromptFileName, StringTableVariant) {
    TempDir dir;
    wxString wildcard;
    guitest::ExpectDialog(ChooseFile(dir / "card", &wildcard), "Select a card driver to save");
    std::string path = "QV580.CND";
    EXPECT_TRUE(PromptFileNameRes(path, qvres::IDS_CND_SAVE_TITLE, PromptHideReadOnly | PromptOverwrite, false,
                                  qvres::IDS_CND_FILTER, qvres::IDS_CND_PATTERN, -1));
    EXPECT_EQ(path, dir / "card"); // no default extension named
    EXPECT_EQ(wildcard, "QV580 Card condition files(*.cnd)|*.cnd;*.CND|All Files (*.*)|*");
}

TEST(PromptFileName, MustExistOpensAnOpenDialog) {
    long style = 0;
    guitest::ExpectDialog([&](wxDialog* d) {
        // Read inside the handler, while the dialog still exists.
        style = d->GetWindowStyle();
        return int(wxID_CANCEL);
    });
    std::string path = "x.dcd";
    EXPECT_FALSE(PromptFileNameRes(path, qvres::IDS_DCD_OPEN_TITLE, PromptFileMustExist, true, qvres::IDS_DCD_FILTER,
                                   qvres::IDS_DCD_PATTERN, qvres::IDS_DCD_PATTERN));
    EXPECT_TRUE(style & wxFD_OPEN);
    EXPECT_TRUE(style & wxFD_FILE_MUST_EXIST);
}

TEST(FolderDlg, ChosenFolderBecomesThePath) {
    TempDir dir;
    wxString message;
    guitest::ExpectDialog([&](wxDialog* d) {
        auto* dd = dynamic_cast<wxDirDialog*>(d);
        if (!dd)
            return int(wxID_CANCEL);
        message = dd->GetMessage();
        guitest::AnswerPath(dd, dir.Path());
        return int(wxID_OK);
    });
    CFolderDlg f;
    f.m_InitFolder = "/tmp";
    EXPECT_TRUE(f.DoModal(nullptr));
    EXPECT_EQ(f.m_Path, dir.Path());
    EXPECT_EQ(message, "Folder :");

    guitest::ExpectDialog([](wxDialog*) { return int(wxID_CANCEL); });
    // Unlike PromptFileName, a cancelled folder dialog leaves the earlier path untouched.
    f.m_Path = "keep";
    EXPECT_FALSE(f.DoModal(nullptr));
    EXPECT_EQ(f.m_Path, "keep");
}

TEST(RunProgram, HidesTheWindowWhileTheProgramRuns) {
    TempDir dir;
    auto* frame = new CShowLogFrame;
    frame->Show();
    // Drops the entry made by the Show above, leaving only what RunProgram does.
    frame->m_Log.clear();
    const std::string recording = dir / "rec \"1\" $x.hdr";
    const std::string out = dir / "argv.txt";
    // For sh -c, "viewer" becomes $0, the recording $1 and the output file $2. The space, quotes
    // and dollar sign in the name come back unchanged only if each argument reaches the program
    // whole.
    int rc = RunProgram({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "viewer", recording, out}, frame, true, true);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(frame->m_Log, (std::vector<bool>{false, true}));
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), recording);
    frame->Destroy();
    guitest::ProcessEvents();
}

TEST(RunProgram, FailedStartReportsWhenAsked) {
    // The last argument selects the report: without it a failed start gives 0 and no dialog, with
    // it the message is shown and 1 comes back.
    EXPECT_EQ(RunProgram({"/nonexistent/dudodavi", "/x/a.hdr"}, nullptr, true, false), 0);
    EXPECT_TRUE(guitest::SeenDialogs().empty());
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_OK); },
                          "Calling /nonexistent/dudodavi \"/x/a.hdr\" failed!");
    EXPECT_EQ(RunProgram({"/nonexistent/dudodavi", "/x/a.hdr"}, nullptr, true, true), 1);
}

TEST(DrawBitmapInRect, CentresAndCopies) {
    wxBitmap target(30, 30, 24);
    wxBitmap red(10, 10, 24);
    {
        // The inner scope releases the bitmap again: wx allows a bitmap to be selected into only
        // one memory DC at a time.
        wxMemoryDC dc(red);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
    }
    wxMemoryDC dc(target);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // The rectangle goes in as the space available and comes back as the area covered: (30 - 10) /
    // 2 = 10 on each side, so 10 to 20.
    int l = 0, t = 0, r = 30, b = 30;
    DrawBitmapInRect(dc, red, l, t, r, b, true);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(t, 10);
    EXPECT_EQ(r, 20);
    EXPECT_EQ(b, 20);
    wxColour c;
    ASSERT_TRUE(dc.GetPixel(15, 15, &c));
    EXPECT_EQ(c, *wxRED);
    ASSERT_TRUE(dc.GetPixel(5, 5, &c));
    EXPECT_EQ(c, *wxWHITE);
    // Right and bottom are exclusive: the last red pixel is at 19, and 20 is still background.
    ASSERT_TRUE(dc.GetPixel(20, 20, &c));
    EXPECT_EQ(c, *wxWHITE);
}
