// Which commands the menus offer with no document, an offline document, one and two
// recorder documents (read through the real menu's update events), printing through
// the view that prints, and the keys the program reacts to.
#include "AppShellFixture.h"

#include "app/IPrintableView.h"
#include "app/Menus.h"
#include "monitor/CMoniDigitListView.h"
#include "model/ui/CWxUiServices.h"
#include "res/resource.h"

#include <wx/dynlib.h>
#include <wx/menu.h>

#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

using namespace qvres;
namespace fs = std::filesystem;

namespace {

enum class Offer { Enabled, Disabled, Absent };

const char* Name(Offer o)
{
    return o == Offer::Enabled ? "enabled" : o == Offer::Disabled ? "disabled" : "absent";
}

class CommandTest : public AppShellTest {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("cmdui_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_savedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder(m_folder.string() + "/");
        AppShellTest::SetUp();
    }
    void TearDown() override
    {
        AppShellTest::TearDown();
        CRecCnd::SetProgramFolder(m_savedFolder);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // The state of a command in the menu bar the main window shows now, after the
    // menu's own update pass.
    Offer MenuOffer(int id)
    {
        wxMenuBar* bar = m_app->GetMainFrame()->GetMenuBar();
        if (!bar)
            return Offer::Absent;
        bar->UpdateMenus();
        wxMenuItem* item = bar->FindItem(id);
        if (!item)
            return Offer::Absent;
        return item->IsEnabled() ? Offer::Enabled : Offer::Disabled;
    }

    std::string OfflineFile()
    {
        CRecCnd file;
        const std::string path = (m_folder / "offline.c2d").string();
        EXPECT_EQ(file.Write(path), "");
        return path;
    }

    fs::path m_folder;
    std::string m_savedFolder;
};

// A view that prints and counts what it was asked to do.
class CPrintingView : public wxView, public IPrintableView {
public:
    void OnDraw(wxDC*) override {}
    void PrintDocument(bool preview) override { ++(preview ? previews : prints); }
    int prints = 0;
    int previews = 0;
};

} // namespace

// Application and window commands answer in every state: the document and its
// frame are asked first, then the main window, then the application object.
TEST_F(CommandTest, ApplicationAndWindowCommandsInEveryState)
{
    // A command of the application object that is still to be built: the probe shows
    // that the application is asked whatever window is active.
    m_app->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ID_OPTION_SETTING);

    const Offer E = Offer::Enabled, D = Offer::Disabled, A = Offer::Absent;
    struct Row {
        int id;
        const char* name;
        Offer state[4];   // no document, offline document, one recorder document, two
    };
    const Row rows[] = {
        {ID_FILE_OPEN, "Open", {E, E, E, E}},
        {ID_FILE_CLOSE, "Close", {A, E, E, E}},
        {ID_FILE_SAVE, "Save (unmodified)", {A, D, D, D}},
        {ID_FILE_SAVE_AS, "Save As", {A, E, E, E}},
        {ID_FILE_PRINT, "Print", {A, E, E, E}},
        {ID_FILE_PRINT_PREVIEW, "Print Preview", {A, E, E, E}},
        {ID_FILE_PRINT_SETUP, "Print Setup", {A, E, E, E}},
        {ID_APP_EXIT, "Exit", {E, E, E, E}},
        {ID_COMM_SCAN, "Scan", {E, E, D, D}},
        {ID_COMM_IP_SETTING, "IP Setting", {E, E, E, E}},
        {ID_OPTION_SETTING, "Setting (application probe)", {E, E, E, E}},
        {ID_APP_ABOUT, "About", {E, E, E, E}},
        {ID_COMM_LOAD_CND, "Load Cnd", {A, D, E, E}},
        {ID_WINDOW_TILE_HORZ, "Horz Tile", {A, D, D, E}},
        {ID_WINDOW_TILE_VERT, "Vert Tile", {A, D, D, E}},
        {ID_WINDOW_CASCADE, "Cascade", {A, D, D, D}},
        {ID_WINDOW_ARRANGE, "Arrange Icons", {A, D, D, D}},
    };
    const char* const stateNames[] = {"no document", "offline document", "one recorder document",
                                      "two recorder documents"};
    auto check = [&](int state) {
        for (const Row& r : rows)
            EXPECT_EQ(Name(MenuOffer(r.id)), Name(r.state[state])) << r.name << " with " << stateNames[state];
    };

    check(0);

    wxDocument* offline = m_app->OpenDocumentFile(PathToWx(OfflineFile()));
    ASSERT_NE(offline, nullptr);
    guitest::ProcessEvents();
    check(1);
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocument(offline, true));
    guitest::ProcessEvents();
    ASSERT_TRUE(Documents().empty());

    StartRecorders({"127.0.0.220", "127.0.0.221"});
    ASSERT_NE(CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.0.220"}), nullptr);
    guitest::ProcessEvents();
    ASSERT_EQ(Documents().size(), 1u);
    check(2);

    ASSERT_NE(CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.0.221"}), nullptr);
    guitest::ProcessEvents();
    ASSERT_EQ(m_app->GetConnectedCount(), 2);
    check(3);
}

// Print and Print Preview go to the document's view that prints, from the menu and
// Ctrl+P, whichever of its views is active; while an acquisition runs they are
// disabled and Ctrl+P does nothing.
TEST_F(CommandTest, PrintGoesToTheViewThatPrints)
{
    CMainFrame* frame = m_app->GetMainFrame();
    auto* doc = dynamic_cast<CMZ640SetDoc*>(m_app->OpenDocumentFile(PathToWx(OfflineFile())));
    ASSERT_NE(doc, nullptr);
    guitest::ProcessEvents();
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_PRINT));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_PRINT_SETUP));

    // A counting view stands in for the condition view, which would open the print dialog.
    wxView* condition = doc->GetFirstView();
    ASSERT_NE(dynamic_cast<IPrintableView*>(condition), nullptr);
    auto* printing = new CPrintingView;
    printing->SetDocument(doc);
    doc->RemoveView(condition);

    // Ctrl+P as the accelerator table sends it.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'P';
    key.SetControlDown(true);
    const int command = frame->GetAcceleratorTable()->GetCommand(key);
    ASSERT_EQ(command, int{ID_FILE_PRINT});
    auto send = [&](int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        frame->HandleWindowEvent(e);
        guitest::ProcessEvents();
    };
    send(command);
    send(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(printing->prints, 1);
    EXPECT_EQ(printing->previews, 1);

    // While acquiring: disabled, and the key prints nothing.
    doc->m_pThreadInfo = std::make_unique<CThreadInfo>(1, AcqMode::Armed, doc->GetSink());
    EXPECT_FALSE(frame->IsCommandEnabled(ID_FILE_PRINT));
    EXPECT_FALSE(frame->IsCommandEnabled(ID_FILE_PRINT_PREVIEW));
    send(command);
    EXPECT_EQ(printing->prints, 1);
    doc->m_pThreadInfo.reset();
    EXPECT_TRUE(guitest::SeenDialogs().empty());

    doc->AddView(condition);
    doc->RemoveView(printing);
    delete printing;
    EXPECT_TRUE(frame->IsCommandEnabled(ID_FILE_PRINT));
}

namespace {

// The keys the toolkit's menus of a window react to, as "Ctrl+W", "F1".
std::set<std::string> ToolkitMenuKeys(wxWindow* window)
{
    struct SKey {
        unsigned key, mods;
        unsigned flags : 16;
    };
    struct SList {
        void* data;
        SList* next;
    };
    static std::set<std::string>* found = nullptr;
    std::set<std::string> keys;
    wxDynamicLibrary gtk("libgtk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    wxDynamicLibrary gdk("libgdk-3.so.0", wxDL_DEFAULT | wxDL_QUIET);
    auto groupsOf = reinterpret_cast<SList* (*)(void*)>(gtk.GetSymbol("gtk_accel_groups_from_object"));
    auto find = reinterpret_cast<void* (*)(void*, int (*)(SKey*, void*, void*), void*)>(
        gtk.GetSymbol("gtk_accel_group_find"));
    static const char* (*keyName)(unsigned) = nullptr;
    keyName = reinterpret_cast<const char* (*)(unsigned)>(gdk.GetSymbol("gdk_keyval_name"));
    EXPECT_TRUE(groupsOf && find && keyName);
    if (!groupsOf || !find || !keyName)
        return keys;
    found = &keys;
    for (SList* g = groupsOf(window->GetHandle()); g; g = g->next)
        find(g->data, [](SKey* k, void*, void*) {
            std::string name = (k->mods & 4) ? "Ctrl+" : "";   // GDK_CONTROL_MASK
            if (k->mods & 1)
                name += "Shift+";                            // GDK_SHIFT_MASK
            if (k->mods & 8)
                name += "Alt+";                              // GDK_MOD1_MASK
            std::string key = keyName(k->key) ? keyName(k->key) : "?";
            if (key.size() == 1)
                key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
            found->insert(name + key);
            return 0;
        }, nullptr);
    found = nullptr;
    return keys;
}

std::string KeyText(const wxAcceleratorEntry& e)
{
    std::string name = (e.GetFlags() & wxACCEL_CTRL) ? "Ctrl+" : "";
    if (e.GetKeyCode() >= WXK_F1 && e.GetKeyCode() <= WXK_F24)
        return name + "F" + std::to_string(e.GetKeyCode() - WXK_F1 + 1);
    return name + static_cast<char>(e.GetKeyCode());
}

} // namespace

// The keys are accelerator table 128 plus Ctrl+X/C/V for the grids: menu items of
// stock ids add none of their own (no Ctrl+W, Ctrl+Q), nor do Open and Save.
TEST_F(CommandTest, KeysAreTable128AndTheClipboardKeys)
{
    CMainFrame* frame = m_app->GetMainFrame();
    std::set<std::string> table;
    for (const wxAcceleratorEntry& e : MainAcceleratorEntries())
        table.insert(KeyText(e));
    const std::set<std::string> expectedTable = {"Ctrl+P", "F1", "F2", "F3", "F4", "F6",
                                                 "F7", "F9", "F10", "F11", "F12"};
    EXPECT_EQ(table, expectedTable);
    std::set<std::string> expected = expectedTable;
    expected.insert({"Ctrl+X", "Ctrl+C", "Ctrl+V"});

    std::set<std::string> all = table;
    auto collect = [&](const char* menu) {
        for (const std::string& k : ToolkitMenuKeys(frame)) {
            EXPECT_TRUE(expected.count(k)) << k << " in the " << menu << " menu";
            all.insert(k);
        }
    };
    collect("main");

    StartRecorders({"127.0.0.222"});
    CMZ640SetDoc* doc = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.0.222"});
    ASSERT_NE(doc, nullptr);
    guitest::ProcessEvents();
    collect("condition");

    wxView* monitor = m_app->GetMonitorTemplate(0)->CreateView(doc);
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(dynamic_cast<CMoniDigitListView*>(monitor), nullptr);
    guitest::ProcessEvents();
    collect("monitor");

    EXPECT_EQ(all, expected);
    // The texts of Open and Save name no key.
    std::unique_ptr<wxMenuBar> cond(BuildMenuBar(IDR_QV580SETTYPE));
    EXPECT_EQ(cond->FindItem(ID_FILE_OPEN)->GetItemLabel(), "&Open...");
    EXPECT_EQ(cond->FindItem(ID_FILE_SAVE)->GetItemLabel(), "&Save");
}
