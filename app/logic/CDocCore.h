// The document's recorders and conditions without any window: opening a list
// of recorders or a condition file, the default-condition files, loading and
// writing conditions, the checks before arming, the next recording name and
// the members the acquisition and the views read; the monitor buffers, arming
// and the acquisition commands with their enabling (CDocCoreAcq.cpp).
//
// CMZ640SetDoc derives from it and routes the hooks (update hints, the
// operation log, the document's modified flag, the monitor and condition
// frames) to the toolkit. Messages and progress go through the UI services.
//
// Threads: everything here runs on the UI thread. The acquisition worker
// reaches the document only through the sink (CAcqSink), and the document
// joins the worker before it deletes the acquisition context.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/AcqSizing.h"
#include "app/logic/CAcqSink.h"
#include "app/logic/CExtInputWorker.h"
#include "app/logic/CRecMarks.h"
#include "app/logic/CThreadInfo.h"
#include "app/logic/DeviceControl.h"
#include "app/logic/DocCommandRules.h"
#include "app/logic/DocDialogs.h"
#include "app/logic/MaxMinFile.h"
#include "app/logic/StatusPanes.h"
#include "app/logic/SCurValue.h"
#include "datafiles/CMyMatData.h"
#include "model/CDevice.h"
#include "model/CMPObject.h"
#include "model/CRecCnd.h"
#include "model/RecorderCommand.h"
#include "monitor/logic/CMonitorRingBuf.h"
#include "monitor/logic/CUpdateDataInfo.h"

// The file prompts of the document's file commands.
enum class EDocFilePrompt { MaxMin, ExportCal, ImportCal, SaveCnd };

class CDocCore {
public:
    // Update hints the document sends.
    static constexpr int kHintCondChanged = 1;
    static constexpr int kHintNewMonitorData = 2;
    static constexpr int kHintChannelDisplay = 3;
    static constexpr int kHintDigitWave = 6;
    static constexpr int kHintBalanceRead = 7;
    static constexpr int kHintResetTimeAxis = 10;
    static constexpr int kHintNextFileName = 12;
    static constexpr int kHintLastFileName = 14;
    static constexpr int kHintCurrentValues = 17;
    // The menu's AddMark flags: ask for a memo.
    static constexpr int kMarkFromMenu = -1;

    CDocCore();
    virtual ~CDocCore();
    CDocCore(const CDocCore&) = delete;
    CDocCore& operator=(const CDocCore&) = delete;

    // ---- hooks the document routes to its framework -------------------------------
    virtual void NotifyViews(int /*hint*/) {}
    virtual void LogLine(const std::string& /*text*/) {}
    virtual bool IsDocModified() const { return m_DocModified; }
    virtual void SetDocModified(bool modified) { m_DocModified = modified; }
    // The names, units, maxima and minima of the first digit list of the document;
    // false when it has none.
    virtual bool GetMaxMinTable(SMaxMinTable& /*table*/) const { return false; }
    // The file prompt of a document command; path holds the proposal and gets the
    // choice. False on Cancel.
    virtual bool AskFileName(EDocFilePrompt /*kind*/, std::string& /*path*/) { return false; }
    // Stores input the views hold back until a focus change (before a command sends,
    // saves or arms); false stops the command.
    [[nodiscard]] virtual bool CommitPendingEdits() { return true; }
    // The new-monitor-data hint with what the transfer changed.
    virtual void NotifyMonitorData(const CUpdateDataInfo& /*info*/) {}
    // Screen width in pixels for the monitor sizing.
    virtual int GetScreenWidth() const { return 1920; }
    // Monitor Chart: open or activate the monitor frame of the ChartType's kind.
    virtual void OnMonitorChart() {}
    // Condition Setting: activate the condition frame.
    virtual void OnConditionSetting() {}
    // The monitor frame's free-text status pane and progress bar.
    virtual void SetMonitorPaneText(const std::string& /*text*/) {}
    virtual void SetMonitorProgress(int /*pos*/) {}
    // Locks (false) or unlocks the condition editing while an acquisition runs.
    virtual void EnableConditionEditing(bool /*enable*/) {}
    // The state panes show m_nRecorderState and the acquisition state.
    virtual void RefreshStatusPanes() {}
    // Frames written to the ".dat" of the current recording.
    virtual void OnHddProgress(std::uint64_t /*framesWritten*/) {}
    // The worker ended by itself (a write failure, a stream error); the acquisition is
    // stopped already.
    virtual void OnAcquisitionEnded(AcqEndReason /*reason*/) { RefreshStatusPanes(); }
    // Asks for the new name of the last recording (the file prompt); false on Cancel.
    virtual bool AskRecordingName(std::string& /*path*/) { return false; }
    // The mark memo dialog: data file name and data point shown, memo edited; false on Cancel.
    virtual bool AskMarkMemo(const std::string& /*fileName*/, std::int64_t /*point*/, std::string& /*memo*/)
    {
        return false;
    }
    // A per-channel chart view in wave mode shows a monitored channel (Digit && Wave).
    virtual bool ChartShowsMonitored() const { return false; }
    // A view that prints the document exists (Print, Print Preview).
    virtual bool HasPrintableView() const { return false; }
    // The toolkit windows dialogs belong to: the monitor frame (nullptr: none) and the
    // document's own (nullptr: the main window).
    virtual void* MonitorWindow() const { return nullptr; }
    virtual void* DocumentWindow() const { return nullptr; }
    // The File Transfer dialog over the recorder's memory card, modal.
    virtual void ShowFileTransfer(CDevice& /*device*/) {}
    // Posts a command (program id) to the main window; callable after the document is gone.
    // Empty: nothing is posted.
    virtual std::function<void(int id)> MainCommandPoster() const { return {}; }
    // The monitor frame's voice recorder is capturing a memo.
    virtual bool IsVoiceCapturing() const { return false; }
    // An action of the external inputs for the running acquisition: runs its command
    // (Pause, Start HDDACQ, Stop ACQ) when that command is enabled.
    virtual void OnExtInput(ExtInputAction action);

    // ---- opening and closing --------------------------------------------------------
    // A condition file as an offline document; shows the read error.
    bool OpenConditionFile(const std::string& path);
    // Connects the recorders in order (dotted addresses). The first that cannot be
    // connected, inventoried or read ends the loop with its message; the ones
    // before it stay. False when none could be opened.
    bool OpenRecorders(const std::vector<std::string>& addresses);
    // Writes each condition to the default-condition file of its list position
    // (replacing it whole), creating the data folder first; a folder or file that
    // cannot be written goes to the operation log.
    void WriteDefaultConditions();
    // The log line for a data folder that cannot be created.
    static std::string DataFolderProblem(const std::string& folder, const std::string& reason);
    // Writes the current condition to path; shows the error.
    bool SaveCurrentCondition(const std::string& path);
    // Reads a condition file into the current condition when it has the same
    // slots and channels; shows why not otherwise.
    bool LoadConditionFile(const std::string& path);

    // ---- material table -----------------------------------------------------------------
    // Reads the table from m_MatFilePath (at opening). A path that is empty or cannot be
    // read leaves the table empty; nothing is shown.
    void ReadMaterialTable();
    // Replaces the table by the file at path (".csv": the short form, by the file name's
    // extension) and takes path as the material file path. On failure the table and the
    // path stay and the reader's error text is returned.
    [[nodiscard]] std::string LoadMaterialFile(const std::string& path);

    // ---- recorder commands ------------------------------------------------------------
    bool LoadCnd();
    // Sends every condition; one that did not reach its recorder whole stays marked as
    // modified (the next Write Cnd or arming sends it whole) and the message says so.
    bool WriteCnd();
    // The note for a recorder a condition did not reach whole.
    static std::string MixedConditionText(const std::string& address);
    // Before arming (mode 0) or remote control (mode 1): the HDD folders must be
    // writable directories; modified conditions are sent after one question.
    bool CheckHddAndSendCnd(int mode);
    void MakeNextFileName();

    // ---- queries --------------------------------------------------------------------
    int GetDeviceCount() const { return static_cast<int>(m_Devices.size()); }
    int GetCondCount() const { return static_cast<int>(m_Conds.size()); }
    bool IsCurUnitValid() const { return m_nCurUnit >= 0 && m_nCurUnit < GetDeviceCount(); }
    CDevice* GetDevice(int i) const;
    CRecCnd* GetCond(int i) const;
    // The current condition, the first one when the index is not valid.
    CRecCnd* GetCurCond() const;
    CDevice* GetCurDevice() const;
    // The first MASTER condition, else the first; -1 without conditions.
    int GetMasterIndex() const;
    CRecCnd* GetMasterCond() const;
    int GetTotalChCount(bool withCalc) const;
    int GetTotalSampleWords(bool withCalc) const;
    bool IsAcquiring() const { return m_pThreadInfo != nullptr; }
    // The number of the running acquisition; 0 while none.
    std::uint64_t GetAcqNumber() const { return m_pThreadInfo ? m_pThreadInfo->m_nAcqNo : 0; }
    // The acquisition's ".dat" is open (under its file lock).
    bool IsDataFileOpen() const { return m_pThreadInfo && m_pThreadInfo->IsDataFileOpen(); }
    // Path of the default-condition file of list position i.
    std::string DefaultConditionPath(int i) const;
    // Starts a table of n entries with no value seen.
    void ResetCurrentValues(int n);

    // ---- monitor buffers ------------------------------------------------------------
    // Replaces the monitor buffer and the current-value table; false (neither held)
    // when rows or channels are below 1 or the memory cannot be obtained.
    [[nodiscard]] bool AllocMonitorBuffer(std::int64_t rows, int channels, double startTime, double rowInterval);
    // Moves the compressed rows into the monitor buffer; hint 2 when rows were moved.
    void UpdateMonitorData();
    // Copies the acquisition's current-value table; hint 17.
    void UpdateMaxMin();

    // ---- arming and acquisition ---------------------------------------------------------
    // Arms the recorders (or hands them to remote control) and starts the worker.
    // A refusal names its cause and leaves every recorder as it was.
    [[nodiscard]] bool StartAcquisition(AcqMode mode, bool resetTimeAxis);
    // Closes an open recording with its header first; then, in a device wait, stops card
    // recording, the external inputs and the worker (which disarms the recorders) and reads
    // the states; deletes the context. forClose (the document closes): the recorders get
    // one command time-out (CDevice::GetOpenTimeout), then their links are closed, and the
    // recorders it may leave armed (also by an earlier disarm) are named in a message.
    void StopAcquisition(bool forClose = false);

    // ---- device waits ---------------------------------------------------------------
    // A recorder command of this document (model/RecorderCommand.h) for its recorders, with
    // the document's window and log; it joins the command that runs already.
    std::unique_ptr<CRecorderCommand> BeginCommand(const std::string& name);
    // Runs work (recorder commands, joins of workers that wait on recorders) on a thread of
    // its own while the running command's window keeps the windows painting (the document's
    // own command when none runs). Meanwhile the document's commands are refused and the
    // acquisition's messages held until after the command. closeLinksAtDeadline: after one
    // command time-out every recorder's link is closed, which ends every wait on them at once.
    void RunDeviceWait(const std::string& message, const std::function<void()>& work,
                       bool closeLinksAtDeadline = false);
    // A recorder command runs (its waits pump the window events).
    bool IsInDeviceWait() const { return CRecorderCommand::IsRunning(); }
    // Opens again the links a command gave up (a recorder that did not answer, Cancel).
    void ReopenLinks();
    // The recorders' addresses in list order.
    std::vector<std::string> Addresses() const;
    // Recorders a disarm could not reach, or found armed when the document opened: Stop
    // ARMED is offered for them while no acquisition runs. 0: no, else the DeviceCmd + 1 that
    // disarms it (Arm or Remote).
    std::vector<int> m_LeftArmed;
    bool IsAnyLeftArmed() const;
    // Stop ARMED without an acquisition: disarms the recorders left armed, reads every
    // recorder's state and says which may still be armed.
    void DisarmLeftArmed();
    // Arming without the recorders and the worker: the checks, the sizes, the monitor
    // buffer, the context with its buffers and the conditions' copies. frames gets the
    // library ring's frames. A refusal names its cause and leaves no context.
    [[nodiscard]] bool CreateAcqContext(AcqMode mode, bool resetTimeAxis, std::int64_t* frames = nullptr);
    [[nodiscard]] bool StartDevices(DeviceCmd kind, std::int64_t frames);
    [[nodiscard]] bool StopDevices(DeviceCmd kind);
    // The recorders in list order with their role and frame words.
    std::vector<SAcqDevice> DeviceList() const;
    // The sizing input of the current conditions and settings.
    SAcqSizingInput SizingInput() const;
    // Milliseconds Stop ARMED waits before it reads the state again.
    int m_nStopSettleMs = 500;
    // Bytes a recording part may reach before the next part starts (tests lower it).
    std::uint64_t m_nSplitBytes = CThreadInfo::kSplitBytes;
    // How far, in time and in recording time, a recording's header may lag behind its
    // rows (tests lower it).
    std::chrono::milliseconds m_HeaderPeriod = CThreadInfo::kHeaderPeriod;
    // Called by the worker at the start of every pass (tests stall it there).
    std::function<void()> m_AcqPassHook;
    // The external inputs: the USB input library (empty: the program folder's) and the
    // period between two reads of the inputs.
    std::string m_ExtInputLibPath;
    std::chrono::milliseconds m_ExtInputPeriod = CExtInputWorker::kPollPeriod;

    // ---- commands and entry points --------------------------------------------------------
    void OnCommGotoArmed();
    void OnRemoteControl();
    void OnCommStopArmed();
    // 32777 Start (HDD+CARD)ACQ, 32778 Start HDDACQ, 32779 Start CARDACQ (program ids).
    void OnCommStartAcq(int id);
    // Stops card recording and closes the recording; a request for another recording
    // than the open one is ignored.
    void OnCommStopAcq(std::uint64_t recording = CThreadInfo::kAnyRecording);
    // flags: kMarkFromMenu asks for a memo; otherwise the low 16 bits are the memo number.
    void AddMark(int flags);
    void OnCommPause();
    void OnResetMaxMin();
    void ShowAcqFileName();
    // A recording could not be opened or written (the worker's file error): a recording
    // the worker closed gets its header, then the error is shown once (with the rows it
    // cost to make room for the header on a full disk).
    void OnAcqFileError(std::uint64_t recording, const std::string& text);
    // The worker ended: after a fault, the open recording gets its header, the cause is
    // shown and the acquisition is stopped; then OnAcquisitionEnded.
    void AcqEnded(AcqEndReason reason, const std::string& text);
    // Rewrites the comments of the last recording's headers (every part) from the master
    // condition. With rename, asks for a new name first and moves the recording there
    // (every part, data files first); an existing recording of that name is replaced only
    // after "<path> already exist. Overwrite ? " is answered Yes, No asks for a name
    // again. Errors are shown; false on any failure or Cancel.
    bool EditHeaderComments(bool rename);
    // Balance All (F10): stops the acquisition, balances every recorder with a balanceable
    // channel, reads the state, warns about residuals over BalWarnPercent and re-arms
    // keeping the time axis. A failure or a Yes to the warning leaves them disarmed.
    void OnCommBalanceAll();
    // Balance Ch: the same for the channels chosen in the balance-channel dialog on the
    // current recorder; Cancel re-arms without balancing.
    void OnCommBalanceCh();
    // RTC: the clock dialog with the current recorder.
    void OnCommRtc();
    // Card Info: reads the current recorder's card status again.
    void OnCardInfo();
    // File Transfer with the current recorder.
    void OnCommFileTransfer();
    // The CAN setting dialogs; a changed database closes the document and scans again.
    void OnCanSetting(ECanSetting kind);
    // XCP Set: starts the XCP download of every slot of card type 11 of the current condition.
    void OnOptionXcpSet();
    // Watch Dog Start: opens the attached relay with the current condition's watchdog
    // period (under the relay lock); a relay that does not open is logged.
    void OnCommWatchDogStart();
    // Advanced Trigger Setting: the dialog edits copies of the current condition's start
    // and stop lists; OK replaces both lists and marks the document modified.
    void OnOptionAdvTrigger();
    // ---- MAX/MIN results, CAL files, card script ------------------------------------------
    // Saves the first digit list's maxima and minima: to AS_FilePath with AutoSave (a file
    // that cannot take the row is kept under a time-stamped name first; problems are
    // logged), else to a file the user chooses, appending when its heading fits.
    void SaveMaxMin();
    // Applies calibration lines to a condition (all rows or none); false when nothing
    // was applied. error gets the reason for a short row.
    [[nodiscard]] bool ImportCal(CRecCnd& cnd, const std::vector<std::string>& lines, std::string* error = nullptr);
    // The lines of the CAL export of a condition.
    static std::vector<std::string> ExportCal(const CRecCnd& cnd);
    // Export CAL, Import CAL and Save As .CND with their prompts and messages.
    void OnFileExportCal();
    void OnFileImportCal();
    void OnFileSaveAsCnd();

    // ---- status panes (no recorder call, no file access) ----------------------------
    SStatePaneInput StatePaneInput() const;
    SPaneLook GetStatePane() const { return StatePane(StatePaneInput()); }
    int GetModePaneBitmap() const;
    // Chart Slot (program ids of slot 1-16): toggles the monitor flag of the slot.
    void OnChartSlot(int id);
    // Digit && Wave: clears DIGIT on every monitored channel when any has it, else sets it.
    void OnDigitWave();
    // The enabling state of the document's commands.
    SDocCmdState GetCmdState() const;
    // Enabled and checked state of a document command, disabled when not built.
    SCmdUi CommandUi(int id) const;
    bool IsCommandEnabled(int id) const { return CommandUi(id).enabled; }
    // Runs a command of the document when its rule enables it; false when it did not run
    // (disabled, or not one of the commands handled here).
    bool RunCommand(int id);

    // ---- rules used by the operations (public for their tests) ------------------------
    // Merges a condition read from a recorder into the document's condition:
    // with the same layout only the recorder's settings are taken, otherwise the
    // recorder's condition whole with default display settings.
    static void MergeRecorderCondition(CRecCnd& doc, const CRecCnd& loaded);
    // Colour 0xFF0000, grid number = list index, grid value from the range text
    // (25000 for a frequency channel in a counting mode).
    static void ApplyDefaultDisplay(CRecCnd& cnd);
    // The master's recording settings into the other conditions; a condition
    // whose base name, times or rate differed is marked modified.
    static void PropagateMaster(const std::vector<CRecCnd*>& conds, int master);

    // ---- members other parts read ----------------------------------------------------
    std::string m_RecBasePath;   // HDD folder + base name of the current recording
    std::string m_HdrPath;
    std::string m_DatPath;
    std::vector<std::unique_ptr<CDevice>> m_Devices;
    std::vector<std::unique_ptr<CRecCnd>> m_Conds;
    int m_nCurUnit = 0;
    std::unique_ptr<CThreadInfo> m_pThreadInfo;      // non-null while acquiring
    std::unique_ptr<CMonitorPeakRingBuf> m_pMonitorBuf;
    std::vector<SCurValue> m_CurValues;              // empty: no table
    int m_nRecorderState = -1;
    std::vector<int> m_RecorderStates;               // every recorder's last state, for display
    std::string m_NextBaseName;
    std::string m_MatFilePath;
    CMyMatData m_MatData;                            // the material table of m_MatFilePath
    int m_MaxMinPending = 0;
    CRecMarks m_RecMarks;                            // marks and pauses of the current recording
    std::int64_t m_nPreTrgCount = 0;
    int m_nRecParts = 0;                             // files of the last recording (1 + splits)
    // Folder of the default-condition files (the program's data folder).
    std::string m_DataFolder;

    // Receives the worker's messages on the UI thread.
    std::shared_ptr<CAcqSink> GetSink() const { return m_pSink; }

private:
    // Asks about residuals over the warning level; true when the user wants to read them
    // (the condition view has been shown).
    bool AskReadResiduals();
    [[nodiscard]] bool PrepareContext(AcqMode mode, const SAcqSizing& sizing);
    // The worker's copies of the conditions, made after the indices were resolved.
    void CopyConditionsForWorker();
    // Writes the header of a closed recording and shows the result in the free-text pane.
    // Rows cut to make room for the header on a full disk are logged and shown (or handed
    // to the caller in note, when given).
    void FinishRecording(const SHddRecording& rec, bool afterFault, std::string* note = nullptr);
    // The header of a recording the worker had to close, when there is one.
    void FinishUnfinished(std::string* note = nullptr);
    // Replaces the comments (and the data file name) in one header's lines.
    void RewriteHeaderLines(std::vector<std::string>& lines, const std::string* newDataName) const;
    // Reads every recorder's state (in a device wait); the first one's becomes the
    // recorder state.
    void ReadRecorderStates();
    // Before arming: reads every recorder's state; recorders found armed (1 or 2) are named
    // and, when the user wants, disarmed first. False when one stays armed (nothing armed).
    bool CheckNoneArmed();
    // Asks whether to disarm the recorders (indices) that report armed, and does so on Yes;
    // the ones that stay armed are left armed (Stop ARMED offered). True when none stays.
    bool OfferDisarm(const std::vector<int>& armed, const std::vector<int>& states);
    // Disarms the recorders (indices) by the way they were armed and reads every state;
    // updates m_LeftArmed; returns the indices of those that may still be armed.
    std::vector<int> DisarmAndRead(const std::vector<int>& indices);
    // The message after a disarm that left recorders (indices) possibly armed.
    std::string MayStillBeArmedText(const std::vector<int>& indices, bool closing = false) const;
    void SetLeftArmed(int index, int how);
    void ApplyRecorderStates(const std::vector<int>& states);
    // Logs the worker's fault and shows it once (a write failure was shown with its file
    // error already, unless that message could not come).
    void TellAcqFault(CThreadInfo& ctx, AcqEndReason reason, const std::string& text, bool fileErrorShown);
    void ResolveIndices(AcqMode mode);
    std::vector<CRecCnd*> CondPointers() const;
    void NumberChannels();
    bool m_DocModified = false;
    std::uint64_t m_nAcqSerial = 0;
    std::shared_ptr<CAcqSink> m_pSink;
};
