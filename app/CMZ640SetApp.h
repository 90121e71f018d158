// The application object: start-up (profile, settings, document templates, main
// window, LOGON, recorder scan), the commands that exist without a document, and the
// settings written back at exit. It holds the application settings as members.
//
// It is not the toolkit's application class: CQV580CtlApp (the wxApp of the program)
// creates one and forwards OnInit/OnExit, and tests create their own.
#pragma once

#include "app/logic/AppSettings.h"
#include "app/logic/SoundPlayer.h"

#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CMainFrame;
class IChannelDialogs;
class wxConfigBase;
class wxDocManager;
class wxDocTemplate;
class wxDocument;
class wxAuiMDIParentFrame;

class CMZ640SetApp : public wxEvtHandler, public AppSettings {
public:
    CMZ640SetApp();
    ~CMZ640SetApp() override;

    // ---- start-up and exit ----
    // The whole start-up; with logon false it stops before the LOGON dialog.
    // Returns false only when the main window cannot be created.
    bool InitInstance(bool logon = true);
    // Profile store: config (owned by the caller) or, when null, the program's profile
    // file (model/AppPaths.h); when that file is missing and the profile of earlier
    // versions (~/.QV580CTL) is a regular file, its entries are taken over once.
    void InitProfile(wxConfigBase* config = nullptr);
    // The profile file in use (empty with a profile store given by the caller).
    const std::string& GetProfilePath() const { return m_profilePath; }
    void ReadSettings();
    // Finishes cut-off recordings and interrupted file changes and removes stale
    // temporaries in the program's folders, on a thread of its own (the start does not
    // wait for it).
    void RecoverOwnFolders(const std::string& hddFolder);
    // Waits until that recovery has ended and its reports are delivered. Window's thread.
    void WaitForStartRecovery();
    // What the recovery of files did or left: to the log of the open document, else to
    // stderr, on the window's thread in the order told. From any thread.
    void ReportFileRecovery(const std::string& text);
    void CreateTemplates();
    bool CreateMainFrame(bool show = true);
    // LOGON, then scans with Retry until a recorder document is open or the user stops.
    void RunLogon();
    // Installs the channel grid's setting dialogs (calculated, F/V and bridge channels).
    void InstallSettingDialogs();
    // Deletes the monitor templates and writes the settings.
    int ExitInstance();
    void WriteSettings();

    // ---- queries ----
    // Open documents of the condition template whose current recorder index is valid.
    int GetConnectedCount() const;
    // No document of the condition template is acquiring.
    bool IsNoDocAcquiring() const;
    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    wxDocManager* GetDocManager() const { return m_docManager; }
    wxDocTemplate* GetConditionTemplate() const { return m_condTemplate; }
    // The monitor template for a chart type: 0 the digit-list one, any other the common one.
    wxDocTemplate* GetMonitorTemplate(int chartType) const;

    // ---- operations ----
    // Scans for recorders behind the progress dialog (10 s limit, Cancel honoured), lets
    // the user choose and opens the chosen ones as one document.
    void ScanDevices();
    // The IP setting sequence of the IP Setting command.
    void IpSettingSequence();
    // Opens a recorder list or a condition file through the condition template.
    wxDocument* OpenDocumentFile(const wxString& text);
    // The file dialog of the condition template (".c2d" filter).
    bool DoPromptFileName(wxString& fileName, const wxString& title, long style, bool open);
    // Checks that the NI-6525 device exists; shows "NI-6525 (name) does not exist!" when not.
    bool CheckNI6525();
    // The option sheet: settings in, and after OK out, with the hints to the documents
    // (a changed chart type rebuilds their monitor frames).
    void OptionSettingSequence();
    // The physical-unit dialog on RegPhyUnits; after OK hint 1 goes to every document.
    void RegisterPhyUnitSequence();
    // The auto-save dialog on AutoSave, AS_Mode and AS_FilePath.
    void MaxMinValueSequence();
    // Plays the log sound asynchronously (silent when the file or the device is missing).
    void PlayLogSound();
    std::string GetLogSoundFile() const;

    // ---- replaceable services (tests) ----
    // One discovery round: true with the reply text when a recorder answered.
    std::function<bool(std::string& reply)> m_finder;
    // Sets a recorder's address; 1 on success.
    std::function<int(const std::string& oldIp, const std::string& newIp, const std::string& mask,
                      const std::string& gateway)> m_ipSetter;
    // Monotonic milliseconds for the scan's time limit.
    std::function<long long()> m_clock;
    void SetSoundPlayer(std::unique_ptr<ISoundPlayer> player) { m_sound = std::move(player); }
    // The USB input library as the program loads it (absolute path in the program folder).
    std::string GetUsbLibraryPath() const;
    std::function<bool()> m_usbProbe;

private:
    void OnCommScan(wxCommandEvent&);
    void OnUpdateCommScan(wxUpdateUIEvent&);
    void OnCommIpSetting(wxCommandEvent&);
    void OnAppAbout(wxCommandEvent&);
    // View ACQ file: the View ACQ Files dialog over View_Folder with Viewer_Pgm; both are
    // taken back only when it ends with Close.
    void OnFileViewAcq(wxCommandEvent&);
    void OnUpdateNoDocAcquiring(wxUpdateUIEvent&);
    void OnUpdateAlways(wxUpdateUIEvent&);
    void OnOptionSetting(wxCommandEvent&);
    void OnOptionRegPhyUnit(wxCommandEvent&);
    void OnOptionMaxMin(wxCommandEvent&);

    wxConfigBase* m_config = nullptr;
    bool m_ownsConfig = false;
    std::string m_profilePath;
    wxDocManager* m_docManager = nullptr;
    wxDocTemplate* m_condTemplate = nullptr;
    wxDocTemplate* m_moniTemplates[2] = {nullptr, nullptr};
    CMainFrame* m_mainFrame = nullptr;
    std::unique_ptr<ISoundPlayer> m_sound;
    // The channel grid's setting dialogs, installed while this object lives.
    std::unique_ptr<IChannelDialogs> m_channelDialogs;
    // The start's recovery of the program's folders, and the reports of any thread not
    // yet handed to the window's thread.
    std::thread m_startRecovery;
    std::mutex m_reportLock;
    std::vector<std::string> m_reports;
    void DeliverRecoveryReports();
};

// The running application object (nullptr when none exists).
CMZ640SetApp* GetApp();

// The profile store over wxConfig, group "/QV580CTL_SECTION" (or another section).
std::unique_ptr<ISettingsStore> MakeConfigStore(wxConfigBase* config,
                                                const std::string& section = AppSettings::kSection);
