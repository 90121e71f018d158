/*
 * Ties one open document to the toolkit: it opens recorders by address or a condition file, saves
 * conditions, and finds its frames and panes through its views. CreateRecorderDocument and
 * OnOpenDocument are the two ways in, and both reach OpenRecorders when there is only an address
 * list. Commands arrive through handlers bound in the constructor, and the results go out to the
 * views as hints sent by SendHint. Views and frames are looked up afresh for each use rather than
 * stored, so a closed frame leaves no stale pointer here. Closing stops the acquisition first,
 * then writes the default conditions, and only then lets the toolkit close the document.
 */
#include "app/CMZ640SetDoc.h"

#include "app/CLogView.h"
#include "app/CMZ640SetApp.h"
#include "app/CmdUiEvent.h"
#include "app/CMarkMemoDlg.h"
#include "app/Hints.h"
#include "app/IPendingEdits.h"
#include "app/IPrintableView.h"
#include "model/AppPaths.h"
#include "app/logic/DocFiles.h"
#include "app/CMainFrame.h"
#include "datafiles/ui/CFileTransferDlg.h"
#include "editor/CMZ640SetView.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/CPaneLookBar.h"
#include "model/ui/UiHelpers.h"
#include "monitor/CMoniChartFrame.h"
#include "monitor/CMoniChartView.h"
#include "monitor/CMoniDigitListView.h"
#include "monitor/logic/MoniFrameLogic.h"
#include "res/StatusImages.h"
#include "res/resource.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/weakref.h>
#include <wx/filedlg.h>
#include <wx/aui/tabmdi.h>
#include <wx/filename.h>
#include <wx/settings.h>

#include <cstdio>
#include <map>

using namespace qvres;

wxIMPLEMENT_DYNAMIC_CLASS(CMZ640SetDoc, wxDocument);

namespace {

// Ends with a slash because the key name is appended to it directly.
const char* const kDocSection = "/QV580DOC_Section/";

// The folder of the files the program writes for itself (the per-user data folder),
// with a trailing separator. Set once for the whole program when nobody did.
std::string DataFolder()
{
    // The first document fills an empty folder in CRecCnd; later calls find it there and return
    // the same one.
    std::string folder = CRecCnd::GetProgramFolder();
    if (folder.empty()) {
        folder = apppaths::DataFolder();
        CRecCnd::SetProgramFolder(folder);
    }
    return folder;
}

} // namespace

CMZ640SetDoc::CMZ640SetDoc()
{
    m_DataFolder = DataFolder();
    // Created on first use; a folder that cannot be made is reported, not skipped over.
    const std::string error = apppaths::CreateFolder(m_DataFolder);
    // No view is attached while the constructor runs, so AddLog finds no log window and this line
    // goes to stderr.
    if (!error.empty())
        AddLog(CDocCore::DataFolderProblem(m_DataFolder, error));
    // Get(false) does not create a configuration object when none exists; the material path then
    // keeps its initial value.
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        wxString path;
        if (config->Read(wxString(kDocSection) + "Mat_FilePath", &path))
            m_MatFilePath = PathFromWx(path);
    }
    ReadMaterialTable();
    BindCommands();
}

CMZ640SetDoc::~CMZ640SetDoc()
{
    // Needed here as well as in OnCloseDocument, because a document can be deleted without being
    // closed, as CreateRecorderDocument does when the recorders do not open. It must come before
    // the clearing below, which takes away the recorders and conditions.
    StopAcquisition(true);
    m_CurValues.clear();
    m_Conds.clear();
    m_Devices.clear();   // closes every recorder
    m_RecMarks.Clear();
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write(wxString(kDocSection) + "Mat_FilePath", PathToWx(m_MatFilePath));
}

// Each command id gets the update handler, so the enabled state comes from one place. Open, Print
// and Print Preview then get handlers of their own, while Close, Save, Save As and Print Setup
// stay with the framework. Binding those to OnDocCommand too would catch them before the
// framework's handlers.
void CMZ640SetDoc::BindCommands()
{
    for (int id : DocCommandIds()) {
        Bind(wxEVT_UPDATE_UI, &CMZ640SetDoc::OnUpdateDocCommand, this, id);
        // The framework's file commands keep their own handlers.
        if (id == ID_FILE_OPEN || id == ID_FILE_CLOSE || id == ID_FILE_SAVE || id == ID_FILE_SAVE_AS ||
            id == ID_FILE_PRINT || id == ID_FILE_PRINT_PREVIEW || id == ID_FILE_PRINT_SETUP)
            continue;
        Bind(wxEVT_MENU, &CMZ640SetDoc::OnDocCommand, this, id);
    }
    Bind(wxEVT_MENU, &CMZ640SetDoc::OnFileOpen, this, ID_FILE_OPEN);
    Bind(wxEVT_MENU, &CMZ640SetDoc::OnFilePrint, this, ID_FILE_PRINT);
    Bind(wxEVT_MENU, &CMZ640SetDoc::OnFilePrint, this, ID_FILE_PRINT_PREVIEW);
}

// ---- opening, saving, closing ----------------------------------------------------------

CMZ640SetDoc* CMZ640SetDoc::CreateRecorderDocument(wxDocTemplate* tmpl, const std::vector<std::string>& addresses)
{
    if (!tmpl)
        return nullptr;
    // The recorders are opened before the document has any view, so a failure there needs no more
    // than a delete. From InitDocument on the toolkit owns the document and disposes of it itself
    // when the views cannot be created; deleting it here as well would free it twice.
    auto* doc = new CMZ640SetDoc;
    doc->SetDocumentTemplate(tmpl);
    doc->SetDocumentName(tmpl->GetDocumentName());
    if (!doc->OpenRecorders(addresses)) {
        delete doc;
        return nullptr;
    }
    // Adds it to the manager and creates its views.
    if (!tmpl->InitDocument(doc, wxString(), 0))
        return nullptr;
    // OpenRecorders has already set the title, but no view existed then. Setting it again lets the
    // file name notification reach the new frames.
    doc->SetRecorderTitle();
    doc->UpdateAllViews();
    if (wxView* view = doc->GetFirstView())
        view->Activate(true);
    return doc;
}

bool CMZ640SetDoc::OpenRecorders(const std::vector<std::string>& addresses)
{
    // Set before the attempt, so the text asked for remains even when opening fails; m_addresses
    // is empty in that case.
    m_openText = docfiles::RecorderListText(addresses);
    if (!CDocCore::OpenRecorders(addresses)) {
        m_addresses.clear();
        return false;
    }
    m_addresses.clear();
    // The addresses are read back from the devices now held, not copied from the argument, so the
    // title and the list match m_Devices.
    for (const auto& dev : m_Devices)
        m_addresses.push_back(dev->m_Address);
    SetRecorderTitle();
    return true;
}

void CMZ640SetDoc::SetRecorderTitle()
{
    std::string title;
    // Joins with a comma only between entries: addresses a and b give "a,b", and a single one
    // gives just "a".
    for (const std::string& a : m_addresses)
        title += (title.empty() ? "" : ",") + a;
    SetTitle(ToWx(title));
    // The address list is not a file: Save asks for a path.
    SetFilename(wxString(), true);
    SetDocumentSaved(false);
}

bool CMZ640SetDoc::OnOpenDocument(const wxString& path)
{
    // A recorder list or the path of a condition file.
    const std::string text = PathFromWx(path);
    std::string run, rest;
    docfiles::SplitDocumentText(text, run, rest);
    // Text without a rest is a recorder list. With a rest, the whole text, including the part
    // split off into run, goes to OpenConditionFile.
    if (rest.empty())
        return OpenRecorders(docfiles::RecorderListAddresses(run));

    m_openText = text;
    m_addresses.clear();
    if (!OpenConditionFile(text))
        return false;
    SetFilename(path, true);
    SetDocumentSaved(true);
    Modify(false);
    UpdateAllViews();   // views made before the file was read show it now
    return true;
}

bool CMZ640SetDoc::OnNewDocument()
{
    m_openText.clear();
    m_addresses.clear();
    return wxDocument::OnNewDocument();
}

bool CMZ640SetDoc::OnSaveDocument(const wxString& path)
{
    // Replaces the toolkit's own stream writing. The modified flag is cleared only after a
    // successful save, so a failed one leaves the document marked as changed.
    if (!SaveCurrentCondition(PathFromWx(path)))
        return false;
    Modify(false);
    return true;
}

bool CMZ640SetDoc::SaveAs()
{
    // The prompt starts from the current file name, which SetRecorderTitle leaves empty for a
    // recorder document. The pattern is a star plus the extension, so ".c2d" gives "*.c2d".
    std::string path = PathFromWx(GetFilename());
    const std::string filterDesc = GetDocStringField(IDS_QV580SET_DOCSTRING, 3);
    const std::string pattern = "*" + GetDefaultExt();
    if (!PromptFileName(path, "Save As", PromptOverwrite, false, filterDesc, pattern, &pattern))
        return false;
    const wxString wxPath = PathToWx(path);
    if (!OnSaveDocument(wxPath))
        return false;
    // The document is that file now: its frames and tabs take the new name.
    if (!IsRecorderDocument())
        m_openText = path;
    // The title has to be set before SetFilename, whose notification makes the frames read the
    // document's name. A recorder document also takes the file's name as title here, but its
    // m_openText is left as it was.
    SetTitle(wxFileName(wxPath).GetFullName());
    SetFilename(wxPath, true);
    SetDocumentSaved(true);
    UpdateAllViews();
    return true;
}

bool CMZ640SetDoc::OnCloseDocument()
{
    // Not in the middle of a command that waits for the recorders.
    if (IsInDeviceWait())
        return false;
    // The recording is closed with its header first; the recorders get one command time-out.
    StopAcquisition(true);
    // Done while the document still holds its conditions and devices, which the destructor clears.
    WriteDefaultConditions();
    return wxDocument::OnCloseDocument();
}

// ---- hints and log -----------------------------------------------------------------------

void CMZ640SetDoc::SendHint(int hint, wxObject* object)
{
    // The hint lives on the stack and UpdateAllViews calls the views before it returns. A view
    // must therefore copy what it needs and not keep the pointer; the same holds for the objects
    // passed in by AddLog and NotifyMonitorData.
    CHint h(hint, object);
    UpdateAllViews(nullptr, &h);
}

void CMZ640SetDoc::AddLog(const std::string& text)
{
    if (CMZ640SetApp* app = GetApp())
        app->PlayLogSound();
    // Formatted once, so that the log window and stderr get the identical line.
    CLogItem item(FormatLogLine(text));
    SendHint(HINT_LOG_LINE, &item);
    // Without a log window the line would be lost: it goes to stderr as well.
    if (!FindView(CLASSINFO(CLogView)))
        std::fprintf(stderr, "QV580CTL: %s\n", item.m_strText.c_str());
}

wxView* CMZ640SetDoc::FindView(wxClassInfo* info) const
{
    // The loop does not stop at a match: with several views of the class, the last one is
    // returned.
    wxView* found = nullptr;
    for (wxView* view : GetViewsVector())
        if (view && view->IsKindOf(info))
            found = view;
    return found;
}

std::string CMZ640SetDoc::GetDefaultExt()
{
    return GetDocStringField(IDS_QV580SET_DOCSTRING, 4);
}

// ---- frames and panes ---------------------------------------------------------------------

namespace {

// Does nothing for a null view or for a frame that is not a tab of the main window, so callers can
// pass a search result unchecked.
void ActivateFrameOf(wxView* view)
{
    if (auto* frame = dynamic_cast<wxAuiMDIChildFrame*>(view ? view->GetFrame() : nullptr))
        frame->Activate();
}

} // namespace

void CMZ640SetDoc::NotifyMonitorData(const CUpdateDataInfo& info)
{
    CUpdateDataHint hint(info);
    SendHint(HINT_NEW_MONITOR_DATA, &hint);
}

int CMZ640SetDoc::GetScreenWidth() const
{
    return wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
}

CMoniChartFrame* CMZ640SetDoc::FindMonitorFrame() const
{
    // Several views can share one monitor frame; the first view that leads to such a frame is
    // enough.
    for (wxView* view : GetViewsVector())
        if (auto* frame = dynamic_cast<CMoniChartFrame*>(view ? view->GetFrame() : nullptr))
            return frame;
    return nullptr;
}

bool CMZ640SetDoc::IsVoiceCapturing() const
{
    const CMoniChartFrame* frame = FindMonitorFrame();
    return frame && frame->IsVoiceCapturing();
}

wxWindow* CMZ640SetDoc::GetMonitorFrame() const
{
    return FindMonitorFrame();
}

wxWindow* CMZ640SetDoc::GetConditionFrame() const
{
    wxView* view = FindView(CLASSINFO(CMZ640SetView));
    return view ? view->GetFrame() : nullptr;
}

void CMZ640SetDoc::OnMonitorChart()
{
    CMZ640SetApp* app = GetApp();
    // Reduces the chart type to the two template kinds: 0 stays 0, and any other value, say 3,
    // becomes 1. A frame of the right kind is brought to the front instead of being rebuilt.
    const int kind = Settings().ChartType == 0 ? 0 : 1;
    CMoniChartFrame* current = FindMonitorFrame();
    if (current && current->GetKind() == kind) {
        current->Activate();
        current->TakeFocus();
        return;
    }
    wxDocTemplate* wanted = app ? app->GetMonitorTemplate(kind) : nullptr;
    if (!wanted)
        return;
    // Remembered before the new frame is created, because afterwards two monitor frames exist for
    // a moment and FindMonitorFrame could return either. The toolkit closes a document that loses
    // its last view, hence the order of create, then delete.
    wxView* old = current ? current->GetListView() : nullptr;
    // The new frame first: the document never runs out of views on the way.
    if (wxView* view = wanted->CreateView(this, 0))
        ActivateFrameOf(view);
    delete old;   // its frame and the views in it go with it
    // The focus left in the condition frame would bring it back to the front when a
    // dialog or progress window of the arming gives the focus back.
    if (CMoniChartFrame* frame = FindMonitorFrame())
        frame->TakeFocus();
}

bool CMZ640SetDoc::ChartShowsMonitored() const
{
    const CMoniChartFrame* frame = FindMonitorFrame();
    const CMoniChartView* chart = frame ? frame->GetChartView() : nullptr;
    return chart && chart->GetDisplayMode() == 0 && chart->ShowsMonitored();
}

void CMZ640SetDoc::OnHddProgress(std::uint64_t framesWritten)
{
    // Rate and time limit come from the thread information, so without it, or with no data file
    // open, the progress stays as it was. It also stays when HddProgressPos yields no position.
    if (!m_pThreadInfo || !IsDataFileOpen())
        return;
    if (const std::optional<int> pos =
            HddProgressPos(framesWritten, m_pThreadInfo->m_dRate, m_pThreadInfo->m_nTimeLimit))
        SetMonitorProgress(*pos);
}

void CMZ640SetDoc::OnConditionSetting()
{
    ActivateFrameOf(FindView(CLASSINFO(CMZ640SetView)));
}

void CMZ640SetDoc::SetMonitorPaneText(const std::string& text)
{
    m_monitorPaneText = text;
    RefreshStatusPanes();
}

void CMZ640SetDoc::SetMonitorProgress(int pos)
{
    m_monitorProgress = pos;
    RefreshStatusPanes();
}

void CMZ640SetDoc::EnableConditionEditing(bool enable)
{
    for (wxView* view : GetViewsVector())
        if (auto* cond = dynamic_cast<CMZ640SetView*>(view))
            cond->EnableEditing(enable);
}

void CMZ640SetDoc::RefreshStatusPanes()
{
    if (CMoniChartFrame* frame = FindMonitorFrame())
        frame->RefreshPanes();
    // The panes drawn by the document take the state at once, not at the next idle time.
    if (wxWindow* frame = GetConditionFrame())
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

const wxBitmap& CMZ640SetDoc::PaneBitmap(int id)
{
    // One cache serves all documents. An id without an image is stored as an empty bitmap, so it
    // is not looked up again. The returned reference stays valid while further ids are added,
    // since a std::map does not move its elements.
    static std::map<int, wxBitmap> cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
        const char* const* xpm = qvres::StatusBitmapXpm(id);
        it = cache.emplace(id, xpm ? wxBitmap(xpm) : wxBitmap()).first;
    }
    return it->second;
}

void CMZ640SetDoc::OnUpdatePaneState(CPaneLookBar& bar, int field) const
{
    const SPaneLook look = GetStatePane();
    if (look.bitmap == 0) {
        // Offline and the states without a bitmap: the pane's own text.
        bar.ClearFieldLook(field);
        // Compared first so that repeated updates with the same state do not set the text and
        // redraw the bar each time.
        if (bar.GetStatusText(field) != ToWx(look.text))
            bar.SetStatusText(ToWx(look.text), field);
        return;
    }
    bar.SetFieldLook(field, PaneBitmap(look.bitmap), ToWx(look.text));
}

void CMZ640SetDoc::OnUpdatePaneMode(CPaneLookBar& bar, int field) const
{
    const int bitmap = GetModePaneBitmap();
    if (bitmap == 0) {
        bar.ClearFieldLook(field);
        if (!bar.GetStatusText(field).empty())
            bar.SetStatusText(wxString(), field);
        return;
    }
    bar.SetFieldLook(field, PaneBitmap(bitmap), wxString(), true);
}

bool CMZ640SetDoc::AskMarkMemo(const std::string& fileName, std::int64_t point, std::string& memo)
{
    CMarkMemoDlg dlg(DialogParent(), fileName, point);
    // On Cancel the caller's memo is left unchanged.
    if (dlg.ShowModal() != wxID_OK)
        return false;
    memo = dlg.m_strMemo;
    return true;
}

void* CMZ640SetDoc::DocumentWindow() const
{
    return DialogParent();
}

wxWindow* CMZ640SetDoc::DialogParent() const
{
    // A tab of the main window is no top-level window: dialogs belong to the main window.
    wxWindow* window = GetDocumentWindow();
    // Falls back to the document window itself when it has no top-level parent; the result is null
    // when there is no document window.
    if (wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr)
        return top;
    return window;
}

void CMZ640SetDoc::ShowFileTransfer(CDevice& device)
{
    CFileTransferDlg dlg(device, DialogParent());
    dlg.SetLog([this](const std::string& text) { AddLog(text); });
    dlg.ShowModal();
}

std::function<void(int id)> CMZ640SetDoc::MainCommandPoster() const
{
    wxWindow* main = nullptr;
    if (CMZ640SetApp* app = GetApp())
        main = app->GetMainFrame();
    if (!main && wxTheApp)
        main = wxTheApp->GetTopWindow();
    // The returned function holds only this weak reference and not the document, so it may be
    // called after the document is gone. If the window has been destroyed, the call does nothing.
    // The command is queued rather than run directly, so it is handled later from the event loop,
    // after the caller's current work.
    wxWeakRef<wxWindow> target(main);
    return [target](int id) {
        if (!target)
            return;
        wxCommandEvent event(wxEVT_MENU, id);
        wxPostEvent(target.get(), event);
    };
}

bool CMZ640SetDoc::AskRecordingName(std::string& path)
{
    // Proposes the present header path. What the caller had in path is overwritten even if the
    // prompt is then cancelled.
    path = m_HdrPath;
    return PromptFileNameRes(path, qvres::IDS_HDR_RENAME_TITLE, PromptHideReadOnly, false, qvres::IDS_HDR_FILTER,
                             qvres::IDS_HDR_PATTERN, -1);
}

bool CMZ640SetDoc::GetMaxMinTable(SMaxMinTable& table) const
{
    // The first list view decides: if it has no table to give, no other view is asked.
    for (wxView* view : GetViewsVector())
        if (auto* list = dynamic_cast<CMoniListViewBase*>(view))
            return list->GetMaxMinTable(table);
    return false;
}

bool CMZ640SetDoc::AskFileName(EDocFilePrompt kind, std::string& path)
{
    using namespace qvres;
    // The flag after the prompt options tells opening from saving: MaxMin and ImportCal open a
    // file, while ExportCal and SaveCnd save one and ask before overwriting. A value outside these
    // kinds counts as a cancelled prompt.
    switch (kind) {
    case EDocFilePrompt::MaxMin:
        return PromptFileNameRes(path, IDS_MAXMIN_TITLE, PromptHideReadOnly, true, IDS_MAXMIN_FILTER,
                                 IDS_MAXMIN_PATTERN, IDS_MAXMIN_PATTERN);
    case EDocFilePrompt::ExportCal:
        return PromptFileNameRes(path, IDS_CAL_EXPORT_TITLE, PromptHideReadOnly | PromptOverwrite, false,
                                 IDS_CAL_FILTER, IDS_CAL_PATTERN, IDS_CAL_PATTERN);
    case EDocFilePrompt::ImportCal:
        return PromptFileNameRes(path, IDS_CAL_IMPORT_TITLE, PromptFileMustExist, true, IDS_CAL_FILTER,
                                 IDS_CAL_PATTERN, -1);
    case EDocFilePrompt::SaveCnd:
        return PromptFileNameRes(path, IDS_CND_SAVE_TITLE, PromptHideReadOnly | PromptOverwrite, false,
                                 IDS_CND_FILTER, IDS_CND_PATTERN, -1);
    }
    return false;
}

// ---- commands ------------------------------------------------------------------------------

void CMZ640SetDoc::OnDocCommand(wxCommandEvent& event)
{
    // A disabled command does nothing, also when it did not come through a menu.
    RunCommand(event.GetId());
}

void CMZ640SetDoc::OnUpdateDocCommand(wxUpdateUIEvent& event)
{
    ApplyCmdUi(event, CommandUi(event.GetId()));
}

void CMZ640SetDoc::OnFileOpen(wxCommandEvent& event)
{
    if (!IsCurUnitValid()) {
        event.Skip();   // an offline document leaves File Open to the application
        return;
    }
    // Checked here because this handler does not go through RunCommand, and an event can arrive
    // without a menu that would have greyed the command.
    if (!IsCommandEnabled(ID_FILE_OPEN))
        return;
    // The condition template's file prompt.
    std::string path;
    const std::string filterDesc = GetDocStringField(IDS_QV580SET_DOCSTRING, 3);
    const std::string pattern = "*" + GetDefaultExt();
    if (!PromptFileName(path, "Open", PromptHideReadOnly | PromptFileMustExist, true, filterDesc, pattern, nullptr))
        return;
    LoadConditionFile(path);
}

bool CMZ640SetDoc::CommitPendingEdits()
{
    // Stops at the first view that refuses. Views asked before it have already committed and are
    // not rolled back, so false means that some edits may have been taken over.
    for (wxView* view : GetViewsVector())
        if (auto* pending = dynamic_cast<IPendingEdits*>(view))
            if (!pending->CommitPendingEdits())
                return false;
    return true;
}

void CMZ640SetDoc::OnFilePrint(wxCommandEvent& event)
{
    if (!IsCommandEnabled(event.GetId()))
        return;
    // Only the first printable view prints; the command id alone decides between preview and
    // printing.
    for (wxView* view : GetViewsVector())
        if (auto* printable = dynamic_cast<IPrintableView*>(view)) {
            printable->PrintDocument(event.GetId() == ID_FILE_PRINT_PREVIEW);
            return;
        }
}

bool CMZ640SetDoc::HasPrintableView() const
{
    // Uses the same test as OnFilePrint, so true means that the print command will find a view to
    // print.
    for (wxView* view : GetViewsVector())
        if (dynamic_cast<IPrintableView*>(view))
            return true;
    return false;
}
