// The running program with condition documents: an offline condition file or simulated
// recorders, the condition view, its frame and grid, and helpers that act on them as the
// user would (cell edits, clicks on check boxes, bar controls, commands).
#pragma once

#include "tests/app/AppShellFixture.h"

#include "app/Hints.h"
#include "editor/CGridCellEdit.h"
#include "editor/CMZ640SetFrame.h"
#include "editor/CMZ640SetView.h"
#include "editor/CMyGridCellCheck.h"
#include "editor/CMyGridCtrl.h"
#include "editor/CPaneSplitter.h"
#include "editor/ToolkitLayout.h"
#include "editor/logic/GridCellLogic.h"
#include "model/IUiServices.h"
#include "model/ui/CWxUiServices.h"
#include "sim/SimCardSets.h"
#include "tests/editor/GridTestConds.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/RealPointer.h"
#include "tests/support/gui/WindowPixels.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dynlib.h>
#include <wx/imagpng.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace condtest {

namespace fs = std::filesystem;

inline fs::path FixturePath(const char* name) { return fs::path(QV_MODEL_FIXTURES) / name; }

inline std::vector<std::string> ReadLines(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The wx services with the beeps counted.
class CBeepCounter : public IUiServices {
public:
    CBeepCounter() : m_previous(SetUiServices(this)) {}
    ~CBeepCounter() override { SetUiServices(m_previous); }
    MsgResult ShowMessageBox(const std::string& t, MsgIcon i, MsgButtons b, const std::string& c) override
    {
        return guitest::WxUi().MessageBox(t, i, b, c);
    }
    std::unique_ptr<IProgress> MakeProgress(const std::string& c, void* o) override
    {
        return guitest::WxUi().MakeProgress(c, o);
    }
    void Beep() override { ++beeps; }
    void BeginBusyCursor() override { guitest::WxUi().BeginBusyCursor(); }
    void EndBusyCursor() override { guitest::WxUi().EndBusyCursor(); }
    void CallAfter(std::function<void()> fn) override { guitest::WxUi().CallAfter(std::move(fn)); }
    int beeps = 0;

private:
    IUiServices* m_previous;
};

// A second view of a document that records the hints it receives.
class CHintSpy : public wxView {
public:
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject* hint) override { hints.push_back(HintCode(hint)); }
    int Count(int code) const { return static_cast<int>(std::count(hints.begin(), hints.end(), code)); }
    std::vector<int> hints;
};

class ConditionFrameTest : public AppShellTest {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("condui_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_savedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder(m_folder.string() + "/");
        AppShellTest::SetUp();
    }
    void TearDown() override
    {
        for (CMZ640SetDoc* d : Documents()) {
            d->m_pThreadInfo.reset();
            d->Modify(false);
        }
        RemoveSpy();
        AppShellTest::TearDown();
        CRecCnd::SetProgramFolder(m_savedFolder);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // An offline document of a copy of a fixture file.
    CMZ640SetDoc* OpenFixture(const char* name)
    {
        const fs::path copy = m_folder / name;
        fs::copy_file(FixturePath(name), copy, fs::copy_options::overwrite_existing);
        wxDocument* doc = m_app->OpenDocumentFile(copy.string());
        guitest::ProcessEvents();
        return dynamic_cast<CMZ640SetDoc*>(doc);
    }

    // An offline document whose condition has the given cards, its frame in front.
    CMZ640SetDoc* OpenWith(const std::vector<gridtest::SCard>& cards)
    {
        CMZ640SetDoc* doc = OpenFixture("cond_fresh.c2d");
        if (!doc)
            return nullptr;
        *doc->m_Conds[0] = std::move(*gridtest::MakeCond(cards));
        doc->SendHint(HINT_COND_CHANGED);
        doc->Modify(false);
        guitest::ProcessEvents();
        FocusFrame();
        return doc;
    }
    // The list editor open on the current cell (nullptr when none is).
    static CGridCellCombo* OpenList(CMyGridCtrl* grid)
    {
        if (!grid->IsCellEditControlShown())
            return nullptr;
        wxGridCellEditor* editor = grid->GetCellEditor(grid->GetGridCursorRow(), grid->GetGridCursorCol());
        auto* list = dynamic_cast<CGridCellCombo*>(editor);
        editor->DecRef();
        return list;
    }

    // A recorder document of simulated recorders with the given card sets.
    CMZ640SetDoc* OpenRecorders(const std::vector<std::pair<std::string, std::string>>& addressAndCards)
    {
        std::vector<std::string> addresses;
        for (const auto& [address, cards] : addressAndCards) {
            qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
            cfg.slots = *qvsim::SimCardSetPreset(cards);
            m_sims.push_back(std::make_unique<qvsim::SimRecorder>(address, cfg));
            m_sims.back()->start();
            addresses.push_back(address);
        }
        CMZ640SetDoc* doc = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), addresses);
        guitest::ProcessEvents();
        return doc;
    }

public:
    static CMZ640SetView* View(CMZ640SetDoc* doc)
    {
        return doc ? dynamic_cast<CMZ640SetView*>(doc->FindView(CLASSINFO(CMZ640SetView))) : nullptr;
    }
    static CMyGridCtrl* Grid(CMZ640SetDoc* doc) { return View(doc)->GetGrid(); }
    static CMZ640SetFrame* Frame(CMZ640SetDoc* doc) { return View(doc)->GetSetFrame(); }

    template <class T>
    static T* Control(CMZ640SetDoc* doc, int id)
    {
        return dynamic_cast<T*>(Frame(doc)->FindWindow(id));
    }

    // Events as the controls send them when the user changes them.
    static void Click(wxRadioButton* r)
    {
        r->SetValue(true);
        wxCommandEvent e(wxEVT_RADIOBUTTON, r->GetId());
        e.SetEventObject(r);
        e.SetInt(1);
        r->HandleWindowEvent(e);
        guitest::ProcessEvents();
    }
    static void Click(wxCheckBox* c, bool value)
    {
        c->SetValue(value);
        wxCommandEvent e(wxEVT_CHECKBOX, c->GetId());
        e.SetEventObject(c);
        e.SetInt(value ? 1 : 0);
        c->HandleWindowEvent(e);
        guitest::ProcessEvents();
    }
    static void Choose(wxChoice* c, const wxString& item)
    {
        c->SetStringSelection(item);
        wxCommandEvent e(wxEVT_CHOICE, c->GetId());
        e.SetEventObject(c);
        e.SetInt(c->GetSelection());
        e.SetString(item);
        c->HandleWindowEvent(e);
        guitest::ProcessEvents();
    }
    static void Type(wxTextCtrl* t, const wxString& text)
    {
        t->SetValue(text);   // sends the text event
        guitest::ProcessEvents();
    }
    static void LoseFocus(wxTextCtrl* t)
    {
        wxFocusEvent e(wxEVT_KILL_FOCUS, t->GetId());
        e.SetEventObject(t);
        t->HandleWindowEvent(e);
        guitest::ProcessEvents();
    }
    void Command(CMZ640SetDoc* doc, int id)
    {
        wxCommandEvent ev(wxEVT_MENU, id);
        m_app->GetMainFrame()->ProcessWindowEvent(ev);
        guitest::ProcessEvents();
        (void)doc;
    }
    bool Enabled(int id) { return m_app->GetMainFrame()->IsCommandEnabled(id); }

    // The grid's in-place edit of a cell with the text typed and Enter.
    static void EditCell(CMyGridCtrl* grid, int row, int col, const wxString& text)
    {
        grid->RequestEdit(row, col, gridcell::kStartMouse);
        guitest::ProcessEvents();
        CGridCellEdit* editor = grid->GetOpenTextEditor();
        ASSERT_NE(editor, nullptr) << row << "," << col;
        editor->GetTextCtrl()->SelectAll();
        for (wxUniChar c : text)
            SendChar(editor->GetTextCtrl(), static_cast<int>(c.GetValue()));
        SendKeyDown(editor->GetTextCtrl(), WXK_RETURN);
        guitest::ProcessEvents();
    }
    // A list cell closed on a choice.
    static void ChooseInCell(CMyGridCtrl* grid, int row, int col, const wxString& choice)
    {
        grid->SetGridCursor(row, col);
        grid->OnEndEditCell(row, col, choice, 0);
        guitest::ProcessEvents();
    }
    // Key events as the control receives them (through its handlers, pushed ones first).
    static void SendChar(wxWindow* w, int ch, int modifiers = wxMOD_NONE)
    {
        wxKeyEvent e(wxEVT_CHAR);
        e.m_keyCode = ch;
        e.m_uniChar = ch;
        e.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        e.SetAltDown((modifiers & wxMOD_ALT) != 0);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    static void SendKeyDown(wxWindow* w, int key)
    {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = key;
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    // A left press at a cell point given in logical grid coordinates, sent to the main
    // grid window as a mouse event.
    static void PressAtLogical(CMyGridCtrl* grid, const wxPoint& logical)
    {
        const wxPoint inGrid = grid->CalcScrolledPosition(logical);
        const wxPoint device = inGrid - grid->GetGridWindow()->GetPosition() +
                               wxPoint(grid->GetRowLabelSize(), grid->GetColLabelSize());
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = device.x;
        down.m_y = device.y;
        down.SetEventObject(grid->GetGridWindow());
        grid->GetGridWindow()->GetEventHandler()->ProcessEvent(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.m_x = device.x;
        up.m_y = device.y;
        up.SetEventObject(grid->GetGridWindow());
        grid->GetGridWindow()->GetEventHandler()->ProcessEvent(up);
        guitest::ProcessEvents();
    }
    // A drag of the splitter's sash by dx pixels with the X server's pointer, from the
    // middle of the sash (y halfway down), as a user drags it; then the sash is waited for.
    static void DragSash(wxSplitterWindow* splitter, int dx, int steps = 8)
    {
        const int y = splitter->GetClientSize().y / 2;
        const int fromX = splitter->GetSashPosition() + splitter->GetSashSize() / 2;
        const int before = splitter->GetSashPosition();
        guitest::CRealPointer pointer;
        pointer.Drag(guitest::ScreenPoint(splitter, {fromX, y}), guitest::ScreenPoint(splitter, {fromX + dx, y}),
                     steps);
        guitest::PumpUntil([&] { return splitter->GetSashPosition() != before; });
        guitest::ProcessEvents();
    }

    // A mouse event at the centre of a cell, sent to the main grid window.
    static void MouseAtCell(CMyGridCtrl* grid, int row, int col, wxEventType type)
    {
        grid->MakeCellVisible(row, col);
        const wxRect r = grid->CellToRect(row, col);
        const wxPoint device = grid->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2)) -
                               grid->GetGridWindow()->GetPosition() +
                               wxPoint(grid->GetRowLabelSize(), grid->GetColLabelSize());
        wxMouseEvent e(type);
        e.m_x = device.x;
        e.m_y = device.y;
        e.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
        e.SetEventObject(grid->GetGridWindow());
        grid->GetGridWindow()->GetEventHandler()->ProcessEvent(e);
    }
    // A click on a cell, and a double click (which starts editing it).
    static void ClickOnCell(CMyGridCtrl* grid, int row, int col)
    {
        MouseAtCell(grid, row, col, wxEVT_LEFT_DOWN);
        MouseAtCell(grid, row, col, wxEVT_LEFT_UP);
        guitest::ProcessEvents();
    }
    static void DoubleClickOnCell(CMyGridCtrl* grid, int row, int col)
    {
        MouseAtCell(grid, row, col, wxEVT_LEFT_DOWN);
        MouseAtCell(grid, row, col, wxEVT_LEFT_UP);
        MouseAtCell(grid, row, col, wxEVT_LEFT_DCLICK);
        MouseAtCell(grid, row, col, wxEVT_LEFT_UP);
        guitest::ProcessEvents();
    }
    // A text typed over the current cell: the first character starts the editor (whole
    // text selected), the others go to the editor; Enter ends the edit.
    static void TypeIntoCell(CMyGridCtrl* grid, int row, int col, const wxString& text)
    {
        ClickOnCell(grid, row, col);
        ASSERT_FALSE(text.empty());
        SendChar(grid->GetGridWindow(), static_cast<int>(text[0].GetValue()));
        guitest::ProcessEvents();
        CGridCellEdit* editor = grid->GetOpenTextEditor();
        ASSERT_NE(editor, nullptr) << row << "," << col;
        for (std::size_t i = 1; i < text.length(); ++i)
            SendChar(editor->GetTextCtrl(), static_cast<int>(text[i].GetValue()));
        SendKeyDown(editor->GetTextCtrl(), WXK_RETURN);
        guitest::ProcessEvents();
    }

    static wxPoint BoxCentre(CMyGridCtrl* grid, int row, int col)
    {
        const wxRect box = CMyGridCellCheck::BoxRect(*grid, grid->CellToRect(row, col));
        return wxPoint(box.x + box.width / 2, box.y + box.height / 2);
    }

    // Saves what a window shows as a PNG in the build tree's artifacts. GTK draws the
    // window into a picture of its own, so windows of other tests on the same display
    // cannot cover it; without GTK's drawing the screen is copied.
    bool Screenshot(wxWindow* w, const std::string& name)
    {
        // Painted on the screen first: a window not mapped yet blits black.
        PumpUntil([w] { return w->IsShownOnScreen(); }, 3000);
        w->Refresh();
        w->Update();
        PumpUntil([] { return false; }, 300);
        const wxSize size = w->GetClientSize();
        if (size.x <= 0 || size.y <= 0)
            return false;
        const fs::path dir = fs::path(QV_ARTIFACT_DIR);
        std::error_code ec;
        fs::create_directories(dir, ec);
        const std::string path = (dir / name).string();
        if (DrawnByGtk(w, path))
            return true;
        wxBitmap bmp(size);
        {
            wxMemoryDC mem(bmp);
            wxClientDC client(w);
            mem.Blit(0, 0, size.x, size.y, &client, 0, 0);
        }
        return bmp.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    }
    // The window's widget drawn by GTK into a picture of its own, written as PNG.
    static bool DrawnByGtk(wxWindow* w, const std::string& path)
    {
        const wxImage image = guitest::WindowImage(w);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        return image.IsOk() && image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    }

    void RemoveSpy()
    {
        if (!m_spy)
            return;
        if (wxDocument* d = m_spy->GetDocument())
            d->RemoveView(m_spy);
        delete m_spy;
        m_spy = nullptr;
    }
    CHintSpy* AddSpy(CMZ640SetDoc* doc)
    {
        m_spy = new CHintSpy;
        m_spy->SetDocument(doc);
        return m_spy;
    }

    fs::path m_folder;
    std::string m_savedFolder;
    CHintSpy* m_spy = nullptr;
};

} // namespace condtest
