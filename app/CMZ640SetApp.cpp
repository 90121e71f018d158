/*
 * Carries the program from start to exit. InitInstance opens the profile, reads the settings,
 * makes the document templates and the main window, and may run the logon; each step uses what the
 * one before it set up. The menu handlers edit the settings held in this object and reach open
 * documents through the document manager, telling recorder documents from monitor ones by their
 * template. File recovery runs on its own thread and hands its reports through a locked queue to
 * the window's thread. ExitInstance joins that thread, saves the history and settings, and then
 * deletes the manager.
 */
#include "app/CMZ640SetApp.h"

#include "app/CChildFrame.h"
#include "app/CMZ640SetDoc.h"
#include "app/CMainFrame.h"
#include "app/CProfileFile.h"
#include "datafiles/SFileTransferProfile.h"
#include "model/CFileChange.h"
#include "app/ConnectDialogs.h"
#include "datafiles/ui/CViewAcqFilesDlg.h"
#include "monitor/CMoniDigitListView.h"
#include "model/AppPaths.h"
#include "app/logic/CNI6525Ctrl.h"
#include "app/logic/CTusbsInLib.h"
#include "app/logic/ExtInputRules.h"
#include "app/logic/ConnectLogic.h"
#include "app/logic/DocFiles.h"
#include "app/logic/HddRecovery.h"
#include "app/Hints.h"
#include "app/logic/OptionHints.h"
#include "editor/CAutoSaveSetDlg.h"
#include "editor/CChannelDialogs.h"
#include "model/CRecCnd.h"
#include "editor/CMZ640SetView.h"
#include "editor/COptionSheet.h"
#include "editor/CPhyUnitDlg.h"
#include "model/CChCnd.h"
#include "devlink/qv580dll.h"
#include "editor/CanSetDialogs.h"
#include "app/DocDialogsInstall.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"
#include "model/RecorderCommand.h"
#include "model/ui/CProgressDlg.h"
#include "model/ui/CWxUiServices.h"
#include "model/ui/WindowStacking.h"
#include "res/resource.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace qvres;

namespace {

// Set by the constructor and cleared by the destructor of the same object, so GetApp and
// GetMdiParent give null outside its lifetime.
CMZ640SetApp* g_app = nullptr;

// How long LOGON waits for the window manager to take the main window.
constexpr int kMainWindowMapWaitMs = 3000;

// Keeps settings of one section in a wxConfig, key K of section S at "/S/K". The config is
// borrowed and may be null: reads then fail and writes do nothing. A failed read leaves the
// caller's variable untouched, so a default set beforehand survives.
class CConfigStore : public ISettingsStore {
public:
    CConfigStore(wxConfigBase* config, const std::string& section)
        : m_config(config), m_group("/" + ToWx(section) + "/") {}

    bool ReadString(const std::string& key, std::string& value) override
    {
        wxString v;
        if (!m_config || !m_config->Read(m_group + ToWx(key), &v))
            return false;
        value = FromWx(v);
        return true;
    }
    bool ReadInt(const std::string& key, long& value) override
    {
        wxString v;
        if (!m_config || !m_config->Read(m_group + ToWx(key), &v))
            return false;
        long out = 0;
        // The whole text must be a number once blanks are trimmed: " 12 " gives 12, "12x" fails.
        // The local variable keeps a partly converted number away from the caller.
        if (!v.Trim(true).Trim(false).ToCLong(&out))
            return false;
        value = out;
        return true;
    }
    void WriteString(const std::string& key, const std::string& value) override
    {
        if (m_config)
            m_config->Write(m_group + ToWx(key), ToWx(value));
    }
    void WriteInt(const std::string& key, long value) override
    {
        // Written as text so no locale formatting can reach it.
        if (m_config)
            m_config->Write(m_group + ToWx(key), wxString::Format("%ld", value));
    }
    // Paths use PathFromWx and PathToWx in place of the text conversions; reading and writing must
    // stay a matching pair.
    bool ReadPath(const std::string& key, std::string& path) override
    {
        wxString v;
        if (!m_config || !m_config->Read(m_group + ToWx(key), &v))
            return false;
        path = PathFromWx(v);
        return true;
    }
    void WritePath(const std::string& key, const std::string& path) override
    {
        if (m_config)
            m_config->Write(m_group + ToWx(key), PathToWx(path));
    }

private:
    wxConfigBase* m_config;
    wxString m_group;
};

// A document manager with the four-entry recent-file list. The base class would make
// its list in its own constructor, where this override is not called yet.
class CDocManager : public wxDocManager {
public:
    CDocManager() : wxDocManager(0, false) { Initialize(); }
    wxFileHistory* OnCreateFileHistory() override { return new wxFileHistory(kRecentFiles); }
    static constexpr int kRecentFiles = 4;
};

// Copies every entry of `from` below `path` into `to`, as text.
void CopyProfile(wxConfigBase& from, wxConfigBase& to, const wxString& path)
{
    from.SetPath(path);
    // The root "/" is kept and "/A" becomes "/A/", so the names below can be appended directly.
    const wxString prefix = path.EndsWith("/") ? path : path + "/";
    wxString name;
    long index = 0;
    // The names are collected before anything is copied, because the recursive calls change the
    // current path of `from`, which would upset a running enumeration.
    std::vector<wxString> entries, groups;
    for (bool more = from.GetFirstEntry(name, index); more; more = from.GetNextEntry(name, index))
        entries.push_back(name);
    for (bool more = from.GetFirstGroup(name, index); more; more = from.GetNextGroup(name, index))
        groups.push_back(name);
    for (const wxString& entry : entries) {
        wxString value;
        if (from.Read(prefix + entry, &value))
            to.Write(prefix + entry, value);
    }
    for (const wxString& group : groups)
        CopyProfile(from, to, prefix + group);
    // Each call returns with `from` at the root. This does not disturb the calling level, which
    // works with absolute names.
    from.SetPath("/");
}

// The steady clock does not jump when the system time is set. Its values are good for differences,
// not as a time of day.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The result ends with a separator, so a file name can be appended as it is.
std::string ProgramFolder()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    wxString dir = exe.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    return PathFromWx(dir);
}

} // namespace

CMZ640SetApp* GetApp()
{
    return g_app;
}

wxAuiMDIParentFrame* GetMdiParent()
{
    return g_app ? static_cast<wxAuiMDIParentFrame*>(g_app->GetMainFrame()) : nullptr;
}

std::unique_ptr<ISettingsStore> MakeConfigStore(wxConfigBase* config, const std::string& section)
{
    return std::make_unique<CConfigStore>(config, section);
}

CMZ640SetApp::CMZ640SetApp()
{
    g_app = this;
    SetSettings(this);
    // The finder and the address setter below are the calls through which ScanDevices and
    // IpSettingSequence reach the recorder. The command object lives until the call has returned.
    m_finder = [](std::string& reply) {
        char buf[260];
        std::memset(buf, 0, sizeof buf);
        const CRecorderCommand command("Scan");
        if (!Kbt().FindQv580(buf))
            return false;
        // Ends the text within the buffer, so a reply is at most 255 characters long.
        buf[255] = '\0';
        reply = buf;
        return true;
    };
    m_ipSetter = [](const std::string& oldIp, const std::string& newIp, const std::string& mask,
                    const std::string& gateway) {
        // The arrays start zeroed and strncpy leaves the last byte alone, so each text stays
        // terminated; one longer than 63 characters is cut.
        char a[64] = {}, b[64] = {}, c[64] = {}, d[64] = {};
        std::strncpy(a, oldIp.c_str(), sizeof a - 1);
        std::strncpy(b, newIp.c_str(), sizeof b - 1);
        std::strncpy(c, mask.c_str(), sizeof c - 1);
        std::strncpy(d, gateway.c_str(), sizeof d - 1);
        const CRecorderCommand command("IP Setting");
        return Kbt().SetQv580IP(a, b, c, d);
    };
    // Loads the library with its three functions and frees it again at once.
    m_usbProbe = [this] { return CTusbsInLib::Probe(GetUsbLibraryPath()); };
    m_clock = NowMs;
    // A silent player stands in until InitInstance has made the main window, so log sounds asked
    // for earlier do nothing.
    m_sound = std::make_unique<CNullSoundPlayer>();

    Bind(wxEVT_MENU, &CMZ640SetApp::OnCommScan, this, ID_COMM_SCAN);
    Bind(wxEVT_UPDATE_UI, &CMZ640SetApp::OnUpdateCommScan, this, ID_COMM_SCAN);
    Bind(wxEVT_MENU, &CMZ640SetApp::OnCommIpSetting, this, ID_COMM_IP_SETTING);
    Bind(wxEVT_UPDATE_UI, &CMZ640SetApp::OnUpdateAlways, this, ID_COMM_IP_SETTING);
    Bind(wxEVT_MENU, &CMZ640SetApp::OnAppAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &CMZ640SetApp::OnFileViewAcq, this, ID_FILE_VIEW_ACQ);
    Bind(wxEVT_UPDATE_UI, &CMZ640SetApp::OnUpdateNoDocAcquiring, this, ID_FILE_VIEW_ACQ);
    // The CAN settings without a recorder (a recorder document answers these itself).
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowCanPSettingDialog(m_mainFrame, nullptr); }, ID_OPTION_CANP_SETTING);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowCanQSettingDialog(m_mainFrame, nullptr, false); },
         ID_OPTION_CANQ_SETTING);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowCanQSettingDialog(m_mainFrame, nullptr, true); },
         ID_OPTION_CANFD_SETTING);
    for (int id : {ID_OPTION_CANP_SETTING, ID_OPTION_CANQ_SETTING, ID_OPTION_CANFD_SETTING})
        Bind(wxEVT_UPDATE_UI, &CMZ640SetApp::OnUpdateAlways, this, id);
    Bind(wxEVT_MENU, &CMZ640SetApp::OnOptionSetting, this, ID_OPTION_SETTING);
    Bind(wxEVT_MENU, &CMZ640SetApp::OnOptionRegPhyUnit, this, ID_OPTION_REG_PHYUNIT);
    Bind(wxEVT_MENU, &CMZ640SetApp::OnOptionMaxMin, this, ID_OPTION_MAXMIN);
    for (int id : {ID_OPTION_SETTING, ID_OPTION_REG_PHYUNIT, ID_OPTION_MAXMIN})
        Bind(wxEVT_UPDATE_UI, &CMZ640SetApp::OnUpdateNoDocAcquiring, this, id);
    // The dialogs the documents' service commands open.
    InstallDocumentDialogs();
}

CMZ640SetApp::~CMZ640SetApp()
{
    // The thread uses this object, so it must end first; destroying a std::thread that is still
    // joinable would also terminate the program.
    if (m_startRecovery.joinable())
        m_startRecovery.join();
    if (m_ownsConfig) {
        // The global pointer is cleared before the config is deleted, and just when it still
        // points to this one.
        if (wxConfigBase::Get(false) == m_config)
            wxConfigBase::Set(nullptr);
        delete m_config;
    }
    // The monitor templates are not registered with the manager, so this class deletes them. After
    // ExitInstance the pointers are null and the loop has no effect.
    for (wxDocTemplate*& t : m_moniTemplates) {
        delete t;
        t = nullptr;
    }
    // If another application object has registered itself since, its registration stays in place.
    if (g_app == this) {
        g_app = nullptr;
        SetFileRecoveryReport({});
    }
    SetSettings(nullptr);
    // The registered dialogs die with this object, so the registration is withdrawn unless someone
    // has replaced it.
    if (GetChannelDialogs() == m_channelDialogs.get())
        SetChannelDialogs(nullptr);
}

std::string CMZ640SetApp::GetUsbLibraryPath() const
{
    // The platform's name for the USB input library, only in the program folder.
    return UsbInputLibraryPath(ProgramFolder);
}

std::string CMZ640SetApp::GetLogSoundFile() const
{
    return ProgramFolder + "Windows XP Default.wav";
}

void CMZ640SetApp::PlayLogSound()
{
    if (m_sound)
        m_sound->PlayAsync(GetLogSoundFile());
}

bool CMZ640SetApp::InitInstance(bool logon)
{
    // Installed before the profile and the settings are read, because ReadSettings already starts
    // the recovery that produces reports.
    SetFileRecoveryReport([this](const std::string& text) { ReportFileRecovery(text); });
    InitProfile();
    ReadSettings();
    CreateTemplates();
    if (!CreateMainFrame(true))
        return false;
    m_sound = MakeSystemSoundPlayer();
    InstallSettingDialogs();
    if (logon)
        RunLogon();
    return true;
}

void CMZ640SetApp::InstallSettingDialogs()
{
    // The dialogs object is made once and kept; a repeated call just registers it again.
    if (!m_channelDialogs)
        m_channelDialogs = std::make_unique<CChannelDialogs>();
    SetChannelDialogs(m_channelDialogs.get());
}

// A config handed in stays the caller's and leaves m_profilePath as it was. Without one, the
// program opens its own profile, makes it the global config and deletes it in the destructor.
void CMZ640SetApp::InitProfile(wxConfigBase* config)
{
    if (config) {
        m_config = config;
        m_ownsConfig = false;
    } else {
        // Nothing may create a profile of its own at the toolkit's default path.
        wxConfigBase::DontCreateOnDemand();
        m_profilePath = apppaths::ProfileFile();
        // Judged before the interrupted saves are finished and the store is opened, so it tells
        // whether a profile was there at the start.
        const bool fresh = !apppaths::Exists(m_profilePath);
        // Saved through the program's own atomic replace; what an interrupted save left goes.
        CProfileFile::FinishInterruptedSaves(m_profilePath);
        m_config = new CProfileFile(kAppName, kVendor, m_profilePath);
        m_ownsConfig = true;
        wxConfigBase::Set(m_config);
        // The profile of earlier versions is read once; the exit writes the new file.
        const std::string legacy = apppaths::LegacyProfileFile();
        // The old profile is taken over just when there was no new one; otherwise old values would
        // overwrite newer settings. It must also be a regular file that can be read.
        if (fresh && apppaths::IsRegularFile(legacy) && ::access(legacy.c_str(), R_OK) == 0) {
            wxFileConfig old(kAppName, kVendor, PathToWx(legacy), wxString(), wxCONFIG_USE_LOCAL_FILE);
            // Expansion is switched off before the copy, so a stored "$HOME/x" is carried over
            // literally and not as the present user's folder.
            old.SetExpandEnvVars(false);
            CopyProfile(old, *m_config, "/");
        }
    }
    // Stored paths are taken as written: no "$VAR" or "%VAR%" expansion on reading.
    if (m_config)
        m_config->SetExpandEnvVars(false);
}

void CMZ640SetApp::ReadSettings()
{
    auto store = MakeConfigStore(m_config);
    // The conditions' default HDD folder is the per-user data folder.
    const std::string hddFolder =
        CRecCnd::GetProgramFolder().empty() ? apppaths::DataFolder() : CRecCnd::GetProgramFolder();
    // The leading :: picks the function at the top of the file; the plain name inside a method
    // means the settings member.
    Read(*store, ::ProgramFolder(), m_usbProbe,
         [] { Ui().MessageBox("TSUBSIN.DLL Not Found!", MsgIcon::Error); }, hddFolder);
    // Comes after Read because the recovery also covers View_Folder, which is one of the settings.
    RecoverOwnFolders(hddFolder);
}

void CMZ640SetApp::RecoverOwnFolders(const std::string& hddFolder)
{
    // Recordings a kill cut off are finished, changes of files that a killed run left
    // half done are finished, and its stale temporaries removed, in the folders the
    // program writes: on a thread of its own, so that a large folder never holds the
    // start. Whatever writes one of these folders passes the recovery's lock
    // (model/CFileChange.h) and so comes after it.
    std::vector<std::string> recordings, folders;
    // Leaves out empty, missing and repeated folders: if View_Folder equals the HDD folder, it is
    // handled once.
    auto add = [](std::vector<std::string>& list, const std::string& f) {
        if (!f.empty() && apppaths::Exists(f) && std::find(list.begin(), list.end(), f) == list.end())
            list.push_back(f);
    };
    for (const std::string& f : {hddFolder, View_Folder}) add(recordings, f);
    // The transfer target is added to this list alone: its half-done file changes are recovered,
    // but no recordings are finished there.
    folders = recordings;
    if (m_config) {
        wxString target;
        if (m_config->Read("/" + ToWx(SFileTransferProfile::kSection) + "/Tgt_Folder", &target))
            add(folders, PathFromWx(target));
    }
    // An earlier recovery must be joined first, since assigning to a joinable std::thread
    // terminates the program.
    WaitForStartRecovery();
    // The lists are captured by copy because the local ones are gone while the thread still runs.
    m_startRecovery = std::thread([this, recordings, folders] {
        for (const std::string& f : recordings)
            for (const std::string& line : FinishInterruptedRecordings(f)) ReportFileRecovery(line);
        for (const std::string& f : folders) RecoverFolder(f);
    });
}

// After the join, reports may still sit in the queue because their deferred delivery has not run
// yet; they are delivered here.
void CMZ640SetApp::WaitForStartRecovery()
{
    if (m_startRecovery.joinable())
        m_startRecovery.join();
    DeliverRecoveryReports();
}

// May be called from the recovery thread as well as the window's thread. The text is queued in
// either case, so a report made on the window's thread cannot overtake earlier ones.
void CMZ640SetApp::ReportFileRecovery(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(m_reportLock);
        m_reports.push_back(text);
    }
    // In their order, on the window's thread.
    if (Ui().IsUiThread())
        DeliverRecoveryReports();
    else
        Ui().CallAfter([this] { DeliverRecoveryReports(); });
}

void CMZ640SetApp::DeliverRecoveryReports()
{
    // The whole queue is taken in one swap, so the lock is not held while the documents log.
    // Several deferred calls may be pending; those that find the queue empty do nothing.
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> lock(m_reportLock);
        texts.swap(m_reports);
    }
    // The log of an open condition document, else stderr (at the start there is none).
    CMZ640SetDoc* doc = nullptr;
    // With several condition documents open, the last in the manager's list gets the texts.
    if (!texts.empty() && m_docManager)
        for (wxDocument* d : m_docManager->GetDocumentsVector())
            if (auto* c = dynamic_cast<CMZ640SetDoc*>(d); c && c->GetDocumentTemplate() == m_condTemplate)
                doc = c;
    for (const std::string& text : texts) {
        if (doc)
            doc->AddLog(text);
        else
            std::fprintf(stderr, "QV580CTL: %s\n", text.c_str());
    }
}

void CMZ640SetApp::WriteSettings()
{
    auto store = MakeConfigStore(m_config);
    Write(*store);
    if (!m_config)
        return;
    // The folder must exist before Flush writes the file. A config handed in has no profile path,
    // so this step and the message below are left out for it.
    if (!m_profilePath.empty()) {
        const std::string folder = apppaths::ParentFolder(m_profilePath);
        const std::string error = apppaths::CreateFolder(folder);
        if (!error.empty())
            std::fprintf(stderr, "QV580CTL: cannot create the settings folder %s: %s\n", folder.c_str(),
                         error.c_str());
    }
    if (!m_config->Flush() && !m_profilePath.empty())
        std::fprintf(stderr, "QV580CTL: cannot write the settings file %s\n", m_profilePath.c_str());
}

void CMZ640SetApp::CreateTemplates()
{
    // The templates are made once; a second call keeps the manager and its documents.
    if (m_docManager)
        return;
    m_docManager = new CDocManager;
    // The condition template: the condition frame with its channel grid.
    const std::string filter = GetDocStringField(IDS_QV580SET_DOCSTRING, 3);
    // The extension includes its dot: ".c2d" gives the pattern "*.c2d" and, without the first
    // character, the extension "c2d". The field must not be empty, since substr(1) would throw.
    const std::string ext = GetDocStringField(IDS_QV580SET_DOCSTRING, 4);   // ".c2d"
    m_condTemplate = new wxDocTemplate(
        m_docManager, ToWx(filter), "*" + ToWx(ext), wxString(), ToWx(ext.substr(1)),
        ToWx(GetDocStringField(IDS_QV580SET_DOCSTRING, 5)), "QV580SetView",
        CLASSINFO(CMZ640SetDoc), CLASSINFO(CMZ640SetView));
    // The two monitor templates are kept but not registered: not offered by New or Open.
    for (int i = 0; i < 2; ++i) {
        m_moniTemplates[i] = new wxDocTemplate(
            m_docManager, "QV580 Monitor", "*.c2d", wxString(), "c2d", "QV580Set.Document",
            i == 0 ? "MoniDigitListView" : "MoniCommonDigitListView", CLASSINFO(CMZ640SetDoc),
            i == 0 ? CLASSINFO(CMoniDigitListView) : CLASSINFO(CMoniCommonDigitListView), wxTEMPLATE_INVISIBLE);
        // The template's constructor has registered it with the manager. Taking it out again also
        // leaves its deletion to this class.
        m_docManager->DisassociateTemplate(m_moniTemplates[i]);
    }
}

wxDocTemplate* CMZ640SetApp::GetMonitorTemplate(int chartType) const
{
    // Type 0 selects the digit list; any other value selects the common digit list.
    return m_moniTemplates[chartType == 0 ? 0 : 1];
}

bool CMZ640SetApp::CreateMainFrame(bool show)
{
    // A second call keeps the existing window and reports success.
    if (m_mainFrame)
        return true;
    DisableToolkitMenuBarKey();
    m_mainFrame = new CMainFrame(m_docManager, this);
    // A main window without its menu bar counts as a failed start, and InitInstance then returns
    // false.
    if (!m_mainFrame->GetMenuBar())
        return false;
    if (m_docManager && m_config) {
        // The first menu is attached before the history is loaded, because loading puts the
        // entries into the menus known at that moment.
        if (wxMenuBar* bar = m_mainFrame->GetMenuBar())
            if (wxMenu* file = bar->GetMenu(0))
                m_docManager->FileHistoryUseMenu(file);
        m_docManager->FileHistoryLoad(*m_config);
    }
    m_mainFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        // Destroy events from child windows can arrive here too, so the sender is compared. Once
        // the pointer is null, GetMdiParent returns null as well.
        if (e.GetEventObject() == m_mainFrame)
            m_mainFrame = nullptr;
        e.Skip();
    });
    if (wxTheApp)
        wxTheApp->SetTopWindow(m_mainFrame);
    if (show) {
        // Maximised before it is shown, so it does not first appear at its normal size; Update
        // then paints it without waiting for the event loop.
        m_mainFrame->Maximize(true);
        m_mainFrame->Show(true);
        m_mainFrame->Update();
    }
    return true;
}

void CMZ640SetApp::RunLogon()
{
    // A window manager stacks a dialog shown over a window it has not taken yet below
    // that window: LOGON waits until the main window is on the screen.
    if (m_mainFrame && m_mainFrame->IsShown())
        WaitUntilMappedOnScreen(m_mainFrame, kMainWindowMapWaitMs);
    CLogonDlg logon(m_mainFrame);
    if (logon.ShowModal() != CLogonDlg::kConnectId)
        return;   // NOCON: offline, no document
    // Scans until a recorder document is connected or the user gives up. A cancelled scan or a
    // declined connection also leaves the count at 0 and brings up the Retry question.
    for (;;) {
        ScanDevices();
        if (GetConnectedCount() > 0)
            return;   // tabbed children are shown whole; nothing to maximise or cascade
        if (Ui().MessageBox("No QV580 connection!", MsgIcon::Exclamation, MsgButtons::RetryCancel) !=
            MsgResult::Retry)
            return;
    }
}

int CMZ640SetApp::ExitInstance()
{
    // Joined while the manager still exists, so the last reports can reach an open document's log.
    WaitForStartRecovery();
    // These go before the manager, because a template's destructor calls the manager it was made
    // with.
    for (wxDocTemplate*& t : m_moniTemplates) {
        delete t;
        t = nullptr;
    }
    // The history is put into the config first, and WriteSettings then flushes it together with
    // the settings.
    if (m_docManager && m_config)
        m_docManager->FileHistorySave(*m_config);
    WriteSettings();
    m_sound.reset();
    delete m_docManager;   // deletes the registered template
    m_docManager = nullptr;
    m_condTemplate = nullptr;
    return 0;
}

// Counts documents, not addresses: one made by the condition template with a valid current unit
// counts as one. Monitor documents share the class, so the template tells them apart.
int CMZ640SetApp::GetConnectedCount() const
{
    int count = 0;
    if (!m_docManager)
        return 0;
    for (wxDocument* d : m_docManager->GetDocumentsVector()) {
        auto* doc = dynamic_cast<CMZ640SetDoc*>(d);
        if (doc && doc->GetDocumentTemplate() == m_condTemplate && doc->IsCurUnitValid())
            ++count;
    }
    return count;
}

void CMZ640SetApp::OnFileViewAcq(wxCommandEvent&)
{
    // Repeats the test of the menu's update handler, since the state may have changed after the
    // item was last enabled.
    if (!IsNoDocAcquiring())
        return;
    CViewAcqFilesDlg dlg(m_mainFrame, View_Folder, Viewer_Pgm, m_mainFrame);
    if (dlg.ShowModal() != wxID_OK)
        return;
    View_Folder = dlg.GetFolder();
    Viewer_Pgm = dlg.GetViewer();
}

void CMZ640SetApp::OnUpdateNoDocAcquiring(wxUpdateUIEvent& event)
{
    event.Enable(IsNoDocAcquiring());
}

// True as well when there is no manager or no document. One acquiring condition document is enough
// to block the commands that ask here.
bool CMZ640SetApp::IsNoDocAcquiring() const
{
    if (!m_docManager)
        return true;
    for (wxDocument* d : m_docManager->GetDocumentsVector()) {
        auto* doc = dynamic_cast<CMZ640SetDoc*>(d);
        if (doc && doc->GetDocumentTemplate() == m_condTemplate && doc->IsAcquiring())
            return false;
    }
    return true;
}

wxDocument* CMZ640SetApp::OpenDocumentFile(const wxString& text)
{
    if (!m_condTemplate)
        return nullptr;
    // The template makes the document with its view before the file is read, so a failed read has
    // to take both down again.
    wxDocument* doc = m_condTemplate->CreateDocument(text, wxDOC_SILENT);
    if (!doc)
        return nullptr;
    doc->SetDocumentName(m_condTemplate->GetDocumentName());
    if (!doc->OnOpenDocument(text)) {
        doc->DeleteAllViews();   // the document goes with its last view
        return nullptr;
    }
    doc->UpdateAllViews();
    if (wxView* view = doc->GetFirstView())
        view->Activate(true);
    return doc;
}

// Adds the open or save flag to the given style. On cancel fileName keeps its value.
bool CMZ640SetApp::DoPromptFileName(wxString& fileName, const wxString& title, long style, bool open)
{
    const wxString filter = ToWx(GetDocStringField(IDS_QV580SET_DOCSTRING, 3)) + "|*.c2d";
    wxFileDialog dlg(m_mainFrame, title, wxString(), fileName, filter,
                     style | (open ? wxFD_OPEN : wxFD_SAVE));
    if (dlg.ShowModal() != wxID_OK)
        return false;
    fileName = dlg.GetPath();
    return true;
}

bool CMZ640SetApp::CheckNI6525()
{
    return CheckNI6525Device(*NI6525, NI6525_DeviceName);
}

// Finds recorders, lets the user confirm or choose, and opens one document for all the chosen
// addresses. Each way of declining returns without a message; the callers look at
// GetConnectedCount to learn the outcome.
void CMZ640SetApp::ScanDevices()
{
    std::vector<std::string> addresses;
    {
        // The inner block closes the progress window before the next question appears. The hooks
        // refer to that window, so they must not outlive the block either.
        CProgressDlg progress;
        progress.Create(m_mainFrame);
        progress.SetMessage(std::string("Scanning Device ..."));
        connect::ScanHooks hooks;
        hooks.find = m_finder;
        hooks.nowMs = m_clock;
        hooks.cancel = [&] { return progress.CheckCancel(); };
        hooks.progress = [&](long long elapsed) {
            progress.SetMessage(connect::ScanProgressText(elapsed));
            progress.SetPos(connect::ScanProgressPos(elapsed));
        };
        addresses = connect::RunScanLoop(hooks);
    }
    if (addresses.empty())
        return;
    // Several recorders are offered in a list with ticks; a single one needs just a yes or no.
    if (addresses.size() > 1) {
        CSelectConnectionDlg dlg(addresses, Multi_MZ640 == 0, m_mainFrame);
        if (dlg.ShowModal() != wxID_OK)
            return;
        // Reduces the list in place to the ticked addresses, which are then passed on to the
        // document.
        connect::KeepChecked(addresses, dlg.m_checks);
        if (addresses.empty())
            return;   // nothing ticked: nothing to open
    } else if (Ui().MessageBox("Connect to " + addresses[0] + " ?", MsgIcon::Question,
                               MsgButtons::OkCancel) != MsgResult::Ok) {
        return;
    }
    // Recorders open through the explicit entry with the checked address list; the
    // document text form stays for files and compatibility.
    CMZ640SetDoc::CreateRecorderDocument(m_condTemplate, addresses);
}

void CMZ640SetApp::IpSettingSequence()
{
    CIpSettingDlg dlg(m_mainFrame);
    std::vector<std::string> addresses;
    std::string reply;
    bool found = false;
    {
        CProgressDlg progress;
        progress.Create(m_mainFrame);
        progress.SetMessage(std::string("Getting IP address ..."));
        found = m_finder(reply);
    }
    // A reply without a usable address leaves the list empty and is treated like no reply at all.
    if (found)
        connect::ParseFindReply(reply, addresses);
    if (addresses.empty()) {
        if (Ui().MessageBox("No QV580 connection! Continue?", MsgIcon::Error, MsgButtons::OkCancel) !=
            MsgResult::Ok)
            return;
        // Going on without a found recorder starts the dialog from a preset address, which also
        // guarantees that addresses[0] exists below.
        addresses.push_back("192.168.1.201");
    } else if (addresses.size() > 1) {
        CSelectConnectionDlg sel(addresses, true, m_mainFrame);
        if (sel.ShowModal() != wxID_OK)
            return;
        connect::KeepChecked(addresses, sel.m_checks);
        if (addresses.empty())
            return;
    }
    // One recorder is set at a time: if several stay ticked, the first is used. The members are
    // filled before TransferDataToWindow, which copies them into the controls.
    dlg.m_strOldIp = addresses[0];
    dlg.m_strNewIp = "192.168.1.201";
    dlg.m_strMask = "255.255.255.0";
    dlg.m_strGateway = "192.168.1.1";
    dlg.TransferDataToWindow();
    if (dlg.ShowModal() != wxID_OK)
        return;
    // Input the dialog refuses ends the command before anything is sent to the recorder.
    if (!dlg.TransferDataFromWindow())
        return;
    int result = 0;
    {
        CProgressDlg progress;
        progress.Create(m_mainFrame);
        progress.SetMessage(std::string("Setting IP address ..."));
        result = m_ipSetter(dlg.m_strOldIp, dlg.m_strNewIp, dlg.m_strMask, dlg.m_strGateway);
    }
    // Just 1 means success; any other result is reported as a failure.
    if (result == 1)
        Ui().MessageBox("Setting IP OK!\n Please RESET the QV580 device.", MsgIcon::Information);
    else
        Ui().MessageBox("Setting IP failed!", MsgIcon::Error);
}

void CMZ640SetApp::OnCommScan(wxCommandEvent&)
{
    ScanDevices();
    // ScanDevices returns nothing, so the count decides. The message therefore also follows a scan
    // whose connection question was declined.
    if (GetConnectedCount() == 0)
        Ui().MessageBox("No QV580 connection!", MsgIcon::Exclamation, MsgButtons::Ok);
}

void CMZ640SetApp::OnUpdateCommScan(wxUpdateUIEvent& event)
{
    // Scanning is offered while no recorder is connected.
    event.Enable(GetConnectedCount() == 0);
}

void CMZ640SetApp::OnCommIpSetting(wxCommandEvent&)
{
    IpSettingSequence();
}

void CMZ640SetApp::OnUpdateAlways(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

void CMZ640SetApp::OnAppAbout(wxCommandEvent&)
{
    CAboutDlg dlg(m_mainFrame);
    dlg.ShowModal();
}

// ---- option commands -----------------------------------------------------------------------

void CMZ640SetApp::OptionSettingSequence()
{
    // The sheet works on copies of the settings, so leaving it without OK changes nothing.
    COptionSheet sheet(m_mainFrame);
    sheet.m_nMulti = Multi_MZ640;
    sheet.m_nCalRef = CalRef;
    sheet.m_strCalFile = CalFileRef;
    sheet.m_nBalWarnPercent = static_cast<std::int16_t>(BalWarnPercent);
    sheet.m_nChartType = ChartType;
    sheet.m_nYGridCnt = YGridCnt;
    sheet.m_nXWidth = XWidth;
    sheet.m_dXGrid = XGrid;
    sheet.m_nDecimalDigit = Decimal_Digit;
    sheet.m_nExternalSignal = External_Signal;
    sheet.m_nRealTimeMark = RealTimeMark;
    sheet.m_nCtrlInput = CTRL_Input;
    sheet.m_strStartCode = RTM_START_CODE;
    sheet.m_strStopCode = RTM_STOP_CODE;
    sheet.m_strPauseCode = RTM_PAUSE_CODE;
    sheet.m_nNI6525 = NI6525_Enabled;
    sheet.m_strNI6525Device = NI6525_DeviceName;
    sheet.m_usbProbe = m_usbProbe;
    if (sheet.ShowModal() != wxID_OK)
        return;

    Multi_MZ640 = sheet.m_nMulti;
    CalRef = sheet.m_nCalRef;
    CalFileRef = sheet.m_strCalFile;
    External_Signal = sheet.m_nExternalSignal;
    RealTimeMark = sheet.m_nRealTimeMark;
    CTRL_Input = sheet.m_nCtrlInput;
    RTM_START_CODE = sheet.m_strStartCode;
    RTM_STOP_CODE = sheet.m_strStopCode;
    RTM_PAUSE_CODE = sheet.m_strPauseCode;
    NI6525_Enabled = sheet.m_nNI6525;
    // The device is checked when its name has changed and its use is switched on. NI6525_Enabled
    // was assigned just above, so the new choice counts.
    if (sheet.m_strNI6525Device != NI6525_DeviceName) {
        NI6525_DeviceName = sheet.m_strNI6525Device;
        if (NI6525_Enabled)
            CheckNI6525();
    }

    // The old values must be recorded before the assignments below, or no change could be found
    // afterwards.
    const connect::ChartOptions before{BalWarnPercent, XWidth, XGrid, YGridCnt, Decimal_Digit};
    const connect::ChartOptions after{sheet.m_nBalWarnPercent, sheet.m_nXWidth, sheet.m_dXGrid, sheet.m_nYGridCnt,
                                      sheet.m_nDecimalDigit};
    // Compared here because ChartType is overwritten a few lines further down.
    const bool chartTypeChanged = sheet.m_nChartType != ChartType;
    const bool balWarnChanged = after.balWarnPercent != before.balWarnPercent;
    BalWarnPercent = after.balWarnPercent;
    XWidth = after.xWidth;
    XGrid = after.xGrid;
    YGridCnt = after.yGridCnt;
    Decimal_Digit = after.decimalDigit;
    ChartType = sheet.m_nChartType;
    // The balance column, the balance check and the conversions judge by it at once.
    if (balWarnChanged)
        CChCnd::SetBalWarnPercent(BalWarnPercent);
    // If no chart option calls for a hint and the chart type is the same, the documents are left
    // alone.
    if ((connect::ChooseUpdateHints(before, after).empty() && !chartTypeChanged) || !m_docManager)
        return;
    // The documents are collected first, so that rebuilding a monitor below does not happen while
    // the manager's own list is being walked.
    std::vector<CMZ640SetDoc*> docs;
    for (wxDocument* d : m_docManager->GetDocumentsVector())
        if (auto* doc = dynamic_cast<CMZ640SetDoc*>(d); doc && doc->GetDocumentTemplate() == m_condTemplate)
            docs.push_back(doc);
    for (CMZ640SetDoc* doc : docs) {
        // Worked out for each document, because the result depends on whether it has a monitor
        // frame. A rebuild comes before the hints are sent.
        const SOptionNotice notice = OptionNotice(before, after, chartTypeChanged, doc->GetMonitorFrame() != nullptr);
        if (notice.rebuildMonitor)
            doc->OnMonitorChart();
        for (int hint : notice.hints)
            doc->SendHint(hint);
    }
}

void CMZ640SetApp::RegisterPhyUnitSequence()
{
    CPhyUnitDlg dlg(RegPhyUnits, m_mainFrame);
    if (dlg.ShowModal() != wxID_OK || !m_docManager)
        return;
    // Here the hint goes to monitor documents too: there is no test of the template as there is
    // for the options.
    for (wxDocument* d : m_docManager->GetDocumentsVector())
        if (auto* doc = dynamic_cast<CMZ640SetDoc*>(d))
            doc->SendHint(HINT_COND_CHANGED);
}

void CMZ640SetApp::MaxMinValueSequence()
{
    CAutoSaveSetDlg dlg(m_mainFrame);
    // The dialog gets copies, and the settings change together after OK.
    dlg.m_nAutoSave = AutoSave;
    dlg.m_nMode = AS_Mode;
    dlg.m_strPath = AS_FilePath;
    if (dlg.ShowModal() != wxID_OK)
        return;
    AutoSave = dlg.m_nAutoSave;
    AS_Mode = dlg.m_nMode;
    AS_FilePath = dlg.m_strPath;
}

void CMZ640SetApp::OnOptionSetting(wxCommandEvent&)
{
    // This and the two handlers below test again before opening a dialog, so a command that
    // arrives during acquisition does nothing even if its menu item was still enabled.
    if (IsNoDocAcquiring())
        OptionSettingSequence();
}

void CMZ640SetApp::OnOptionRegPhyUnit(wxCommandEvent&)
{
    if (IsNoDocAcquiring())
        RegisterPhyUnitSequence();
}

void CMZ640SetApp::OnOptionMaxMin(wxCommandEvent&)
{
    if (IsNoDocAcquiring())
        MaxMinValueSequence();
}
