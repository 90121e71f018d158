// What a user sees of the program shell: the progress window on the screen before
// each blocking call (one window per operation, its percentage in step with its
// text), the recent-file list, the offline document's view and tab names, the icon.
#include "AppShellFixture.h"

#include "app/CNestedProgress.h"
#include "app/ConnectDialogs.h"
#include "app/Menus.h"
#include "editor/CMZ640SetView.h"
#include "model/KbtApi.h"
#include "model/ui/CProgressDlg.h"
#include "model/ui/CWxUiServices.h"
#include "res/ProgramIcon.h"
#include "res/resource.h"

#include <wx/aui/auibook.h>
#include <wx/filehistory.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <map>
#include <unistd.h>

using namespace qvres;
namespace fs = std::filesystem;

namespace {

// What each progress window showed when it was last painted.
class CPaintedProgress : public wxEventFilter {
public:
    struct SShown {
        std::string message, percent;
        int paints = 0;
    };
    CPaintedProgress() { wxEvtHandler::AddFilter(this); }
    ~CPaintedProgress() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_PAINT) {
            auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (auto* dlg = window ? dynamic_cast<CProgressDlg*>(wxGetTopLevelParent(window)) : nullptr) {
                SShown& s = m_shown[dlg];
                s.message = FromWx(dlg->GetMessageText());
                s.percent = FromWx(dlg->GetPercentText());
                ++s.paints;
            }
        }
        return Event_Skip;
    }

    // The progress windows that are up now.
    static std::vector<CProgressDlg*> Windows()
    {
        std::vector<CProgressDlg*> out;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* p = dynamic_cast<CProgressDlg*>(w); p && p->IsCreated() && p->IsShown())
                out.push_back(p);
        return out;
    }

    // At a blocking call: exactly one progress window is up, and the screen shows its
    // current message (and percentage) already. Returns the message.
    std::string CheckOnScreen(const std::string& where, bool percent = false)
    {
        const std::vector<CProgressDlg*> windows = Windows();
        EXPECT_EQ(windows.size(), 1u) << where;
        if (windows.empty())
            return {};
        CProgressDlg* dlg = windows.back();
        const std::string message = FromWx(dlg->GetMessageText());
        auto it = m_shown.find(dlg);
        EXPECT_TRUE(it != m_shown.end()) << where << ": \"" << message << "\" never painted";
        if (it == m_shown.end())
            return message;
        EXPECT_EQ(it->second.message, message) << where;
        if (percent) {
            EXPECT_EQ(it->second.percent, FromWx(dlg->GetPercentText())) << where << ": " << message;
        }
        return message;
    }

private:
    std::map<CProgressDlg*, SShown> m_shown;
};

CPaintedProgress* g_painted = nullptr;
std::vector<std::string> g_atCalls;

// The library table with a look at the progress window before each call that may
// block while a document opens.
SKbtApi CheckingKbt()
{
    SKbtApi api = RealKbtApi();
    api.OpenQv580 = [](const char* address, uint32_t timeout) {
        g_atCalls.push_back(g_painted->CheckOnScreen("open"));
        return RealKbtApi().OpenQv580(address, timeout);
    };
    api.Qv580Exist = [](QvHandle h, char* flags) {
        g_atCalls.push_back(g_painted->CheckOnScreen("inventory"));
        return RealKbtApi().Qv580Exist(h, flags);
    };
    api.GetAcqCondition = [](QvHandle h, SAcqInfo* info) {
        g_atCalls.push_back(g_painted->CheckOnScreen("condition"));
        return RealKbtApi().GetAcqCondition(h, info);
    };
    api.GetBalanceAll = [](QvHandle h, char* out, int size) {
        g_atCalls.push_back(g_painted->CheckOnScreen("balance"));
        return RealKbtApi().GetBalanceAll(h, out, size);
    };
    return api;
}

class ShellTest : public AppShellTest {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("shellui_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_savedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder(m_folder.string() + "/");
        AppShellTest::SetUp();
    }
    void TearDown() override
    {
        guitest::WxUi().SetProgressFactory(nullptr);
        AppShellTest::TearDown();
        CRecCnd::SetProgramFolder(m_savedFolder);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    std::string WriteConditionFile(const std::string& name)
    {
        CRecCnd file;
        const std::string path = (m_folder / name).string();
        EXPECT_EQ(file.Write(path), "");
        return path;
    }
    // The tab text of the child frame of a document's first view.
    wxString TabText(wxDocument* doc)
    {
        wxAuiNotebook* book = m_app->GetMainFrame()->GetNotebook();
        wxWindow* frame = doc->GetFirstView() ? doc->GetFirstView()->GetFrame() : nullptr;
        const int page = frame ? book->GetPageIndex(frame) : wxNOT_FOUND;
        return page == wxNOT_FOUND ? wxString("(no tab)") : book->GetPageText(page);
    }
    // The caption of the document's condition view.
    wxString ViewCaption(wxDocument* doc)
    {
        auto* view = dynamic_cast<CMZ640SetView*>(doc->GetFirstView());
        return view ? view->Caption() : wxString("(no condition view)");
    }

    fs::path m_folder;
    std::string m_savedFolder;
};

} // namespace

// "Getting IP address ..." and "Setting IP address ..." are on the screen when the
// blocking calls start.
TEST_F(ShellTest, IpSettingProgressIsPaintedBeforeEachCall)
{
    CPaintedProgress painted;
    std::vector<std::string> seen;
    m_app->m_finder = [&](std::string& reply) {
        seen.push_back(painted.CheckOnScreen("discovery"));
        reply = Reply({"127.0.0.223"});
        return true;
    };
    m_app->m_ipSetter = [&](const std::string&, const std::string&, const std::string&, const std::string&) {
        seen.push_back(painted.CheckOnScreen("IP change"));
        return 1;
    };
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Config IP Addres");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Setting IP OK!");
    m_app->IpSettingSequence();
    EXPECT_EQ(seen, (std::vector<std::string>{"Getting IP address ...", "Setting IP address ..."}));
}

// Each pass of the scan shows its seconds, bar and percentage together.
TEST_F(ShellTest, ScanPercentageIsInStepWithItsText)
{
    CPaintedProgress painted;
    std::vector<std::string> seen;
    int calls = 0;
    m_app->m_finder = [&](std::string&) {
        seen.push_back(painted.CheckOnScreen("scan pass " + std::to_string(++calls), true));
        m_nowMs += 1000;
        return false;
    };
    m_app->ScanDevices();
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0], "Scanning Device ...");
    EXPECT_EQ(seen[3], "Scanning Device ...3 seconds");
    EXPECT_EQ(seen[9], "Scanning Device ...9 seconds");
}

// Opening a document of two recorders shows one progress window, painted with the
// step that runs, before every call that can block; "Connecting to ..." is what it
// shows while a recorder is connected.
TEST_F(ShellTest, OpeningADocumentShowsOneProgressWindow)
{
    StartRecorders({"127.0.0.224", "127.0.0.225"});
    guitest::WxUi().SetProgressFactory(&MakeProgressWindow);
    CPaintedProgress painted;
    g_painted = &painted;
    g_atCalls.clear();
    const SKbtApi checking = CheckingKbt();
    const SKbtApi* previous = SetKbtApi(&checking);
    CMZ640SetDoc* doc =
        CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.0.224", "127.0.0.225"});
    SetKbtApi(previous);
    g_painted = nullptr;
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDeviceCount(), 2);
    ASSERT_GE(g_atCalls.size(), 8u);
    EXPECT_EQ(g_atCalls[0], "Connecting to 127.0.0.224 ...");
    EXPECT_EQ(g_atCalls[1], "Getting SC information from QV580 ... ");
    EXPECT_EQ(g_atCalls[2], "Loading condition from QV580 ... ");
    EXPECT_EQ(std::count(g_atCalls.begin(), g_atCalls.end(), "Connecting to 127.0.0.225 ..."), 1);
    EXPECT_TRUE(CPaintedProgress::Windows().empty());
    EXPECT_TRUE(m_app->GetMainFrame()->IsEnabled());
}

// A step inside an operation reports through its window and gives it back as it was.
TEST_F(ShellTest, NestedProgressGivesTheWindowBack)
{
    CProgressDlg outer;
    ASSERT_TRUE(outer.Create(m_app->GetMainFrame()));
    outer.SetMessage(std::string("Connecting to 127.0.0.226 ..."));
    outer.ShowCancel(false);
    outer.ShowBar(false);
    EXPECT_EQ(ActiveProgressWindow(), &outer);
    {
        std::unique_ptr<IProgress> step = MakeProgressWindow({}, nullptr);
        EXPECT_EQ(CPaintedProgress::Windows().size(), 1u);
        step->ShowBar(true);
        step->SetRange(0, 18);
        step->SetPos(9);
        step->SetMessage("Getting SC information from QV580 ... ");
        EXPECT_EQ(outer.GetMessageText(), "Getting SC information from QV580 ... ");
        EXPECT_EQ(outer.GetPercentText(), "50%");
        EXPECT_TRUE(outer.IsBarShown());
    }
    EXPECT_EQ(outer.GetMessageText(), "Connecting to 127.0.0.226 ...");
    EXPECT_FALSE(outer.IsBarShown());
    EXPECT_FALSE(outer.IsCancelShown());
    EXPECT_EQ(outer.GetLower(), 0);
    EXPECT_EQ(outer.GetUpper(), 100);
    outer.DestroyWindow();
    EXPECT_EQ(ActiveProgressWindow(), nullptr);
}

// The recent-file list holds four entries.
TEST_F(ShellTest, RecentFileListHoldsFour)
{
    wxDocManager* dm = m_app->GetDocManager();
    ASSERT_NE(dm->GetFileHistory(), nullptr);
    EXPECT_EQ(dm->GetFileHistory()->GetMaxFiles(), 4);
    for (int i = 1; i <= 6; ++i)
        dm->AddFileToHistory(PathToWx(WriteConditionFile("recent" + std::to_string(i) + ".c2d")));
    EXPECT_EQ(dm->GetHistoryFilesCount(), 4u);
    EXPECT_TRUE(dm->GetHistoryFile(0).EndsWith("recent6.c2d"));
    int inMenu = 0;
    wxMenu* file = m_app->GetMainFrame()->GetMenuBar()->GetMenu(0);
    for (wxMenuItem* item : file->GetMenuItems())
        if (item->GetId() >= wxID_FILE1 && item->GetId() <= wxID_FILE9)
            ++inMenu;
    EXPECT_EQ(inMenu, 4);

    // The first entry opens its file.
    wxCommandEvent recent(wxEVT_MENU, wxID_FILE1);
    m_app->GetMainFrame()->ProcessWindowEvent(recent);
    guitest::ProcessEvents();
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_TRUE(Documents()[0]->GetFilename().EndsWith("recent6.c2d"));
}

// The offline document's view names its file, also when it was opened through the
// framework's File Open; Save As renames the tab (offline and recorder documents).
TEST_F(ShellTest, OfflineViewNamesItsFileAndSaveAsRenamesTheTab)
{
    const std::string path = WriteConditionFile("first.c2d");
    wxDocument* offline = m_app->GetDocManager()->CreateDocument(PathToWx(path), wxDOC_SILENT);
    ASSERT_NE(offline, nullptr);
    guitest::ProcessEvents();
    EXPECT_EQ(ViewCaption(offline), "first.c2d--- Setting");
    EXPECT_EQ(TabText(offline), "first.c2d--- Setting");

    const std::string second = (m_folder / "second.c2d").string();
    guitest::ExpectDialog([second](wxDialog* d) {
        guitest::AnswerPath(d, second);
        return wxID_OK;
    });
    ASSERT_TRUE(offline->SaveAs());
    guitest::ProcessEvents();
    EXPECT_EQ(TabText(offline), "second.c2d--- Setting");
    EXPECT_EQ(ViewCaption(offline), "second.c2d--- Setting");

    StartRecorders({"127.0.0.226"});
    CMZ640SetDoc* doc = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.0.226"});
    ASSERT_NE(doc, nullptr);
    guitest::ProcessEvents();
    EXPECT_EQ(TabText(doc), "127.0.0.226--- Setting");
    const std::string third = (m_folder / "third.c2d").string();
    guitest::ExpectDialog([third](wxDialog* d) {
        guitest::AnswerPath(d, third);
        return wxID_OK;
    });
    ASSERT_TRUE(doc->SaveAs());
    guitest::ProcessEvents();
    EXPECT_EQ(TabText(doc), "third.c2d--- Setting");
    EXPECT_TRUE(fs::exists(third));
}

namespace {

bool SamePixels(const wxBitmap& a, const wxBitmap& b)
{
    wxImage ia = a.ConvertToImage(), ib = b.ConvertToImage();
    if (ia.GetSize() != ib.GetSize())
        return false;
    for (int y = 0; y < ia.GetHeight(); ++y)
        for (int x = 0; x < ia.GetWidth(); ++x)
            if (ia.GetRed(x, y) != ib.GetRed(x, y) || ia.GetGreen(x, y) != ib.GetGreen(x, y) ||
                ia.GetBlue(x, y) != ib.GetBlue(x, y))
                return false;
    return true;
}

} // namespace

// The main window and the About box show the program's icon.
TEST_F(ShellTest, MainWindowAndAboutBoxShowTheProgramIcon)
{
    const wxBitmap icon(ProgramIconXpm());
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetSize(), wxSize(32, 32));
    const wxIcon frameIcon = m_app->GetMainFrame()->GetIcon();
    ASSERT_TRUE(frameIcon.IsOk());
    wxBitmap frameBitmap;
    frameBitmap.CopyFromIcon(frameIcon);
    EXPECT_TRUE(SamePixels(frameBitmap, icon));

    bool checked = false;
    guitest::ExpectDialog([&](wxDialog* d) {
        auto* picture = dynamic_cast<wxStaticBitmap*>(d->FindWindow(CAboutDlg::kIconId));
        EXPECT_NE(picture, nullptr);
        if (picture) {
            EXPECT_TRUE(SamePixels(picture->GetBitmap(), icon));
            checked = true;
        }
        return wxID_OK;
    }, "About QV580CTL");
    wxCommandEvent about(wxEVT_MENU, ID_APP_ABOUT);
    m_app->GetMainFrame()->ProcessWindowEvent(about);
    EXPECT_TRUE(checked);
}
