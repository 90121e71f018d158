// The View ACQ Files and Edit File dialogs under Xvfb over recordings in a temporary
// folder: the viewer started with one argument while the main window is hidden, Edit File
// changing only the comment lines, a rename, Delete after its question, and a screenshot
// kept as an artifact.
#include "datafiles/ui/CEditFileDlg.h"
#include "datafiles/ui/CViewAcqFilesDlg.h"
#include "tests/datafiles/DataFilesTestSupport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace viewacqdlg;

namespace {

// Builds a recording's header text. An empty dataName leaves the FILENAME line out altogether,
// where any other value gives it a line of its own after COMMENT3.
std::string Header(const std::string& date, const std::string& dataName, const std::string& comment3)
{
    // The layout is uneven: COMMENT1 is indented by three blanks and COMMENT2 ends in a bare \n
    // among \r\n lines. The edit test compares the whole file byte for byte, so that bare \n has
    // to survive an edit of its neighbours. Changing a line here also changes the texts which that
    // test searches for.
    return "DATASET qv\r\nVERSION 1\r\nSERIES CH_1\r\nDATE " + date +
           "\r\nTIME 10:00:00\r\nRATE 1000\r\nVERT_UNITS V\r\nFILE_TYPE INTEGER\r\n"
           "   COMMENT1 memo one\r\nCOMMENT2 memo two\nCOMMENT3 " +
           comment3 + "\r\n" + (dataName.empty() ? std::string() : "FILENAME " + dataName + "\r\n") +
           "NUM_SAMPS 2\r\nEND 2\r\n";
}

// A frame that records whether the viewer's output existed at each show and hide.
class CShowLogFrame : public wxFrame {
public:
    explicit CShowLogFrame(std::string watched) : wxFrame(nullptr, wxID_ANY, "main"), m_Watched(std::move(watched))
    {
        // The handler reads m_Watched when the event arrives, so each entry tells of the disk at
        // that moment and not at construction.
        Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
            // First is whether the frame was shown, second whether the watched file existed. A
            // hide before the viewer has written gives {false, false}, a show after it has written
            // gives {true, true}.
            m_Log.push_back({e.IsShown(), fs::exists(m_Watched)});
            // Skip passes the event on, so that recording it does not swallow it for other
            // handlers.
            e.Skip();
        });
    }
    std::vector<std::pair<bool, bool>> m_Log;

private:
    std::string m_Watched;
};

// Recordings in a folder whose name holds blanks, '"' and '$'.
class ViewAcqDialog : public dftest::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        m_Folder = Path(kSub);
        fs::create_directories(m_Folder);
    }
    void TearDown() override
    {
        TempDirTest::TearDown();
        // A test has to end with no dialog pending, so a question that was expected but never came
        // up fails here.
        EXPECT_EQ(guitest::PendingDialogs(), 0u);
    }
    // Writes a header and its data file as a pair. With withFileName false the data file is still
    // written, but the header does not name it.
    void PutRecording(const std::string& base, const std::string& date, bool withFileName = true)
    {
        Put(kSub + "/" + base + ".hdr", Header(date, withFileName ? base + ".dat" : "", "a,b,c,d"));
        Put(kSub + "/" + base + ".dat", std::string(4, '\0'));
    }
    std::string Read(const std::string& name) const { return Get(kSub + "/" + name); }
    // Sorted because directory_iterator gives no particular order, while the tests compare with
    // literal lists.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(m_Folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    const std::string kSub = "rec \"one\" $x";
    // Reads the first column from top to bottom without sorting, so a comparison with it checks
    // the order of the list as well as its content.
    static std::vector<std::string> Names(const CViewAcqFilesDlg& dlg)
    {
        std::vector<std::string> out;
        for (long i = 0; i < dlg.GetList()->GetItemCount(); ++i)
            out.push_back(dlg.GetList()->GetItemText(i).utf8_string());
        return out;
    }

    std::string m_Folder;
};

} // namespace

TEST_F(ViewAcqDialog, DoubleClickGivesTheViewerOnePathWhileTheMainWindowIsHidden)
{
    PutRecording("old \"q\" 1", "12-31-2005");
    PutRecording("new", "01-02-2006");
    const std::string out = Path("argv.txt");
    const std::string viewer = Path("viewer.sh");
    // The script writes the argument count on one line and the first argument after it, without a
    // newline. It writes to a .part file and renames that at the end, so argv.txt never exists
    // half written, and its existence marks the moment the viewer was done.
    Put("viewer.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" + out + ".part'\nprintf '%s' \"$1\" >> '" + out +
                         ".part'\nmv '" + out + ".part' '" + out + "'\n");
    ASSERT_EQ(::chmod(viewer.c_str(), 0755), 0);
    auto* main = new CShowLogFrame(out);
    main->SetSize(0, 0, 120, 80);   // clear of the dialog, which the screenshot takes from the screen
    main->Show();
    // The toolkit tells of the first show when the window is mapped, which may be later.
    for (int i = 0; i < 300 && main->m_Log.empty(); ++i)
        guitest::PumpFor(10);
    guitest::ProcessEvents();
    // Drops the entry of the first show, so that only the hide and show around the viewer are left
    // to compare.
    main->m_Log.clear();

    auto* dlg = new CViewAcqFilesDlg(nullptr, m_Folder, viewer, main);
    // Sorted by Date descending as texts: 12-31-2005 before 01-02-2006.
    EXPECT_EQ(Names(*dlg), (std::vector<std::string>{"old \"q\" 1.hdr", "new.hdr"}));
    // Column 2 holds the COMMENT3 text and column 5 the RATE value; the edit test reads COMMENT1
    // in column 3.
    EXPECT_EQ(dlg->GetList()->GetItemText(0, 2), "a,b,c,d");
    EXPECT_EQ(dlg->GetList()->GetItemText(0, 5), "1000");
    bool shot = false;
    guitest::ExpectDialog(
        [&](wxDialog*) {
            // The steps are queued to run from the dialog's own event loop, after this callback
            // has returned. They capture locals by reference, which holds because ShowModal
            // returns only after the last step has pressed Escape.
            wxTheApp->CallAfter([&] {
                dlg->SelectFiles({"old \"q\" 1.hdr"});
                shot = guitest::SaveScreenshot(dlg, std::string(QV_ARTIFACT_DIR) + "/view-acq-files.png");
                // The activation is built by hand, so the list and the row are set on it
                // explicitly. ProcessEvent calls the handlers directly, and they have returned
                // before Escape is pressed.
                wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, IDC_VIEW_LIST);
                activate.SetEventObject(dlg->GetList());
                activate.m_itemIndex = 0;
                dlg->GetList()->GetEventHandler()->ProcessEvent(activate);
                guitest::PressEscape(dlg);
            });
            return wxID_NONE;
        },
        "View ACQ Files");
    EXPECT_EQ(dlg->ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(shot);
    // A count of 1 shows that the blanks and quotes in the folder and file names did not split the
    // path into several arguments.
    EXPECT_EQ(Get("argv.txt"), "1\n" + m_Folder + "/old \"q\" 1.hdr");
    // Hidden before the viewer wrote, shown again after it ended.
    EXPECT_EQ(main->m_Log, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}}));
    EXPECT_TRUE(main->IsShown());

    // A viewer that cannot start is reported.
    dlg->SetViewer(Path("no viewer"));
    dlg->SelectFiles({"new.hdr"});
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_OK); }, "Calling ");
    dlg->ViewSelected();
    dlg->Destroy();
    main->Destroy();
    // Destroy only marks a top-level window for deletion. Running the event loop once more lets
    // the deletion happen within this test.
    guitest::ProcessEvents();
}

TEST_F(ViewAcqDialog, EditFileChangesOnlyTheCommentLinesThenRenames)
{
    PutRecording("rec", "01-02-2006");
    const std::string before = Read("rec.hdr");
    auto* dlg = new CViewAcqFilesDlg(nullptr, m_Folder, "/bin/true", nullptr);
    dlg->SelectFiles({"rec.hdr"});
    // Runs the update handlers now. Otherwise the button's state would change only at the next
    // idle time, and the check below could see an old one.
    dlg->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(dlg->FindWindow(IDC_VIEW_EDIT_FILE)->IsEnabled());

    // The dialog shows the parts (the third keeps the rest) and the memos; texts typed
    // into its controls come back.
    std::vector<std::string> shown;
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            auto* edit = static_cast<CEditFileDlg*>(d);
            // Copies the dialog's members into its controls, so that the texts read below are the
            // ones loaded from the header.
            edit->TransferDataToWindow();
            // The order of these ids is the order of the expected list below. COMMENT3 "a,b,c,d"
            // is split at its first two commas into "a", "b" and "c,d".
            for (int id : {editfiledlg::IDC_EDIT_FILE_NAME, editfiledlg::IDC_EDIT_TESTINFO1, editfiledlg::IDC_EDIT_TESTINFO2,
                           editfiledlg::IDC_EDIT_TESTINFO3, editfiledlg::IDC_EDIT_MEMO1, editfiledlg::IDC_EDIT_MEMO2})
                shown.push_back(static_cast<wxTextCtrl*>(edit->FindWindow(id))->GetValue().utf8_string());
            static_cast<wxTextCtrl*>(edit->FindWindow(editfiledlg::IDC_EDIT_TESTINFO3))->SetValue("z");
            static_cast<wxTextCtrl*>(edit->FindWindow(editfiledlg::IDC_EDIT_MEMO1))->SetValue("first");
            // Brings the texts set above back into the dialog's members.
            EXPECT_TRUE(edit->TransferDataFromWindow());
            return int(wxID_OK);
        },
        "Edit File");
    dlg->EditSelected();
    EXPECT_EQ(shown, (std::vector<std::string>{"rec.hdr", "a", "b", "c,d", "memo one", "memo two"}));
    // The expected file is the old one with two replacements, so a change to any other byte fails
    // the comparison.
    std::string expected = before;
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        // ASSERT_NE leaves only this lambda: the test is marked failed and goes on, while replace
        // is not reached with npos, which would throw.
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // The edited line is written without its three leading blanks.
    replace("   COMMENT1 memo one", "COMMENT1 first");
    // The three parts are joined by commas again: "a", "b" and "z" give "a,b,z".
    replace("COMMENT3 a,b,c,d", "COMMENT3 a,b,z");
    EXPECT_EQ(Read("rec.hdr"), expected);
    EXPECT_EQ(dlg->GetList()->GetItemText(0, 3), "first");

    // A rename moves both files and rewrites FILENAME.
    guitest::ExpectDialog(
        [](wxDialog* d) {
            static_cast<CEditFileDlg*>(d)->m_FileName = "new.name.hdr";
            return int(wxID_OK);
        },
        "Edit File");
    // Nothing is selected anew here, so the recording has to be still selected after the first
    // edit.
    dlg->EditSelected();
    EXPECT_EQ(Files(), (std::vector<std::string>{"new.name.dat", "new.name.hdr"}));
    // Only the ending is exchanged for the data file; the inner dot of "new.name" stays.
    EXPECT_NE(Read("new.name.hdr").find("FILENAME new.name.dat\r\n"), std::string::npos);
    EXPECT_EQ(Names(*dlg), std::vector<std::string>{"new.name.hdr"});

    // An existing target is refused and nothing changes.
    PutRecording("other", "01-01-2006");
    // The recording was added behind the dialog's back, so the list is read again before a row is
    // selected.
    dlg->FillFileList();
    dlg->SelectFiles({"new.name.hdr"});
    guitest::ExpectDialog(
        [](wxDialog* d) {
            // Typed without an ending, which is added before the check, as the message names
            // other.hdr.
            static_cast<CEditFileDlg*>(d)->m_FileName = "other";
            return int(wxID_OK);
        },
        "Edit File");
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_OK); }, "other.hdr already exists.");
    dlg->EditSelected();
    EXPECT_EQ(Files(), (std::vector<std::string>{"new.name.dat", "new.name.hdr", "other.dat", "other.hdr"}));
    dlg->Destroy();
    guitest::ProcessEvents();
}

TEST_F(ViewAcqDialog, DeleteAsksFirst)
{
    PutRecording("a", "01-01-2006");
    // This header has no FILENAME line, yet b.dat has to go together with b.hdr in the second half
    // of the test.
    PutRecording("b", "01-02-2006", false);
    PutRecording("c", "01-03-2006");
    auto* dlg = new CViewAcqFilesDlg(nullptr, m_Folder, "/bin/true", nullptr);
    dlg->SelectFiles({"a.hdr", "b.hdr"});
    dlg->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    // With two rows selected Edit File is off, while Delete takes several.
    EXPECT_FALSE(dlg->FindWindow(IDC_VIEW_EDIT_FILE)->IsEnabled());
    EXPECT_TRUE(dlg->FindWindow(IDC_VIEW_DELETE)->IsEnabled());
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_CANCEL); }, "Do you want to delete selected files ?");
    guitest::ClickButton(dlg, IDC_VIEW_DELETE);
    // Three recordings of two files each: after Cancel all six are still there.
    EXPECT_EQ(Files().size(), 6u);
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_OK); }, "Do you want to delete selected files ?");
    guitest::ClickButton(dlg, IDC_VIEW_DELETE);
    EXPECT_EQ(Files(), (std::vector<std::string>{"c.dat", "c.hdr"}));
    EXPECT_EQ(Names(*dlg), std::vector<std::string>{"c.hdr"});
    dlg->Destroy();
    guitest::ProcessEvents();
}

TEST_F(ViewAcqDialog, TheViewerMustBeAProgram)
{
    const std::string text = Path("notes.txt");
    Put("notes.txt", "x");
    auto* dlg = new CViewAcqFilesDlg(nullptr, m_Folder, "/bin/true", nullptr);
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            guitest::AnswerPath(d, text);
            return int(wxID_OK);
        },
        "Select a viewer program");
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_OK); }, "is not a program that can be run.");
    guitest::ClickButton(dlg, IDC_VIEW_VIEWER_BROWSE);
    // The refused choice leaves the former viewer in place.
    EXPECT_EQ(dlg->GetViewer(), "/bin/true");
    guitest::ExpectDialog(
        [](wxDialog* d) {
            guitest::AnswerPath(d, "/bin/cat");
            return int(wxID_OK);
        },
        "Select a viewer program");
    guitest::ClickButton(dlg, IDC_VIEW_VIEWER_BROWSE);
    EXPECT_EQ(dlg->GetViewer(), "/bin/cat");
    // The label shows the path after one leading blank.
    EXPECT_EQ(static_cast<wxStaticText*>(dlg->FindWindow(IDC_VIEW_VIEWER))->GetLabel(), " /bin/cat");
    dlg->Destroy();
    guitest::ProcessEvents();
}

// The list opens as wide as its columns, as far as the screen has the room (every column
// in view on a wide screen); a memo pasted with two lines lands on one header line, and
// the list shows it so.
TEST_F(ViewAcqDialog, OpensWideEnoughForEveryColumnAndKeepsEditedTextsOnOneLine)
{
    PutRecording("rec", "01-02-2006");
    auto* dlg = new CViewAcqFilesDlg(nullptr, m_Folder, Path("viewer"), nullptr);
    wxListCtrl* list = dlg->GetList();
    int columns = 0;
    for (int c = 0; c < list->GetColumnCount(); ++c) columns += list->GetColumnWidth(c);
    const int room = wxGetClientDisplayRect().width;
    // Multiplying before dividing keeps the share exact enough in integers. With columns of 1200
    // in all, a room of 1000 asks for at least 900, and a room of 1920 for the full 1200, since
    // 1728 is more.
    EXPECT_GE(list->GetClientSize().x, std::min(columns, room * 9 / 10)) << "columns " << columns << ", screen " << room;

    dlg->SelectFiles({"rec.hdr"});
    guitest::ExpectDialog(
        [](wxDialog* d) {
            // Each of the two characters of the line break becomes one blank, hence the two blanks
            // expected in the file and in the list.
            static_cast<CEditFileDlg*>(d)->m_Memo1 = "first line\r\nsecond line";
            return int(wxID_OK);
        },
        "Edit File");
    dlg->EditSelected();
    const std::string header = Read("rec.hdr");
    // The search includes the line ends on both sides, so the memo has to be one whole line with
    // nothing before or after it.
    EXPECT_NE(header.find("\r\nCOMMENT1 first line  second line\r\n"), std::string::npos) << header;
    EXPECT_EQ(list->GetItemText(0, 3), "first line  second line");
    dlg->Destroy();
    guitest::ProcessEvents();
}
