/*
 * Runs the card commands through ICardOps and keeps the tree and both lists in step with their
 * results. A successful scan goes through TakeCardStatus into the controller's own vectors;
 * BuildTree, SelectTreeItem and FillSource then derive the tree, the current folder and the source
 * list from that copy. Transfer and Format each hold a CBusy and one recorder command, whose notes
 * and cancel state tell a recorder that was given up from an ordinary failure. That difference
 * decides whether the last listing stays or is cleared.
 */
#include "datafiles/CFileTransferCtl.h"

#include <cstring>
#include <optional>

#include "datafiles/CStagedCopy.h"
#include "datafiles/ICardOps.h"
#include "datafiles/ICopyCalibrator.h"
#include "datafiles/TransferNames.h"
#include "model/CFileChange.h"
#include "model/IUiServices.h"
#include "model/RecorderCommand.h"
#include "model/NumText.h"

namespace {

// A field filled to its last byte has no terminator, so the search for one stops at the field's
// size.
std::string FieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

const char* TransferFailedText(ETransferKind kind)
{
    switch (kind) {
    case ETransferKind::Copy: return "Copy failed !";
    case ETransferKind::Move: return "Move failed !";
    case ETransferKind::Delete: return "Delete failed !";
    }
    // Reached only with a value outside the enumeration.
    return "";
}

// Marks the controller busy and disables its window for the lifetime of the object.
class CFileTransferCtl::CBusy {
public:
    // Guards must not be nested: the destructor clears the flag unconditionally, so an inner one
    // would end the outer one's busy state. Transfer and Format therefore test m_Busy before they
    // create theirs.
    explicit CBusy(CFileTransferCtl& ctl) : m_Ctl(ctl)
    {
        m_Ctl.m_Busy = true;
        if (m_Ctl.m_View) m_Ctl.m_View->SetBusy(true);
    }
    // Runs on every return path, so a declined question or a failure enables the window again.
    ~CBusy()
    {
        m_Ctl.m_Busy = false;
        if (m_Ctl.m_View) m_Ctl.m_View->SetBusy(false);
    }
    CBusy(const CBusy&) = delete;
    CBusy& operator=(const CBusy&) = delete;

private:
    CFileTransferCtl& m_Ctl;
};

// Only a reference is kept, so the card operations must outlive the controller.
CFileTransferCtl::CFileTransferCtl(ICardOps& ops) : m_Ops(ops) {}

CFileTransferCtl::~CFileTransferCtl() = default;

void* CFileTransferCtl::Owner() const
{
    return m_View ? m_View->Owner() : nullptr;
}

// ---- profile -----------------------------------------------------------------------------

void CFileTransferCtl::ReadProfile(IProfileSection& section, const std::string& defaultFolder)
{
    // FillTarget takes its folder from this profile, so the profile has to be read before Open for
    // the stored folder to be shown.
    m_Profile.Read(section, defaultFolder);
    m_Source.SetSortState(m_Profile.srcLastColumn, m_Profile.srcLastAsc);
    m_Target.SetSortState(m_Profile.tgtLastColumn, m_Profile.tgtLastAsc);
}

void CFileTransferCtl::WriteProfile(IProfileSection& section)
{
    // While the dialog runs, the lists hold the current sort state; the profile's fields are stale
    // until they are copied here.
    m_Profile.srcLastColumn = m_Source.LastColumn();
    m_Profile.srcLastAsc = m_Source.LastColumnAsc();
    m_Profile.tgtLastColumn = m_Target.LastColumn();
    m_Profile.tgtLastAsc = m_Target.LastColumnAsc();
    m_Profile.Write(section);
}

// ---- opening, tree and lists ---------------------------------------------------------------

std::unique_ptr<CRecorderCommand> CFileTransferCtl::BeginCommand() const
{
    // Callers keep the returned object in a local across their card operations, even where, as in
    // Open, they don't use it again. Without an address the command starts with no recorder added.
    auto command = std::make_unique<CRecorderCommand>("File Transfer", Owner(), m_Log);
    if (const std::string address = m_Ops.Address(); !address.empty()) command->AddRecorders({address});
    return command;
}

bool CFileTransferCtl::Open()
{
    const auto command = BeginCommand();
    if (!m_Ops.Scan(nullptr, Owner())) {
        // A recorder that did not answer is named as that, not as a missing card.
        ShowRecorderFailure(m_Ops.Address(), "The memory card does not exist !");
        return false;
    }
    // The status is taken first because the tree is built from m_Card. A failed scan has returned
    // by now with tree and lists untouched.
    TakeCardStatus();
    ShowUnlisted();
    FillTarget();
    BuildTree(nullptr);
    return true;
}

// Copies the listing in two levels, folder records and then each folder's files, and turns the
// copied pointers to the controller's own vectors. m_Files gets its full size before the loop and
// must not be resized afterwards without setting the pointers again.
void CFileTransferCtl::TakeCardStatus()
{
    const SDataInfo& status = m_Ops.Status();
    // A null folder array counts as no folders, whatever dir_count says.
    const std::uint32_t count = status.dirs ? status.dir_count : 0;
    m_Dirs.assign(status.dirs, status.dirs + count);
    m_Files.assign(count, {});
    for (std::uint32_t d = 0; d < count; ++d) {
        const SDataDirInfo& dir = status.dirs[d];
        if (dir.files) m_Files[d].assign(dir.files, dir.files + dir.file_count);
        // The count comes from the copied vector: a record with file_count 5 but a null files
        // pointer ends up with 0 files.
        m_Dirs[d].file_count = static_cast<std::uint32_t>(m_Files[d].size());
        m_Dirs[d].files = m_Files[d].empty() ? nullptr : m_Files[d].data();
    }
    // This assignment brings the scan's own folder pointer along, so the lines below must replace
    // it.
    m_Card = status;
    m_Card.dir_count = count;
    m_Card.dirs = m_Dirs.empty() ? nullptr : m_Dirs.data();
}

// The reselect path must not refer to m_CurPath, which SelectTreeItem overwrites while the tree is
// rebuilt; Transfer passes its own copy.
CFileTransferCtl::EScan CFileTransferCtl::Rescan(CRecorderCommand& command, IProgress* progress,
                                                 const std::string* reselect)
{
    if (m_Ops.Scan(progress, Owner())) {
        m_CardUnknown = false;
        TakeCardStatus();
        ShowUnlisted();
        BuildTree(reselect);
        return EScan::Read;
    }
    // Asked before anything is cleared, so that a silent recorder doesn't cost the user the last
    // listing.
    if (GaveUp(command)) {
        m_CardUnknown = true;
        return EScan::GaveUp;
    }
    // The recorder did answer, so the card's state is known: there is no readable listing, and the
    // next command needn't scan first.
    m_CardUnknown = false;
    ClearCard();
    return EScan::Failed;
}

bool CFileTransferCtl::GaveUp(CRecorderCommand& command)
{
    // A cancelled command returns before its notes are fetched, so no message box follows the
    // cancel.
    if (command.IsCancelled()) return true;
    const std::string notes = command.TakeNotes();
    if (notes.empty()) return false;
    Ui().MessageBox(notes, MsgIcon::Exclamation);
    return true;
}

std::string CFileTransferCtl::FailureText(CRecorderCommand& command, const std::string& text, bool& gaveUp)
{
    // Any note counts as giving up. With the note "X", "Copy failed !" becomes two lines, the
    // second being "X". gaveUp is only ever set here, so the caller must start it at false.
    const std::string notes = command.TakeNotes();
    if (command.IsCancelled() || !notes.empty()) gaveUp = true;
    return notes.empty() ? text : text + "\n" + notes;
}

void CFileTransferCtl::BuildTree(const std::string* reselect)
{
    ++m_CardVersion;
    m_Tree.Build(m_Card, reselect);
    // The old folder index means nothing in a new listing; selecting again brings m_CurDir,
    // m_CurPath and the source list in line with it.
    SelectTreeItem(m_Tree.Selected());
}

void CFileTransferCtl::ClearCard()
{
    ++m_CardVersion;
    // Reset together with the two vectors, because m_Card points into them and would otherwise
    // dangle.
    m_Card = SDataInfo{};
    m_Dirs.clear();
    m_Files.clear();
    m_Tree.Clear();
    m_CurDir = -1;
    m_CurPath.clear();
    m_Source.Clear();
}

void CFileTransferCtl::SelectTreeItem(int item)
{
    m_CurDir = m_Tree.Select(item);
    const SDataDirInfo* dir = CurrentFolder();
    // An index that matches no record is turned into -1, so the index and the path agree that
    // there is no folder.
    if (!dir) m_CurDir = -1;
    m_CurPath = dir ? FieldText(dir->rel_path, sizeof dir->rel_path) : std::string();
    FillSource();
}

const SDataDirInfo* CFileTransferCtl::CurrentFolder() const
{
    const SDataInfo& status = m_Card;
    // With 3 folders, index 2 gives the last record and 3 gives nullptr. The returned pointer
    // holds only until the next TakeCardStatus or ClearCard.
    if (m_CurDir < 0 || !status.dirs || static_cast<std::uint32_t>(m_CurDir) >= status.dir_count) return nullptr;
    return &status.dirs[m_CurDir];
}

std::string CFileTransferCtl::CurrentFolderPath() const
{
    return m_CurPath;
}

void CFileTransferCtl::FillSource()
{
    std::vector<STransferEntry> entries;
    if (const SDataDirInfo* dir = CurrentFolder()) {
        for (std::uint32_t k = 0; dir->files && k < dir->file_count; ++k) {
            const SDataFileInfo& f = dir->files[k];
            STransferEntry e;
            e.name = FieldText(f.name, sizeof f.name);
            e.date = FieldText(f.date, sizeof f.date);
            e.size = f.size;
            // The item data is the file's index in the folder record, not its row, so it still
            // identifies the file after the list is sorted. Transfer expects these numbers.
            e.data = static_cast<int>(k);
            entries.push_back(std::move(e));
        }
    }
    // Without a current folder this sets an empty list.
    m_Source.SetEntries(std::move(entries));
}

void CFileTransferCtl::SetTargetFolder(const std::string& folder)
{
    m_Profile.tgtFolder = folder;
    FillTarget();
}

void CFileTransferCtl::FillTarget()
{
    CBusyCursor wait;
    // A copy or calibration that a killed run left half done is finished, and its
    // temporaries removed, before the folder is shown.
    if (!m_Profile.tgtFolder.empty()) RecoverFolder(m_Profile.tgtFolder);
    m_Target.SetEntries(ScanRecordingFiles(m_Profile.tgtFolder));
}

// ---- calibration ---------------------------------------------------------------------------

bool CFileTransferCtl::CalibrationAvailable() const
{
    return HasCopyCalibrator();
}

void CFileTransferCtl::SetCalibrationOn(bool on)
{
    // With no calibrator installed the call is ignored, so the stored switch is written back as it
    // was read.
    if (CalibrationAvailable()) m_Profile.calChk = on ? 1 : 0;
}

void CFileTransferCtl::SetCalibrationFile(const std::string& path)
{
    if (CalibrationAvailable()) m_Profile.calFile = path;
}

// ---- commands ------------------------------------------------------------------------------

bool CFileTransferCtl::AskOverwrite(const std::string& path)
{
    return Ui().MessageBox(PathText(path) + " already exist. Overwrite ? ", MsgIcon::Question,
                           MsgButtons::YesNo) == MsgResult::Yes;
}

void CFileTransferCtl::ShowUnlisted()
{
    for (const std::string& entry : m_Ops.Unlisted())
        Ui().MessageBox(FormatC("The memory card entry %s could not be listed: its listing answer is longer than "
                                "1023 bytes.",
                                entry.c_str()),
                        MsgIcon::Exclamation);
}

// The recording is assembled in the staged folder, and Place is the last step, so an earlier
// return replaces nothing in the target folder.
CFileTransferCtl::EItem CFileTransferCtl::CopyItem(const STransferNames& names, const std::string& targetFolder)
{
    CStagedCopy staged;
    if (staged.Create(targetFolder) != 0) return EItem::Failed;
    // The header or data file in the way: ask before anything is fetched.
    bool asked = false;
    if (const auto inWay = staged.Existing({names.pcName, names.pcDatName}); !inWay.empty()) {
        // The question names just the first file in the way, but the answer holds for the whole
        // recording.
        if (!AskOverwrite(JoinPcPath(targetFolder, inWay.front()))) return EItem::Skipped;
        // The voice files are known only after the fetch; this keeps the user from being asked a
        // second time for the same recording.
        asked = true;
    }
    if (!m_Ops.Copy(staged.PathOf(names.pcName), names.cardPath)) return EItem::Failed;
    const std::vector<std::string> files = staged.Files(names.pcName, names.pcDatName);
    // The list must start with the data file and end with the header, with voice files in between.
    // Fewer than two entries means one of the pair didn't arrive.
    if (files.size() < 2 || files.front() != names.pcDatName || files.back() != names.pcName) return EItem::Failed;
    // The header names its data file as the PC calls it, before the copy goes into place.
    if (!staged.NameDataFile(names.pcName, names.pcDatName).empty()) return EItem::Failed;
    // A voice file in the way.
    if (const auto inWay = staged.Existing(files);
        !asked && !inWay.empty() && !AskOverwrite(JoinPcPath(targetFolder, inWay.front())))
        return EItem::Skipped;
    return staged.Place(files) == 0 ? EItem::Done : EItem::Failed;
}

// True means the command ran, not that every item succeeded. The first failure ends the loop, and
// items finished before it stay done.
bool CFileTransferCtl::Transfer(ETransferKind kind, const std::vector<int>& items)
{
    if (m_Busy || items.empty() || !CurrentFolder()) return false;
    CBusy busy(*this);
    if (kind == ETransferKind::Delete &&
        Ui().MessageBox("Do you want to delete selected files ?", MsgIcon::Question, MsgButtons::OkCancel) !=
            MsgResult::Ok)
        return false;
    std::unique_ptr<ICopyCalibrator> calibrator;
    if (kind == ETransferKind::Copy && CalibrationOn() && CalibrationAvailable()) {
        calibrator = MakeCopyCalibrator();
        // The template is loaded before the recorder command begins, so a refused one ends the
        // copy without touching the card.
        if (!calibrator || !calibrator->LoadTemplate(m_Profile.calFile)) return false;
    }

    // Everything the loop works on is taken now.
    const SDataDirInfo& dir = *CurrentFolder();
    // A copy, since a rescan rewrites m_CurPath while this path is still needed to map names and
    // reselect the folder.
    const std::string folderPath = m_CurPath;
    const std::string target = m_Profile.tgtFolder;
    // Names are stored instead of indexes because a rescan replaces the records that dir refers
    // to. An invalid index keeps its place: for items 0, 9 and 2 in a folder of 5 files, the
    // messages count 1/3 and 3/3.
    std::vector<std::pair<bool, std::string>> work;
    for (int d : items) {
        const bool valid = d >= 0 && dir.files && static_cast<std::uint32_t>(d) < dir.file_count;
        work.emplace_back(valid, valid ? FieldText(dir.files[d].name, sizeof dir.files[d].name) : std::string());
    }

    const auto command = BeginCommand();
    auto progress = CommandProgress({}, Owner());
    progress->ShowCancel(false);
    // A card that an earlier command left unknown is read first; the items go by name.
    if (m_CardUnknown && Rescan(*command, progress.get(), &folderPath) != EScan::Read) {
        // No item has been touched yet, but the rescan may have cleared the tree, hence true.
        ShowRecorderFailure(m_Ops.Address(), "The memory card does not exist !");
        return true;
    }
    // Shared with the lambda below by reference and read again after the loop to decide about the
    // rescan.
    bool gaveUp = false;
    auto fail = [&] { Ui().MessageBox(FailureText(*command, TransferFailedText(kind), gaveUp), MsgIcon::Error); };
    const int n = static_cast<int>(work.size());
    for (int i = 1; i <= n; ++i) {
        const auto& [valid, cardName] = work[static_cast<std::size_t>(i - 1)];
        if (!valid) continue;
        const std::optional<STransferNames> names = MapCardFile(cardName, folderPath, target);
        if (!names) {
            fail();
            break;
        }
        const char* shown = names->pcName.c_str();
        bool failed = false;
        switch (kind) {
        case ETransferKind::Copy: {
            progress->SetMessage(FormatC("Copying %s ...   %d/%d", shown, i, n));
            const EItem r = CopyItem(*names, target);
            if (r == EItem::Failed) {
                fail();
                failed = true;
            } else if (r == EItem::Done && calibrator) {
                // An item skipped at the overwrite question isn't calibrated, because the file
                // standing there isn't this copy.
                progress->SetMessage(FormatC("Do calibration for %s ...   %d/%d", shown, i, n));
                // A failed calibration stops the remaining items, though this copy is already in
                // place.
                failed = !calibrator->Calibrate(names->pcHdrPath, *progress);
            }
            break;
        }
        case ETransferKind::Move: {
            progress->SetMessage(FormatC("Moving %s ...   %d/%d", shown, i, n));
            // A skipped item stays on the card and the loop goes on. If the delete fails after a
            // good copy, the recording exists in both places.
            const EItem r = CopyItem(*names, target);
            // The card's copy goes only once the PC's stands.
            if (r == EItem::Failed || (r == EItem::Done && !m_Ops.Delete(names->cardPath))) {
                fail();
                failed = true;
            }
            break;
        }
        case ETransferKind::Delete:
            progress->SetMessage(FormatC("Deleting %s ...   %d/%d", shown, i, n));
            if (!m_Ops.Delete(names->cardPath)) {
                fail();
                failed = true;
            }
            break;
        }
        // The breaks inside the switch leave only the switch; this one ends the loop.
        if (failed) break;
        // Integer percent: after item 2 of 3 it is 66, after the last one 100.
        progress->SetPos(100 * i / n);
    }

    // A copy changes nothing on the card, so its listing still holds and no scan is needed.
    if (kind != ETransferKind::Copy) {
        // A recorder given up is not asked again in this command: the next one reads the card.
        if (gaveUp)
            m_CardUnknown = true;
        else
            (void)Rescan(*command, progress.get(), &folderPath);
    }
    // Also done after a failure, since earlier items may have arrived in the folder.
    if (kind != ETransferKind::Delete) FillTarget();
    return true;
}

bool CFileTransferCtl::Format()
{
    if (m_Busy) return false;
    CBusy busy(*this);
    // Asked before the recorder command begins, so declining leaves the recorder alone.
    if (Ui().MessageBox("Do you want to format the card ?", MsgIcon::Question, MsgButtons::OkCancel) != MsgResult::Ok)
        return false;
    const auto command = BeginCommand();
    auto progress = CommandProgress({}, Owner());
    progress->ShowCancel(false);
    // m_Ops.Format takes no progress object, so there is no position to show.
    progress->ShowBar(false);
    progress->SetMessage("Formating ... ");
    if (!m_Ops.Format()) {
        bool gaveUp = false;
        Ui().MessageBox(FailureText(*command, "Format failed!", gaveUp), MsgIcon::Error);
        // The card directory as it was, unless the recorder was given up half way.
        if (gaveUp) m_CardUnknown = true;
        return false;
    }
    (void)Rescan(*command, progress.get(), nullptr);
    // True even when the rescan failed: by then the tree is rebuilt, cleared or marked unknown.
    return true;
}
