// The File Transfer without its window: the card tree, the card folder's files (source
// list) and the PC folder's recording files (target list), their sorting, the profile,
// and the Copy, Move, DEL and Format commands over the card operations. Messages and
// progress go through the UI services; the dialog shows the state and forwards clicks.
//
// While a command runs the dialog is disabled (IFileTransferView::SetBusy) and a second
// command does nothing. The selection and the folders are taken before the command's loop,
// and the card status is never kept across a scan: the current folder is found again by
// its path.
//
// The controller keeps its own copy of the last scan, so the tree and the lists stay
// usable when a command gives the recorder up (its link is closed). A Move, DEL or Format
// that gave the recorder up leaves the card unknown: the next command reads it first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/CCardTree.h"
#include "datafiles/CTransferList.h"
#include "datafiles/SFileTransferProfile.h"

class ICardOps;
class CRecorderCommand;
class ICopyCalibrator;
class IProgress;
struct STransferNames;

// What the controller asks of its window.
class IFileTransferView {
public:
    virtual ~IFileTransferView() = default;
    // Disables (true) or enables the dialog and its controls.
    virtual void SetBusy(bool busy) = 0;
    // The window progress windows and the card scan belong to.
    virtual void* Owner() = 0;
};

enum class ETransferKind { Copy, Move, Delete };

class CFileTransferCtl {
public:
    explicit CFileTransferCtl(ICardOps& ops);
    ~CFileTransferCtl();
    CFileTransferCtl(const CFileTransferCtl&) = delete;
    CFileTransferCtl& operator=(const CFileTransferCtl&) = delete;

    void SetView(IFileTransferView* view) { m_View = view; }
    // Where a cancelled command is told (the document's log; empty: stderr).
    void SetLog(std::function<void(const std::string&)> log) { m_Log = std::move(log); }

    // ---- profile -----------------------------------------------------------------------
    // Reads the section (defaults for missing keys) and gives the lists their sort state.
    void ReadProfile(IProfileSection& section, const std::string& defaultFolder);
    // Writes it back with the lists' current sort state.
    void WriteProfile(IProfileSection& section);
    const SFileTransferProfile& Profile() const { return m_Profile; }

    // ---- opening -----------------------------------------------------------------------
    // Scans the card, fills the target list and builds the tree. False after "The memory
    // card does not exist !": the dialog ends.
    [[nodiscard]] bool Open();

    // ---- card tree and source list -------------------------------------------------------
    const CCardTree& Tree() const { return m_Tree; }
    // A selection in the tree: its folder becomes the current card folder (none when the
    // item carries none) and the source list is filled.
    void SelectTreeItem(int item);
    // The current card folder's record, or nullptr.
    const SDataDirInfo* CurrentFolder() const;
    // Its path below the card root (static 1060); empty without one.
    std::string CurrentFolderPath() const;
    // The card status of the last scan (the controller's own copy).
    const SDataInfo& CardStatus() const { return m_Card; }
    // Changes with every new tree (a scan, a card cleared): the window shows the tree and
    // the source list again when a command changed it.
    unsigned CardVersion() const { return m_CardVersion; }
    // Whether the next command reads the card first.
    bool CardUnknown() const { return m_CardUnknown; }
    CTransferList& Source() { return m_Source; }
    const CTransferList& Source() const { return m_Source; }

    // ---- target folder and list -------------------------------------------------------
    const std::string& TargetFolder() const { return m_Profile.tgtFolder; }
    // A folder chosen by the user; the target list is filled again.
    void SetTargetFolder(const std::string& folder);
    void FillTarget();
    CTransferList& Target() { return m_Target; }
    const CTransferList& Target() const { return m_Target; }

    // ---- calibration -------------------------------------------------------------------
    // Whether copies can be calibrated (a calibrator is installed); without it the switch
    // and the template are shown disabled and left as they are.
    bool CalibrationAvailable() const;
    bool CalibrationOn() const { return m_Profile.calChk != 0; }
    void SetCalibrationOn(bool on);
    const std::string& CalibrationFile() const { return m_Profile.calFile; }
    void SetCalibrationFile(const std::string& path);

    // ---- commands ----------------------------------------------------------------------
    // Copy, Move or DEL of the source items whose item data (file index in the current
    // folder) are given, in list order. Does nothing while busy, without items or without
    // a current folder. False when nothing was done: not asked to go ahead (busy, no
    // items, DEL not confirmed, the calibration template refused); the card was then not
    // read again. A card left unknown is read first (the items are found again by name).
    bool Transfer(ETransferKind kind, const std::vector<int>& items);
    // False when the card directory stays as it was (not confirmed, or the format failed).
    bool Format();
    bool IsBusy() const { return m_Busy; }

private:
    enum class EItem { Done, Skipped, Failed };
    enum class EScan { Read, GaveUp, Failed };
    class CBusy;

    // Copies the card status of the last scan.
    void TakeCardStatus();
    // Reads the card in the running command and builds the tree (reselecting the path):
    // Read; GaveUp when the command gave the recorder up (the last listing stays, the card
    // unknown); Failed when the recorder answered but the card could not be read (no tree).
    EScan Rescan(CRecorderCommand& command, IProgress* progress, const std::string* reselect);
    // Whether the command gave the recorder up (cancelled, or the recorder fell silent:
    // then its notes are shown).
    static bool GaveUp(CRecorderCommand& command);
    // text with the command's notes; gaveUp is set when the command gave the recorder up.
    static std::string FailureText(CRecorderCommand& command, const std::string& text, bool& gaveUp);
    void FillSource();
    void BuildTree(const std::string* reselect);
    void ClearCard();
    // Copies one recording through a private folder into the target folder; asks before an
    // existing file is replaced (No: Skipped, nothing changed).
    EItem CopyItem(const STransferNames& names, const std::string& targetFolder);
    // "<path> already exist. Overwrite ? " for the file that is in the way.
    bool AskOverwrite(const std::string& path);
    // Says which card entries the last scan could not list.
    void ShowUnlisted();
    void* Owner() const;
    // One recorder command per user command: the card scan, a transfer, the format.
    std::unique_ptr<CRecorderCommand> BeginCommand() const;

    ICardOps& m_Ops;
    std::function<void(const std::string&)> m_Log;
    IFileTransferView* m_View = nullptr;
    SFileTransferProfile m_Profile;
    SDataInfo m_Card{};                               // points into the two below
    std::vector<SDataDirInfo> m_Dirs;
    std::vector<std::vector<SDataFileInfo>> m_Files;
    unsigned m_CardVersion = 0;
    bool m_CardUnknown = false;
    CCardTree m_Tree;
    int m_CurDir = -1;               // record index of the current card folder in the status
    std::string m_CurPath;            // its path below the root
    CTransferList m_Source;
    CTransferList m_Target;
    bool m_Busy = false;
};

// The text of a command's failure ("Copy failed !", "Move failed !", "Delete failed !").
const char* TransferFailedText(ETransferKind kind);
