// The program's document: one working unit, either a set of connected recorders (a
// recorder document) or one condition file opened without a recorder (an offline
// document). The recorders, conditions and the rules of opening, loading, writing and
// closing live in CDocCore; this class connects them to the document framework:
// opening and saving, update hints, the operation log and the document's commands.
//
// Recorders are opened through CreateRecorderDocument (or OpenRecorders) with a list
// of addresses. The text form "a_b_c_d,e_f_g_h" given to OnOpenDocument is still
// understood; any other text there is a condition file.
#pragma once

#include "app/logic/CDocCore.h"

#include <wx/docview.h>

class CPaneLookBar;
class wxBitmap;

#include <string>
#include <vector>

class CMoniChartFrame;

class CMZ640SetDoc : public wxDocument, public CDocCore {
public:
    CMZ640SetDoc();
    ~CMZ640SetDoc() override;

    // ---- opening, saving, closing ----
    // Creates a document of the template for the recorders, connects them and shows
    // its views; nullptr (and no document) when none could be opened.
    static CMZ640SetDoc* CreateRecorderDocument(wxDocTemplate* tmpl, const std::vector<std::string>& addresses);
    // Connects the recorders (dotted addresses) into this document.
    bool OpenRecorders(const std::vector<std::string>& addresses);
    bool OnOpenDocument(const wxString& path) override;
    bool OnNewDocument() override;
    // Writes the current condition (the first when there is no current recorder).
    bool OnSaveDocument(const wxString& path) override;
    // Asks for a condition file path and saves there (also Save of a recorder document,
    // whose address list is not a file name).
    bool SaveAs() override;
    // Stops an acquisition, writes every condition to its default-condition file, then
    // closes.
    bool OnCloseDocument() override;

    // ---- what the application shell reads ----
    // Recorder addresses in list order ("192.168.1.20"); empty for an offline document.
    const std::vector<std::string>& GetAddresses() const { return m_addresses; }
    // The text or path the document was opened with.
    const std::string& GetOpenText() const { return m_openText; }
    bool IsRecorderDocument() const { return !m_Devices.empty(); }

    // Sends an update hint with its object to every view of the document.
    void SendHint(int hint, wxObject* object = nullptr);
    // Plays the log sound, then sends the log line ("%X" time, a blank, text) to the
    // document's log views.
    void AddLog(const std::string& text);

    // The last view of this document of the class, or nullptr.
    wxView* FindView(wxClassInfo* info) const;
    // The filter extension of the condition template (".c2d").
    static std::string GetDefaultExt();

    // ---- CDocCore hooks ----
    void NotifyViews(int hint) override { SendHint(hint); }
    void LogLine(const std::string& text) override { AddLog(text); }
    bool IsDocModified() const override { return IsModified(); }
    void SetDocModified(bool modified) override { Modify(modified); }
    // Asks the views to store input they hold back (the condition frame's file name).
    bool CommitPendingEdits() override;
    void NotifyMonitorData(const CUpdateDataInfo& info) override;
    int GetScreenWidth() const override;
    // Activates the monitor frame of the ChartType's kind, or replaces one of the other
    // kind by a new frame from the ChartType's template.
    void OnMonitorChart() override;
    void OnConditionSetting() override;
    void SetMonitorPaneText(const std::string& text) override;
    void SetMonitorProgress(int pos) override;
    void EnableConditionEditing(bool enable) override;
    void RefreshStatusPanes() override;
    bool AskMarkMemo(const std::string& fileName, std::int64_t point, std::string& memo) override;
    bool ChartShowsMonitored() const override;
    // The progress bar from the frames written to the open ".dat".
    void OnHddProgress(std::uint64_t framesWritten) override;
    void* MonitorWindow() const override { return GetMonitorFrame(); }
    bool IsVoiceCapturing() const override;
    void* DocumentWindow() const override;
    // The window dialogs of this document are modal to: the main window holding its tab.
    wxWindow* DialogParent() const;
    // The File Transfer dialog over the recorder's card, parented to the document's window.
    void ShowFileTransfer(CDevice& device) override;
    // Posts to the program's main window; does nothing once that window is gone.
    std::function<void(int id)> MainCommandPoster() const override;

    // The update handlers of the state pane (indicator 3) and the mode pane (indicator 6):
    // they store what the field shows (bitmap and text); the bar draws it when it paints.
    void OnUpdatePaneState(CPaneLookBar& bar, int field) const;
    void OnUpdatePaneMode(CPaneLookBar& bar, int field) const;
    // The pane bitmap of a resource id (140, 142-148, 150, 151); an invalid one for others.
    static const wxBitmap& PaneBitmap(int id);
    // The file prompt for the new name of the last recording ("Input a new file name").
    bool AskRecordingName(std::string& path) override;
    // The first digit list's maxima and minima.
    bool GetMaxMinTable(SMaxMinTable& table) const override;
    // The file prompts of SaveMax/Min, Export CAL, Import CAL and Save As .CND.
    bool AskFileName(EDocFilePrompt kind, std::string& path) override;

    // What the monitor frame's free-text pane and progress bar show.
    const std::string& GetMonitorPaneText() const { return m_monitorPaneText; }
    int GetMonitorProgress() const { return m_monitorProgress; }
    // The frame windows of the document's monitor and condition views (nullptr: none).
    wxWindow* GetMonitorFrame() const;
    CMoniChartFrame* FindMonitorFrame() const;
    wxWindow* GetConditionFrame() const;

    // ---- commands ----
    // A command of the document from a menu, an accelerator or posted: it runs only when
    // its enabling rule allows it now.
    void OnDocCommand(wxCommandEvent& event);
    void OnUpdateDocCommand(wxUpdateUIEvent& event);
    // File Open of a recorder document: a condition file into the current condition.
    // Without a valid current recorder the command goes on to the application's File Open.
    void OnFileOpen(wxCommandEvent& event);
    // A view that prints exists (app/IPrintableView.h): Print and Print Preview.
    bool HasPrintableView() const override;
    // Print and Print Preview go to the view that prints, whichever frame is active.
    void OnFilePrint(wxCommandEvent& event);

private:
    void BindCommands();
    void SetRecorderTitle();

    std::string m_openText;
    std::vector<std::string> m_addresses;
    std::string m_monitorPaneText;
    int m_monitorProgress = 0;

    wxDECLARE_DYNAMIC_CLASS(CMZ640SetDoc);
};
