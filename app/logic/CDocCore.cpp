/*
 * Keeps recorders and their conditions in two lists matched by position, and moves conditions
 * between recorder, file and memory. Opening fills the lists, loading merges a recorder's
 * condition into the document's, and Write Cnd or the check before arming sends it back. The
 * m_Modified mark of a condition ties these steps together: it is set when the master's settings
 * changed the condition or a send begins, cleared after a complete exchange, and read before
 * arming to choose what to send. After conditions are replaced, the channels have to be numbered
 * again. A document opened from a condition file has one condition and no recorders.
 */
#include "app/logic/CDocCore.h"

#include <algorithm>

#include "model/AppPaths.h"
#include "app/logic/AppSettings.h"
#include "app/logic/DocFiles.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"
#include "model/NumText.h"
#include "model/CTextFile.h"
#include "res/resource.h"

namespace {

constexpr std::uint32_t kDefaultColour = 0xFF0000;

// The leading run of digits and '.' of a range text (trailing blanks removed), as a number.
double GridValue(const std::string& range)
{
    const std::string text(TrimRight(range));
    // "200mV" gives the run "200" and so 200; the unit is not applied. A text that starts with
    // another character, such as "-5", leaves an empty run and gives 0.
    const std::size_t end = text.find_first_not_of("0123456789.");
    const std::string run = text.substr(0, end);
    return run.empty() ? 0.0 : AtoF(run);
}

} // namespace

CDocCore::CDocCore() : m_DataFolder(CRecCnd::GetProgramFolder()), m_pSink(std::make_shared<CAcqSink>(*this)) {}

CDocCore::~CDocCore()
{
    // Messages still queued for this document are dropped from here on.
    m_pSink.reset();
    // The derived part is already destroyed here, so virtual hooks called during this stop reach
    // the versions of CDocCore. A stop that has to update views must come earlier.
    StopAcquisition(true);
}

// ---- material table ----------------------------------------------------------------------

void CDocCore::ReadMaterialTable()
{
    m_MatData.RemoveAll();
    m_MatData.m_Title.clear();
    if (m_MatFilePath.empty())
        return;
    // Loaded aside, so that a file failing partway leaves the cleared table and not some of its
    // rows.
    CMyMatData table;
    if (table.Load(m_MatFilePath).empty())
        m_MatData.Copy(table);
}

std::string CDocCore::LoadMaterialFile(const std::string& path)
{
    CMyMatData table;
    std::string error = table.Load(path);
    if (!error.empty())
        return error;
    m_MatData.Copy(table);
    m_MatData.m_ShortForm = table.m_ShortForm;
    m_MatFilePath = path;
    return {};
}

// ---- queries ---------------------------------------------------------------------------

CDevice* CDocCore::GetDevice(int i) const
{
    return (i >= 0 && i < GetDeviceCount()) ? m_Devices[static_cast<std::size_t>(i)].get() : nullptr;
}

CRecCnd* CDocCore::GetCond(int i) const
{
    return (i >= 0 && i < GetCondCount()) ? m_Conds[static_cast<std::size_t>(i)].get() : nullptr;
}

CRecCnd* CDocCore::GetCurCond() const
{
    // The unit index is checked against the recorder list as well as the condition list. Without
    // recorders it is never valid, so an offline document gets condition 0.
    if (IsCurUnitValid() && m_nCurUnit < GetCondCount()) return GetCond(m_nCurUnit);
    return GetCond(0);
}

CDevice* CDocCore::GetCurDevice() const { return IsCurUnitValid() ? GetDevice(m_nCurUnit) : nullptr; }

int CDocCore::GetMasterIndex() const
{
    for (int i = 0; i < GetCondCount(); ++i)
        if (m_Conds[static_cast<std::size_t>(i)]->SYNC == CRecCnd::SyncMaster) return i;
    return m_Conds.empty() ? -1 : 0;
}

// For an empty list the index is -1, which the range check in GetCond turns into a null pointer;
// callers must test for it.
CRecCnd* CDocCore::GetMasterCond() const { return GetCond(GetMasterIndex()); }

int CDocCore::GetTotalChCount(bool withCalc) const
{
    int n = 0;
    for (const auto& c : m_Conds) n += c->CountOnChannels(withCalc);
    return n;
}

int CDocCore::GetTotalSampleWords(bool withCalc) const
{
    int n = 0;
    for (const auto& c : m_Conds) n += c->GetFrameWords(withCalc);
    return n;
}

std::string CDocCore::DefaultConditionPath(int i) const { return docfiles::DefaultConditionFile(m_DataFolder, i); }

// A negative count becomes an empty table; cast directly to size_t it would ask for an enormous
// one.
void CDocCore::ResetCurrentValues(int n) { m_CurValues.assign(n > 0 ? static_cast<std::size_t>(n) : 0, SCurValue{}); }

std::vector<CRecCnd*> CDocCore::CondPointers() const
{
    // The pointers are borrowed from m_Conds and are valid only until entries are removed or
    // replaced, so the list is built anew for each use.
    std::vector<CRecCnd*> out;
    for (const auto& c : m_Conds) out.push_back(c.get());
    return out;
}

void CDocCore::NumberChannels() { CRecCnd::AssignChannelNumbers(CondPointers()); }

// ---- rules -----------------------------------------------------------------------------

void CDocCore::ApplyDefaultDisplay(CRecCnd& cnd)
{
    for (std::size_t i = 0; i < cnd.m_Channels.size(); ++i) {
        CChCnd& ch = *cnd.m_Channels[i];
        ch.GRID3 = kDefaultColour;
        ch.GRID2 = static_cast<std::int16_t>(i);
        ch.GRID1 = (ch.AMP_CODE == 5 && ch.FV_FME != 0) ? 25000.0 : GridValue(ch.GetRangeText());
    }
}

void CDocCore::MergeRecorderCondition(CRecCnd& doc, const CRecCnd& loaded)
{
    if (doc.IsSameLayout(loaded)) {
        doc.CopyDeviceSettings(loaded);
    } else {
        // The whole copy overwrites the display settings too, which is why defaults are applied
        // afterwards. In the branch above the document keeps its own.
        doc.Copy(loaded);
        ApplyDefaultDisplay(doc);
    }
}

void CDocCore::PropagateMaster(const std::vector<CRecCnd*>& conds, int master)
{
    if (conds.empty() || master < 0 || master >= static_cast<int>(conds.size())) return;
    const CRecCnd& m = *conds[static_cast<std::size_t>(master)];
    if (conds.size() == 1) {
        // A single condition has nothing to be aligned with, so its mark is just cleared.
        conds[0]->m_Modified = 0;
        return;
    }
    conds[static_cast<std::size_t>(master)]->m_Modified = 0;
    for (std::size_t i = 0; i < conds.size(); ++i) {
        if (static_cast<int>(i) == master) continue;
        CRecCnd& c = *conds[i];
        // Must be worked out before the assignments below make the values equal. Only these four
        // settings count; a different HDD folder, memo or test text is copied without marking the
        // condition.
        const bool differs = c.BASE_FILE_NAME != m.BASE_FILE_NAME || c.PRE_TIME != m.PRE_TIME ||
                             c.POST_TIME != m.POST_TIME || c.RATE != m.RATE;
        // Overwrites an earlier mark in both directions. With RATE 100 in the master and 200 here,
        // the first call sets the mark and copies 100; a second call finds no difference and
        // clears it again.
        c.m_Modified = differs ? 1 : 0;
        c.BASE_FILE_NAME = m.BASE_FILE_NAME;
        c.PRE_TIME = m.PRE_TIME;
        c.POST_TIME = m.POST_TIME;
        c.RATE = m.RATE;
        c.HDD_LVL_TRG = m.HDD_LVL_TRG;
        c.HDD_PRE_TIME = m.HDD_PRE_TIME;
        c.HDD_POST_TIME = m.HDD_POST_TIME;
        c.HDD_RecFile_Ext = m.HDD_RecFile_Ext;
        c.HDD_Rec_Folder = m.HDD_Rec_Folder;
        c.MEMO = m.MEMO;
        c.MEMO2 = m.MEMO2;
        c.TESTINFO1 = m.TESTINFO1;
        c.TESTINFO2 = m.TESTINFO2;
        c.TESTINFO3 = m.TESTINFO3;
    }
}

// ---- opening ---------------------------------------------------------------------------

bool CDocCore::OpenConditionFile(const std::string& path)
{
    m_Devices.clear();
    m_Conds.clear();
    m_Conds.push_back(std::make_unique<CRecCnd>());
    const std::string error = m_Conds[0]->Read(path, true);
    if (!error.empty()) {
        Ui().MessageBox(error, MsgIcon::Error);
        return false;
    }
    NumberChannels();
    SetDocModified(false);
    m_Conds[0]->m_Modified = 0;
    return true;
}

bool CDocCore::OpenRecorders(const std::vector<std::string>& addresses)
{
    m_Devices.clear();
    m_Conds.clear();
    m_LeftArmed.clear();
    const auto command = BeginCommand("Opening the recorders");
    command->AddRecorders(addresses);
    int opened = 0;
    std::vector<int> states;
    std::string failure;
    {
        auto progress = CommandProgress();
        progress->ShowCancel(false);
        progress->ShowBar(false);
        for (const std::string& address : addresses) {
            // Counts the recorders that passed every step, so it is also the list position of the
            // one being opened and selects its default-condition file.
            const int a = opened;
            m_Devices.push_back(std::make_unique<CDevice>(address));
            m_Conds.push_back(std::make_unique<CRecCnd>());
            CDevice& dev = *m_Devices.back();
            CRecCnd& cnd = *m_Conds.back();
            progress->SetMessage("Connecting to " + address + " ...");

            // The address is checked first, so no connection is tried with a malformed one.
            if (!docfiles::IsValidIPv4(address) || !dev.Open(address)) {
                failure = "Connection to QV580 failed !";
                break;
            }
            if (!dev.GetScInfo()) {
                failure = "Getting SC information from QV580 failed !";
                break;
            }
            CRecCnd loaded;
            if (!dev.LoadCondition(loaded)) {
                failure = "Reading Condition failed !";
                break;
            }
            // Unlike in Load Cnd and Write Cnd, a failed balance read is only shown here and the
            // opening goes on.
            if (!dev.ReadBalanceValues(loaded))
                Ui().MessageBox(WithRecorderNotes(qvres::LoadResString(qvres::IDS_READ_BALANCE_FAILED)),
                                MsgIcon::Error);
            // The default-condition file supplies the document's side of the merge, such as
            // display settings kept from earlier. If it cannot be read, the merge starts from a
            // reset condition.
            if (!cnd.Read(DefaultConditionPath(a)).empty()) cnd.Reset();
            MergeRecorderCondition(cnd, loaded);
            // Every recorder's state: one left armed is offered a disarm below.
            states.push_back(Kbt().GetStatus(dev.m_Handle));
            ++opened;
        }
    }
    // A recorder that could not be opened ends the opening: the document has those before it.
    if (!failure.empty()) {
        std::string text = failure;
        if (opened > 0) {
            std::string kept, left;
            // Splits the addresses at the opened count, with a comma only before later entries.
            // For A, B, C and one opened, kept is "A" and left is "B, C".
            for (std::size_t i = 0; i < addresses.size(); ++i)
                (i < static_cast<std::size_t>(opened) ? kept : left) +=
                    ((i < static_cast<std::size_t>(opened) ? kept : left).empty() ? "" : ", ") + addresses[i];
            text += "\n" + left + " not opened: the document has " + kept + " only.";
        }
        Ui().MessageBox(WithRecorderNotes(text), MsgIcon::Error);
    }
    // A recorder that failed was already appended to both lists, so they can be one longer than
    // the count. If the second of three fails, both hold two entries and are cut to one here,
    // which destroys the failed device and its condition.
    m_Devices.resize(static_cast<std::size_t>(opened));
    m_Conds.resize(static_cast<std::size_t>(opened));
    if (opened == 0) return false;
    SetDocModified(false);
    m_nCurUnit = 0;
    m_LeftArmed.assign(m_Devices.size(), 0);
    ApplyRecorderStates(states);

    // Runs after every merge, because it compares the conditions as the recorders hold them. The
    // ones it marks are offered for sending before arming.
    PropagateMaster(CondPointers(), GetMasterIndex());

    const AppSettings& settings = Settings();
    // Calibration is optional: a file that cannot be read is passed over without a message, and
    // the opening continues.
    if (settings.CalRef != 0 && !settings.CalFileRef.empty()) {
        std::vector<std::string> lines;
        if (CTextFile::ReadLines(settings.CalFileRef, lines).empty())
            for (auto& c : m_Conds) {
                std::string error;
                // ImportCal can return false without a reason when nothing was applied; only a
                // result with a reason is logged.
                if (!ImportCal(*c, lines, &error) && !error.empty()) LogLine(error);
            }
    }
    NumberChannels();
    MakeNextFileName();
    // A recorder that an earlier Stop ARMED or Exit could not disarm is still armed.
    std::vector<int> armed;
    // States 1 and 2 count as armed. The result of the offer is ignored, so the document opens
    // even if a recorder stays armed.
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i] == 1 || states[i] == 2) armed.push_back(static_cast<int>(i));
    (void)OfferDisarm(armed, states);
    return true;
}

std::string CDocCore::DataFolderProblem(const std::string& folder, const std::string& reason)
{
    return "Cannot create the data folder " + folder + " (" + reason + ")";
}

void CDocCore::WriteDefaultConditions()
{
    if (!m_Conds.empty() && !m_DataFolder.empty()) {
        // A failed folder creation is logged but does not end the method: each file is still tried
        // and logs its own error.
        const std::string error = apppaths::CreateFolder(m_DataFolder);
        if (!error.empty()) LogLine(DataFolderProblem(m_DataFolder, error));
    }
    for (int i = 0; i < GetCondCount(); ++i) {
        const std::string error = m_Conds[static_cast<std::size_t>(i)]->Write(DefaultConditionPath(i));
        if (!error.empty()) LogLine(error);
    }
}

bool CDocCore::SaveCurrentCondition(const std::string& path)
{
    // Comes before the condition is written, so that input still held in a view is part of the
    // file.
    if (!CommitPendingEdits()) return false;
    CRecCnd* cnd = GetCurCond();
    if (!cnd) return false;
    const std::string error = cnd->Write(path, true);
    if (!error.empty()) {
        Ui().MessageBox(error, MsgIcon::Error);
        return false;
    }
    // Clears only the document's flag. The condition's own m_Modified stays, since saving to a
    // file sends nothing to the recorder.
    SetDocModified(false);
    return true;
}

bool CDocCore::LoadConditionFile(const std::string& path)
{
    CRecCnd* cur = GetCurCond();
    if (!cur) return false;
    // Read into a temporary, so that a read error or a different layout leaves the current
    // condition untouched.
    CRecCnd file;
    const std::string error = file.Read(path, true);
    if (!error.empty()) {
        Ui().MessageBox(error, MsgIcon::Error);
        return false;
    }
    if (!cur->IsSameLayout(file)) {
        Ui().MessageBox("Incompatible Slot or Channels Information !", MsgIcon::Error);
        return false;
    }
    cur->Assign(file);
    NumberChannels();
    // The file may bring another base name, HDD folder or naming mode, all of which the next
    // recording name is made from.
    MakeNextFileName();
    NotifyViews(kHintCondChanged);
    return true;
}

// ---- recorder commands ------------------------------------------------------------------

bool CDocCore::LoadCnd()
{
    const auto command = BeginCommand("Load Cnd");
    // The shorter list sets the limit, so every index has both a recorder and a condition.
    const int n = std::min(GetDeviceCount(), GetCondCount());
    for (int i = 0; i < n; ++i) {
        CDevice& dev = *m_Devices[static_cast<std::size_t>(i)];
        CRecCnd& cnd = *m_Conds[static_cast<std::size_t>(i)];
        // Only the first recorder's state stands for the document. The link is ensured before the
        // handle is used, and a link that cannot be had gives the error state.
        if (i == 0) m_nRecorderState = dev.EnsureLink() ? Kbt().GetStatus(dev.m_Handle) : QV_STATE_ERROR;
        // A failed read leaves this position's condition as it was, but positions handled earlier
        // in the loop have already been merged.
        CRecCnd loaded;
        if (!dev.LoadCondition(loaded)) {
            Ui().MessageBox(WithRecorderNotes("Read Condition failed !"), MsgIcon::Error);
            return false;
        }
        if (!dev.ReadBalanceValues(loaded)) {
            Ui().MessageBox(WithRecorderNotes(qvres::LoadResString(qvres::IDS_READ_BALANCE_FAILED)), MsgIcon::Error);
            return false;
        }
        MergeRecorderCondition(cnd, loaded);
        cnd.m_Modified = 0;
    }
    NumberChannels();
    NotifyViews(kHintCondChanged);
    return true;
}

std::string CDocCore::MixedConditionText(const std::string& address)
{
    return address + " may hold a condition that is neither the old one nor the new one: "
                     "the next Write Cnd or Go to ARMED sends it whole.";
}

bool CDocCore::WriteCnd()
{
    if (!CommitPendingEdits()) return false;
    const auto command = BeginCommand("Write Cnd");
    const int n = std::min(GetDeviceCount(), GetCondCount());
    for (int i = 0; i < n; ++i) {
        CDevice& dev = *m_Devices[static_cast<std::size_t>(i)];
        CRecCnd& cnd = *m_Conds[static_cast<std::size_t>(i)];
        // From here until it is written whole the recorder may hold part of it: it stays
        // marked, and the next Write Cnd or Go to ARMED sends it whole.
        cnd.m_Modified = 1;
        if (!dev.WriteCondition(cnd)) {
            Ui().MessageBox(WithRecorderNotes("Write Condition failed !\n" + MixedConditionText(dev.m_Address)),
                            MsgIcon::Error);
            return false;
        }
        if (!dev.ReadBalanceValues(cnd)) {
            Ui().MessageBox(WithRecorderNotes(qvres::LoadResString(qvres::IDS_READ_BALANCE_FAILED)), MsgIcon::Error);
            return false;
        }
        // Reached only when the balance values were read back too. If that read fails after a good
        // write, the mark stays and the condition is sent again next time.
        cnd.m_Modified = 0;
    }
    Ui().MessageBox("Write Condition OK!", MsgIcon::Information);
    NotifyViews(kHintCondChanged);
    return true;
}

bool CDocCore::CheckHddAndSendCnd(int mode)
{
    if (!CommitPendingEdits()) return false;
    // Every folder is checked before anything is sent, so a bad folder on the last condition
    // leaves all recorders unchanged.
    for (const auto& c : m_Conds) {
        const std::string folder = docfiles::TrimFolder(c->HDD_Rec_Folder);
        if (!docfiles::IsWritableDirectory(folder)) {
            Ui().MessageBox("HDD (" + PathText(folder) + ") Folder does not exist!", MsgIcon::Error);
            return false;
        }
    }
    bool asked = false;
    bool written = false;
    for (int i = 0; i < GetCondCount(); ++i) {
        CRecCnd& cnd = *m_Conds[static_cast<std::size_t>(i)];
        if (cnd.m_Modified) {
            // One answer covers all conditions. With marks 0, 1, 1 the first only gets the memory
            // check, the second brings the question, and the third is sent without asking.
            if (!asked) {
                asked = true;
                if (Ui().MessageBox(qvres::LoadResString(qvres::IDS_SEND_CONDITION_ASK), MsgIcon::Question,
                                    MsgButtons::YesNo) != MsgResult::Yes)
                    return false;
            }
            CDevice* dev = GetDevice(i);
            const auto command = BeginCommand("Sending the condition");
            // A marked condition with no recorder at its position cannot be sent, so the check
            // fails.
            if (!dev) return false;
            // The mark is already set on this path, so unlike in Write Cnd it need not be set
            // before sending; it is cleared only after write and balance read succeed.
            if (!dev->WriteCondition(cnd)) {
                // What the recorder holds now is told; the condition stays marked.
                Ui().MessageBox(WithRecorderNotes(MixedConditionText(dev->m_Address)), MsgIcon::Exclamation);
                return false;
            }
            if (!dev->ReadBalanceValues(cnd)) {
                Ui().MessageBox(WithRecorderNotes(qvres::LoadResString(qvres::IDS_READ_BALANCE_FAILED)),
                                MsgIcon::Error);
                return false;
            }
            cnd.m_Modified = 0;
            written = true;
        } else if (!cnd.CheckMemory(mode)) {
            return false;
        }
    }
    // Views are told even when nothing was sent, if the document has changes of its own.
    if (written || IsDocModified()) NotifyViews(kHintCondChanged);
    return true;
}

void CDocCore::MakeNextFileName()
{
    const CRecCnd* master = GetMasterCond();
    // Without conditions the previous name stays.
    if (!master) return;
    const std::string prefix = docfiles::RecordingPrefix(master->BASE_FILE_NAME);
    // Numbered names depend on what the folder holds, the others on the time of this call, so the
    // name has to be made again when either may have changed.
    if (master->HDD_RecFile_Ext != 0)
        m_NextBaseName = docfiles::NextNumberedNameInFolder(master->HDD_Rec_Folder, prefix);
    else
        m_NextBaseName = docfiles::TimeStampedName(prefix);
}
