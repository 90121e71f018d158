/*
 * Keeps the settings of one recording (channels, slots, times, triggers, calculated channels) and
 * turns them into condition-file lines, a memory-card script and the numbers needed to find a
 * channel in a frame. ParseLines resets the condition, fills it line by line and then numbers the
 * channels; BuildLines writes lines with the same keys. The order of m_Channels carries meaning
 * throughout: ordinals, word offsets, channel numbers and the pairing in Assign follow from it,
 * and frames count only channels that are ON. The start and stop trigger lists keep state from
 * frame to frame, while the program folder is shared by all conditions and read at each Reset.
 */
#include "model/CRecCnd.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "model/Helpers.h"
#include "model/IUiServices.h"
#include "model/NumText.h"

namespace {

// Guards g_ProgramFolder. Both accessors copy the string while they hold the lock, so no reference
// to the shared text gets out.
std::mutex g_FolderMutex;
std::string g_ProgramFolder;

// A value never breaks a line: CR and LF inside it become blanks.
void BlankLineBreaks(std::vector<std::string>& lines) {
    // One blank for each character, so "a\r\nb" becomes "a", two blanks and "b". Left in, a break
    // would split a memo in the written text, and its second half could pass for a key line.
    for (std::string& line : lines)
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

// The copies below treat channels with these codes apart from the rest, always going by the code
// of the target channel.
bool IsCanCode(int code) { return code >= 10 && code <= 12; }

// Makes new objects, since each list owns its entries. The copy constructor clears the latch, so a
// copied trigger starts unlatched. The list is emptied first, so source and target must differ;
// Copy and Assign return early for the same object.
void CopyMonitorList(CRecCnd::MonitorList& to, const CRecCnd::MonitorList& from) {
    to.clear();
    to.reserve(from.size());
    for (const auto& m : from)
        to.push_back(std::make_unique<CMonitorCh>(*m));
}

void CopySlot(CSlotInfo& to, const CSlotInfo& from) {
    to.m_PartNo = from.m_PartNo;
    to.m_Type = from.m_Type;
    to.m_ChCount = from.m_ChCount;
    to.m_SlotId = from.m_SlotId;
    to.m_RangeList = from.m_RangeList;
    to.m_FilterList = from.m_FilterList;
    to.m_BofList = from.m_BofList;
}

// Channel 3 named Temp with kind 2, X 1.5, Y 0, m_And 1 and flag 0 ends as
// "3,Temp,2,1.500,0.000,1,0" behind the key. The data index is not written.
std::string FormatMonitorLine(const char* key, const CMonitorCh& m) {
    return FormatC("%s%d,%s,%d,%s,%s,%d,%d", key, static_cast<int>(m.m_ChNo), MbWholeText(m.m_Name).c_str(), m.m_Kind,
                   m.GetXText().c_str(), m.GetYText().c_str(), m.m_And, static_cast<int>(m.m_Flag));
}

void ParseMonitorLine(CRecCnd::MonitorList& list, std::string_view value) {
    StringArray f;
    SplitString(f, ",", value, false);
    // A line with fewer than seven fields adds no entry, and fields after the seventh are ignored.
    if (f.size() < 7)
        return;
    // The data index starts at -1, with which Evaluate returns false; it has to be set before the
    // entry can hold.
    list.push_back(std::make_unique<CMonitorCh>(static_cast<std::uint16_t>(AtoI(f[0])), f[1], -1, AtoI(f[2]),
                                                AtoFFinite(f[3], 0.0), AtoFFinite(f[4], 0.0), AtoI(f[5]),
                                                static_cast<std::uint8_t>(AtoI(f[6]))));
}

} // namespace

void CRecCnd::SetProgramFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_FolderMutex);
    g_ProgramFolder = folder;
}

std::string CRecCnd::GetProgramFolder() {
    std::lock_guard<std::mutex> lock(g_FolderMutex);
    return g_ProgramFolder;
}

// Slot and position of the calculated channels are set here because Reset does not touch them. The
// default name has to follow Reset, which empties it.
CRecCnd::CRecCnd() {
    Reset();
    BASE_FILE_NAME = "Test";
    m_CalcSlot.m_PartNo = "BW-45CALC";
    m_CalcSlot.m_Type = CCalcChCnd::kCalcAmpCode;
    m_CalcSlot.m_ChCount = kCalcCount;
    for (int i = 0; i < kCalcCount; ++i) {
        m_CalcCh[i].AMP_CODE = CCalcChCnd::kCalcAmpCode;
        m_CalcCh[i].m_Slot = CCalcChCnd::kCalcSlot;
        m_CalcCh[i].m_Ch = static_cast<std::int16_t>(i);
    }
}

// The calculated channels keep their settings here; CALC = 0 is what takes them out of the counts
// and of CalcChannels.
void CRecCnd::Reset() {
    BASE_FILE_NAME.clear();
    PRE_TIME = 0;
    POST_TIME = 0;
    RATE = "1Hz";
    m_Channels.clear();
    for (CSlotInfo& s : m_Slots)
        s.Reset();
    MEMO.clear();
    MEMO2.clear();
    TESTINFO1.clear();
    TESTINFO2.clear();
    TESTINFO3.clear();
    HDD_RecFile_Ext = 0;
    // Takes the program folder as it is now; a later SetProgramFolder does not reach conditions
    // that already exist.
    HDD_Rec_Folder = GetProgramFolder();
    HDD_LVL_TRG = 0;
    HDD_PRE_TIME = 0;
    HDD_POST_TIME = 0;
    CALC = 0;
    SUB_SAMP = 0;
    DOG_TIMER = {6000, 0, 10};
    m_MonitorList.clear();
    m_AdvStartList.clear();
    m_AdvStopList.clear();
    SYNC = SyncSingle;
    // Copy passes through here too, so its target ends up marked as modified and with an empty
    // m_TrgList. Assign leaves both alone.
    m_Modified = 1;
    m_TrgList.clear();
}

// ---- copies ------------------------------------------------------------------

// The fields before the channel list that Copy and Assign share.
void CRecCnd::CopyTimesAndRate(const CRecCnd& other) {
    BASE_FILE_NAME = other.BASE_FILE_NAME;
    PRE_TIME = other.PRE_TIME;
    POST_TIME = other.POST_TIME;
    HDD_PRE_TIME = other.HDD_PRE_TIME;
    HDD_POST_TIME = other.HDD_POST_TIME;
    HDD_LVL_TRG = other.HDD_LVL_TRG;
    RATE = other.RATE;
    SYNC = other.SYNC;
    SUB_SAMP = other.SUB_SAMP;
}

// The fields after the channel list that Copy and Assign share.
void CRecCnd::CopySlotsMemosAndTriggers(const CRecCnd& other) {
    for (int i = 0; i < kSlotCount; ++i)
        CopySlot(m_Slots[i], other.m_Slots[i]);
    MEMO = other.MEMO;
    MEMO2 = other.MEMO2;
    TESTINFO1 = other.TESTINFO1;
    TESTINFO2 = other.TESTINFO2;
    TESTINFO3 = other.TESTINFO3;
    HDD_RecFile_Ext = other.HDD_RecFile_Ext;
    HDD_Rec_Folder = other.HDD_Rec_Folder;
    CALC = other.CALC;
    for (int i = 0; i < kCalcCount; ++i)
        m_CalcCh[i].CopyFrom(other.m_CalcCh[i]);
    DOG_TIMER = other.DOG_TIMER;
    CopyMonitorList(m_MonitorList, other.m_MonitorList);
    CopyMonitorList(m_AdvStartList, other.m_AdvStartList);
    CopyMonitorList(m_AdvStopList, other.m_AdvStopList);
}

// Rebuilds the channel list with new objects, so pointers from an earlier FindChannel are no
// longer valid afterwards. The test for the same object is vital: Reset would empty the source
// before it is read.
void CRecCnd::Copy(const CRecCnd& other) {
    if (&other == this)
        return;
    Reset();
    CopyTimesAndRate(other);
    m_Channels.reserve(other.m_Channels.size());
    for (const auto& ch : other.m_Channels) {
        auto c = std::make_unique<CChCnd>();
        c->CopyFrom(*ch);
        m_Channels.push_back(std::move(c));
    }
    CopySlotsMemosAndTriggers(other);
}

// Keeps this condition's own channel list and only changes settings in it, pairing channels by
// index. With 8 channels here and 5 in the other, the first 5 change and the last 3 stay. Use
// IsSameLayout first where the pairs must be the same physical channels.
void CRecCnd::Assign(const CRecCnd& other) {
    if (&other == this)
        return;
    CopyTimesAndRate(other);
    const std::size_t n = std::min(m_Channels.size(), other.m_Channels.size());
    for (std::size_t i = 0; i < n; ++i) {
        CChCnd& to = *m_Channels[i];
        const CChCnd& from = *other.m_Channels[i];
        // These channels take over only their name and the two SEPCHART settings; range,
        // coefficients and the rest stay as they are here.
        if (IsCanCode(to.AMP_CODE)) {
            to.SEPCHART = from.SEPCHART;
            to.SEPCHART_SCALE = from.SEPCHART_SCALE;
            to.NAME = from.NAME;
        } else {
            // The residual is the recorder's state; a file never carries it.
            const int residual = to.m_BalResidual;
            to.CopyFrom(from);
            to.m_BalResidual = residual;
        }
    }
    CopySlotsMemosAndTriggers(other);
}

// Takes a narrower set than Assign: memos, folder, HDD times, calculated channels and trigger
// lists stay. Channels are again paired by index up to the shorter list.
void CRecCnd::CopyDeviceSettings(const CRecCnd& other) {
    if (&other == this)
        return;
    BASE_FILE_NAME = other.BASE_FILE_NAME;
    PRE_TIME = other.PRE_TIME;
    POST_TIME = other.POST_TIME;
    RATE = other.RATE;
    SYNC = other.SYNC;
    const std::size_t n = std::min(m_Channels.size(), other.m_Channels.size());
    for (std::size_t i = 0; i < n; ++i) {
        CChCnd& to = *m_Channels[i];
        const CChCnd& from = *other.m_Channels[i];
        // The branch is chosen before AMP_CODE is overwritten in it. Only this branch takes over
        // code, slot and channel position; the other one leaves the identity of the channel alone
        // and copies its settings.
        if (IsCanCode(to.AMP_CODE)) {
            to.ON = from.ON;
            to.AMP_CODE = from.AMP_CODE;
            to.m_Slot = from.m_Slot;
            to.m_Ch = from.m_Ch;
            to.m_Coeff = from.m_Coeff;
            to.m_Offset = from.m_Offset;
            to.m_Words = from.m_Words;
            to.DataType = from.DataType;
            to.PHYUNIT = from.PHYUNIT;
            to.NAME = from.NAME;
        } else {
            to.ON = from.ON;
            to.RANGE = from.RANGE;
            to.FILTER = from.FILTER;
            to.LVL_ST_TRG = from.LVL_ST_TRG;
            to.LVL_ST_TRG_VAL = from.LVL_ST_TRG_VAL;
            to.FV_FIN = from.FV_FIN;
            to.FV_FME = from.FV_FME;
            to.FV_FDV = from.FV_FDV;
            to.FV_FSM = from.FV_FSM;
            to.DIMASK = from.DIMASK;
            // Here the residual comes along with the other values, where Assign puts the target's
            // own one back.
            to.m_BalResidual = from.m_BalResidual;
            to.m_Coeff = from.m_Coeff;
            to.m_Offset = from.m_Offset;
            to.m_Words = from.m_Words;
            to.DataType = from.DataType;
            to.m_Icp = from.m_Icp;
            to.m_BofText = from.m_BofText;
            to.m_BisIndex = from.m_BisIndex;
            to.m_ExvIndex = from.m_ExvIndex;
        }
    }
    for (int i = 0; i < kSlotCount; ++i)
        CopySlot(m_Slots[i], other.m_Slots[i]);
}

// Compares which modules sit in the slots and which slot and position each channel has, in list
// order. The same channels in another order count as a different layout; ON, ranges and names play
// no part.
bool CRecCnd::IsSameLayout(const CRecCnd& other) const {
    for (int i = 0; i < kSlotCount; ++i) {
        const CSlotInfo& a = m_Slots[i];
        const CSlotInfo& b = other.m_Slots[i];
        if (a.m_PartNo != b.m_PartNo || a.m_Type != b.m_Type || a.m_ChCount != b.m_ChCount)
            return false;
    }
    if (m_Channels.size() != other.m_Channels.size())
        return false;
    for (std::size_t i = 0; i < m_Channels.size(); ++i) {
        if (m_Channels[i]->m_Slot != other.m_Channels[i]->m_Slot || m_Channels[i]->m_Ch != other.m_Channels[i]->m_Ch)
            return false;
    }
    return true;
}

// ---- lookups -----------------------------------------------------------------

CChCnd* CRecCnd::FindChannel(int slot, int channel) const {
    // Finds channels that are off as well. The pointer belongs to the list and is valid until the
    // list is rebuilt by Reset, Copy or ParseLines.
    for (const auto& ch : m_Channels)
        if (ch->m_Slot == slot && ch->m_Ch == channel)
            return ch.get();
    return nullptr;
}

// Gives the place among the ON channels and the index in the whole list. With channels on, off,
// on, the third gives {1, 2}. A channel that is missing or off gives {-1, list size}, so test the
// first number before using the second as an index.
std::pair<int, int> CRecCnd::FindOnChannel(int slot, int channel) const {
    int ordinal = 0;
    for (std::size_t i = 0; i < m_Channels.size(); ++i) {
        const CChCnd& ch = *m_Channels[i];
        if (!ch.ON)
            continue;
        if (ch.m_Slot == slot && ch.m_Ch == channel)
            return {ordinal, static_cast<int>(i)};
        ++ordinal;
    }
    return {-1, static_cast<int>(m_Channels.size())};
}

int CRecCnd::FindOnChannelByNumber(int number) const {
    int ordinal = 0;
    for (const auto& ch : m_Channels) {
        if (!ch->ON)
            continue;
        // Both sides are cut to 16 bits because m_ChNo is a signed word: 40000 is stored as -25536
        // and is still found by 40000.
        if (static_cast<std::int16_t>(ch->GetDispChNo()) == static_cast<std::int16_t>(number))
            return ordinal;
        ++ordinal;
    }
    return -1;
}

// Adds up the words of the ON channels in front of the one sought. With ON channels of 1, 2 and 1
// words, the third starts at word 3. A channel that is off has no place in the frame and gives -1.
int CRecCnd::GetChannelWordOffset(int slot, int channel) const {
    int words = 0;
    for (const auto& ch : m_Channels) {
        if (!ch->ON)
            continue;
        if (ch->m_Slot == slot && ch->m_Ch == channel)
            return words;
        words += ch->m_Words;
    }
    return -1;
}

int CRecCnd::CountOnChannels(bool withCalc) const {
    int n = 0;
    for (const auto& ch : m_Channels)
        if (ch->ON)
            ++n;
    // Calculated channels count only when the caller asks for them, CALC is set and the channel
    // itself is ON.
    if (withCalc && CALC)
        for (const CCalcChCnd& c : m_CalcCh)
            if (c.ON)
                ++n;
    return n;
}

int CRecCnd::GetFrameWords(bool withCalc) const {
    int n = 0;
    for (const auto& ch : m_Channels)
        if (ch->ON)
            n += ch->m_Words;
    // A calculated channel takes one word, the single raw value that CalcChannels stores for it.
    if (withCalc && CALC)
        for (const CCalcChCnd& c : m_CalcCh)
            if (c.ON)
                ++n;
    return n;
}

bool CRecCnd::HasOnChannel() const {
    return std::any_of(m_Channels.begin(), m_Channels.end(), [](const auto& ch) { return ch->ON != 0; });
}

bool CRecCnd::HasBalanceChannel() const {
    return std::any_of(m_Channels.begin(), m_Channels.end(),
                       [](const auto& ch) { return ch->ON != 0 && ch->IsBalanceable(); });
}

bool CRecCnd::IsSlotRecorded(int slot) const {
    return std::any_of(m_Channels.begin(), m_Channels.end(),
                       [slot](const auto& ch) { return ch->m_Slot == slot && ch->ON != 0; });
}

// One channel with GRP set is enough, and it need not be ON; IsSlotRecorded is the test for ON.
bool CRecCnd::IsSlotMonitored(int slot) const {
    return std::any_of(m_Channels.begin(), m_Channels.end(),
                       [slot](const auto& ch) { return ch->m_Slot == slot && ch->GRP != 0; });
}

// Sets every channel of the slot to the same value; a slot without channels stays unmonitored
// whatever the value is.
void CRecCnd::SetSlotMonitored(int slot, int value) {
    for (auto& ch : m_Channels)
        if (ch->m_Slot == slot)
            ch->GRP = value;
}

std::string CRecCnd::GetSyncName() const {
    switch (SYNC) {
    case SyncSingle: return "SINGLE";
    case SyncMaster: return "MASTER";
    case SyncSlave: return "SLAVE";
    default: return "";
    }
}

// Blanks around the name and its case do not matter. An unknown name leaves SYNC as it was;
// ParseLines ignores the result, so such a line keeps SINGLE from Reset.
bool CRecCnd::SetSyncName(std::string_view name) {
    const std::string_view t = Trim(name);
    if (MbEqualsNoCase(t, "SINGLE"))
        SYNC = SyncSingle;
    else if (MbEqualsNoCase(t, "MASTER"))
        SYNC = SyncMaster;
    else if (MbEqualsNoCase(t, "SLAVE"))
        SYNC = SyncSlave;
    else
        return false;
    return true;
}

// Reads the number at the start of RATE and multiplies it by 1000 when a k or K follows: "2kHz"
// gives 2000, "500Hz" gives 500. The result 0 is what BuildCardScript takes for an external clock.
double CRecCnd::GetRateHz() const {
    const double v = AtoF(RATE);
    if (v == 0.0)
        return 0.0;
    if (RATE.size() > 1 && MbFindOneOf(RATE, "kK", 1) != std::string::npos)
        return v * 1000.0;
    return v;
}

// Slots count from 1. A number outside the range gives the slot of the calculated channels, so the
// reference is valid for any argument.
const CSlotInfo& CRecCnd::GetSlot(int slot) const {
    if (slot >= 1 && slot <= kSlotCount)
        return m_Slots[static_cast<std::size_t>(slot - 1)];
    return m_CalcSlot;
}

// As above, but open for writing: check the range first, since a write with a wrong slot number
// would change the calculated channels' slot.
CSlotInfo& CRecCnd::GetSlot(int slot) {
    if (slot >= 1 && slot <= kSlotCount)
        return m_Slots[static_cast<std::size_t>(slot - 1)];
    return m_CalcSlot;
}

// ---- checks ------------------------------------------------------------------

bool CRecCnd::CheckBalanceResidual(int limit, const std::vector<int>* selection) const {
    for (std::size_t i = 0; i < m_Channels.size(); ++i) {
        const CChCnd& ch = *m_Channels[i];
        // Channels that are off or carry the kNoBalance mark have no residual to judge.
        if (!ch.ON || ch.m_BalResidual == CChCnd::kNoBalance)
            continue;
        // Without a selection every channel is checked, and a channel beyond the end of a short
        // selection counts as selected.
        const bool selected = !selection || i >= selection->size() || (*selection)[i] != 0;
        // The sign does not matter and reaching the limit already fails. With limit 5 a residual
        // of 1000 gives 4 and passes, while -1500 gives 6 in size and fails.
        if (selected && std::fabs(ch.m_BalResidual * 0.004) >= limit)
            return false;
    }
    return true;
}

// Shows up to two messages, but only the channel count decides the result: the memory warning
// leaves it true.
bool CRecCnd::CheckMemory(int flag) const {
    bool tooMany = false;
    for (std::size_t i = 0; i < m_Channels.size();) {
        const int slot = m_Channels[i]->m_Slot;
        int on = 0;
        std::size_t j = i;
        // Counts over one run of neighbouring channels with the same slot, and i then jumps to the
        // end of that run. The channels of a slot therefore have to stand together in the list to
        // be counted together.
        for (; j < m_Channels.size() && m_Channels[j]->m_Slot == slot; ++j)
            if (m_Channels[j]->ON)
                ++on;
        if (GetSlot(slot).m_Type == 8 && on > 40)
            tooMany = true;
        i = j;
    }
    // Reported after the loop, so several slots over the limit still bring a single message.
    if (tooMany)
        Ui().MessageBox("ADMA ON Channels Count > 40!", MsgIcon::Exclamation);
    // Two bytes for each word of a frame, without calculated channels. 11 kHz with 20 words makes
    // 440000 bytes per second, which warns with flag set (limit 409600) but not without it
    // (1048576). A rate of 0 gives 0 and passes.
    const double bytesPerSecond = GetRateHz() * GetFrameWords(false) * 2;
    if (bytesPerSecond >= (flag ? 409600.0 : 1048576.0))
        Ui().MessageBox("Warning:Memory Overflow!", MsgIcon::Exclamation);
    return !tooMany;
}

// Clears the pre and post times and the level triggers of the channels. The HDD settings and the
// advanced start and stop lists stay.
void CRecCnd::ClearDeviceTriggers() {
    PRE_TIME = 0;
    POST_TIME = 0;
    for (auto& ch : m_Channels) {
        ch->LVL_ST_TRG = 0;
        ch->LVL_ST_TRG_VAL = 0.0;
    }
}

namespace {

// Goes through the entries in order: one with m_And 0 that holds decides for true, one with m_And
// set that fails decides for false. For A (0), B (1), C (1) this means A, or else B and C
// together. An empty list gives false. A decision ends the loop, so later entries are not
// evaluated for this frame and their latches do not move.
bool CheckTrgList(CRecCnd::MonitorList& list, const double* values, int count) {
    bool sawAnd = false;
    for (auto& e : list) {
        const bool holds = e->Evaluate(values, count, 0);
        if (e->m_And == 0) {
            if (holds)
                return true;
        } else {
            if (!holds)
                return false;
            sawAnd = true;
        }
    }
    // Getting here means that each entry with m_And set has held; true needs at least one of them.
    return sawAnd;
}

} // namespace

// Not const because the entries keep latches of kinds 6 and 7. Call it once for each frame, in
// order of time.
bool CRecCnd::CheckTrgStart(const double* values, int count) { return CheckTrgList(m_AdvStartList, values, count); }

bool CRecCnd::CheckTrgStop(const double* values, int count) { return CheckTrgList(m_AdvStopList, values, count); }

// Appends one value for each calculated channel that is ON behind the count measured values of the
// row, and its raw word to raw, which starts at 0. The row needs room for capacity values, and raw
// for as many words as are appended. With count 10, capacity 12 and three channels ON, the first
// two are written. When CALC is 0 or the row is full, both arrays stay as they are.
void CRecCnd::CalcChannels(double* values, int count, int capacity, std::int16_t* raw) const {
    if (count >= capacity || CALC == 0)
        return;
    const std::uint32_t nChannels = static_cast<std::uint32_t>(m_Channels.size());
    // PARAM holds channel numbers from 1 up to the number of channels, so 0 counts as no channel.
    auto isChannel = [nChannels](std::uint32_t p) { return p >= 1 && p <= nChannels; };
    // Tested against count, not count + k: a calculation can read measured values but not the
    // result of another calculation.
    auto isIndex = [count](int d) { return d >= 0 && d < count; };
    int k = 0;
    for (const CCalcChCnd& c : m_CalcCh) {
        if (!c.ON)
            continue;
        if (count + k >= capacity) // never write past the row
            break;
        double f = 0.0;
        std::int16_t r = 0;
        bool computed = false;
        if (c.FUNC == CCalcChCnd::FuncRatio || c.FUNC == CCalcChCnd::FuncRootSquares) {
            if (isChannel(c.PARAM[0]) && isChannel(c.PARAM[1]) && isIndex(c.m_DataIndex1) &&
                isIndex(c.m_DataIndex2)) {
                const double a = values[c.m_DataIndex1];
                const double b = values[c.m_DataIndex2];
                // With a = 30 and b = 10 the ratio is 20 / 40 * 100 = 50; with a = 3 and b = 4 the
                // root of the squares is 5.
                f = c.FUNC == CCalcChCnd::FuncRatio ? (a - b) / (a + b) * 100 : std::sqrt(a * a + b * b);
                computed = true;
            }
        } else if (c.FUNC == CCalcChCnd::FuncNegate) {
            // Needs the first parameter only; the second one is not looked at.
            if (isChannel(c.PARAM[0]) && isIndex(c.m_DataIndex1)) {
                f = -values[c.m_DataIndex1];
                computed = true;
            }
        }
        if (computed)
            r = c.ToRawWord(f);
        // Written also when the inputs were not usable, then as 0 with raw word 0. Otherwise the
        // results behind it would move up and no longer match the order of the ON channels.
        values[count + k] = f;
        raw[k] = r;
        ++k;
    }
}

// One converter for each ON channel in list order, so the ordinal from FindOnChannel is also the
// index into this list.
std::vector<CRawConverter> CRecCnd::PrepareRawToPhysical() const {
    std::vector<CRawConverter> out;
    for (const auto& ch : m_Channels)
        if (ch->ON)
            out.push_back(ch->PrepareRawToPhysical());
    return out;
}

// ---- memory-card script ------------------------------------------------------

void CRecCnd::BuildCardScript(std::vector<std::string>& lines) const {
    lines.clear();
    lines.push_back("CND_BEGIN");
    lines.push_back("FILENAME " + BASE_FILE_NAME);
    // A rate of 0 selects the external clock; the RATE line is written all the same, then with the
    // fixed text "1Hz".
    const bool internal = GetRateHz() != 0.0;
    lines.push_back(internal ? "CLOCK INTERNAL" : "CLOCK EXTERNAL");
    lines.push_back("RATE " + (internal ? RATE : std::string("1Hz")));
    lines.push_back("MODE " + GetSyncName());
    lines.push_back(FormatC("PRETRG %ds", PRE_TIME));
    lines.push_back(FormatC("PSTTRG %ds", POST_TIME));
    // The number passed on is the place in the whole list, counted from 1, not m_ChNo. With the
    // second of three channels off, the lines are made for 1 and 3.
    for (std::size_t i = 0; i < m_Channels.size(); ++i) {
        const CChCnd& ch = *m_Channels[i];
        if (ch.ON)
            lines.push_back("CH" + ch.FormatCardLine(static_cast<int>(i + 1), GetSlot(ch.m_Slot)));
    }
    lines.push_back("RTMSET");
    lines.push_back("CND_END");
    // Comes last so that it covers the file name and channel texts already put into the lines.
    BlankLineBreaks(lines);
}

// ---- channel numbers ---------------------------------------------------------

int CRecCnd::AssignChannelNumbers(int first) {
    // Channels that are off get numbers too, so switching one on or off does not renumber the
    // others.
    int n = first;
    for (auto& ch : m_Channels) {
        // In a slot of type 5 with channel positions 0 to 3 of one word each, counting from 1, the
        // channels get 1, 2, 3 and 5.
        ch->m_ChNo = static_cast<std::int16_t>(n);
        // Frequency-to-voltage channels from index 2 on take two numbers.
        if (GetSlot(ch->m_Slot).m_Type == 5 && ch->m_Ch >= 2)
            n += 2;
        else
            n += ch->m_Words;
    }
    // With CALC set, room for all kCalcCount calculated channels is included, whether they are ON
    // or not.
    return first + static_cast<int>(m_Channels.size()) + (CALC ? kCalcCount : 0);
}

// The numbers run on from one condition to the next: after a first one with 8 channels and CALC 0,
// the second starts at 9.
void CRecCnd::AssignChannelNumbers(std::vector<CRecCnd>& conds) {
    int first = 1;
    for (CRecCnd& c : conds)
        first = c.AssignChannelNumbers(first);
}

void CRecCnd::AssignChannelNumbers(const std::vector<CRecCnd*>& conds) {
    int first = 1;
    // Null entries are skipped and use up no numbers.
    for (CRecCnd* c : conds)
        if (c)
            first = c->AssignChannelNumbers(first);
}

// ---- condition file ----------------------------------------------------------

namespace {

enum class LineKey {
    Folder, BaseName, Memo, PreTime, PostTime, HddPreTime, HddPostTime, HddLvlTrg, Rate, Sync, Calc, SubSamp,
    Chan, Cach, Slot, DogTimer, MonitorCh, AdvStart, AdvStop, Memo2, TestInfo1, TestInfo2, TestInfo3, HddExt
};

// The value starts right behind text, so the blank at the end of most keys belongs to the key. It
// also keeps "MEMO " from taking a MEMO2 line. HDD_Rec_Folder has no blank, and BuildLines writes
// the folder directly behind it.
struct SLineKey {
    const char* text;
    LineKey key;
};

// Tested in this order; the first key that starts the line wins.
const SLineKey kLineKeys[] = {
    {"HDD_Rec_Folder", LineKey::Folder},
    {"BASE_FILE_NAME ", LineKey::BaseName},
    {"MEMO ", LineKey::Memo},
    {"PRE_TIME ", LineKey::PreTime},
    {"POST_TIME ", LineKey::PostTime},
    {"HDD_PRE_TIME ", LineKey::HddPreTime},
    {"HDD_POST_TIME ", LineKey::HddPostTime},
    {"HDD_LVL_TRG ", LineKey::HddLvlTrg},
    {"RATE ", LineKey::Rate},
    {"SYNC ", LineKey::Sync},
    {"CALC ", LineKey::Calc},
    {"SUB_SAMP ", LineKey::SubSamp},
    {"CHAN", LineKey::Chan},
    {"CACH", LineKey::Cach},
    {"SLOT", LineKey::Slot},
    {"DOG_TIMER ", LineKey::DogTimer},
    {"MONITORCH ", LineKey::MonitorCh},
    {"ADVANCED_TRG_START ", LineKey::AdvStart},
    {"ADVANCED_TRG_STOP ", LineKey::AdvStop},
    {"MEMO2 ", LineKey::Memo2},
    {"TESTINFO1 ", LineKey::TestInfo1},
    {"TESTINFO2 ", LineKey::TestInfo2},
    {"TESTINFO3 ", LineKey::TestInfo3},
    {"HDD_RecFile_Ext ", LineKey::HddExt},
};

} // namespace

// The first line has to contain the file mark. This is tested before Reset, so lines of another
// kind leave the condition untouched. A CHAN line that cannot be parsed ends the reading with
// false; by then the old settings are gone and only the lines before it have been taken over.
bool CRecCnd::ParseLines(std::vector<std::string>& lines) {
    if (lines.empty() || MbFind(lines[0], "QV580_CND_FILE") == std::string::npos)
        return false;
    Reset();
    int cachCount = 0;
    bool ok = true;
    for (std::size_t i = 1; i < lines.size() && ok; ++i) {
        const std::string& line = lines[i];
        for (const SLineKey& k : kLineKeys) {
            if (!StartsWith(line, k.text))
                continue;
            const std::string_view value = std::string_view(line).substr(std::char_traits<char>::length(k.text));
            switch (k.key) {
            case LineKey::Folder: HDD_Rec_Folder.assign(value); break;
            case LineKey::BaseName: BASE_FILE_NAME.assign(value); break;
            case LineKey::Memo: MEMO.assign(value); break;
            case LineKey::PreTime: PRE_TIME = AtoI(value); break;
            case LineKey::PostTime: POST_TIME = AtoI(value); break;
            case LineKey::HddPreTime: HDD_PRE_TIME = AtoI(value); break;
            case LineKey::HddPostTime: HDD_POST_TIME = AtoI(value); break;
            case LineKey::HddLvlTrg: HDD_LVL_TRG = AtoI(value); break;
            case LineKey::Rate: RATE.assign(value); break;
            case LineKey::Sync: SetSyncName(value); break;
            case LineKey::Calc: CALC = AtoI(TrimLeft(value)); break;
            case LineKey::SubSamp: SUB_SAMP = AtoI(TrimLeft(value)); break;
            case LineKey::Chan: {
                CChCnd ch;
                // Parsed into a local object first, so a channel that fails or has a slot out of
                // range never gets into the list.
                if (!ch.Parse(value)) {
                    ok = false;
                    break;
                }
                // As for SLOT lines, a slot outside 1-18 is no channel of a recorder.
                const int slot = AtoI(value.substr(0, MbFindChar(value, '-')));
                if (slot < 1 || slot > kSlotCount)
                    break;
                m_Channels.push_back(std::make_unique<CChCnd>(ch));
                break;
            }
            case LineKey::Cach:
                // CACH lines carry no index that is used here: the first line fills the first
                // calculated channel and so on, and surplus lines are ignored.
                if (cachCount < kCalcCount)
                    m_CalcCh[static_cast<std::size_t>(cachCount++)].Parse(value);
                break;
            case LineKey::Slot: {
                // The slot number reaches up to the first blank, and what follows the blank goes
                // to the slot. A line without a number or without a blank is skipped.
                const std::size_t blank = MbFindChar(value, ' ');
                if (blank == std::string::npos || blank == 0)
                    break;
                const int n = AtoI(value.substr(0, blank));
                if (n >= 1 && n <= kSlotCount)
                    m_Slots[static_cast<std::size_t>(n - 1)].Parse(value.substr(blank + 1));
                break;
            }
            case LineKey::DogTimer: {
                StringArray f;
                SplitString(f, ",", value, false);
                // Fields that are missing keep the values from Reset. The third is an unsigned
                // 32-bit number kept in an int: 4294967295 is stored as -1, and BuildLines writes
                // it as 4294967295 again.
                for (std::size_t j = 0; j < f.size() && j < DOG_TIMER.size(); ++j)
                    DOG_TIMER[j] = j == 2 ? static_cast<int>(static_cast<std::uint32_t>(AtoI64(f[j]))) : AtoI(f[j]);
                break;
            }
            case LineKey::MonitorCh: ParseMonitorLine(m_MonitorList, value); break;
            case LineKey::AdvStart: ParseMonitorLine(m_AdvStartList, value); break;
            case LineKey::AdvStop: ParseMonitorLine(m_AdvStopList, value); break;
            case LineKey::Memo2: MEMO2.assign(value); break;
            case LineKey::TestInfo1: TESTINFO1.assign(value); break;
            case LineKey::TestInfo2: TESTINFO2.assign(value); break;
            case LineKey::TestInfo3: TESTINFO3.assign(value); break;
            // Any number other than 0 is stored as 1.
            case LineKey::HddExt: HDD_RecFile_Ext = AtoI(value) != 0 ? 1 : 0; break;
            }
            // Leaves the key table after the first match. A line that matches no key runs through
            // the table and is ignored.
            break;
        }
    }
    // Has to wait for the last line: the numbering depends on the slot types, and BuildLines
    // writes the SLOT lines after the CHAN lines. Where several conditions are used together, the
    // overloads for lists number them on from each other.
    AssignChannelNumbers(1);
    return ok;
}

// Each line starts with a key from kLineKeys, except the file mark, which ParseLines expects
// first. A new setting needs its key in both places to survive writing and reading.
void CRecCnd::BuildLines(std::vector<std::string>& lines) const {
    lines.clear();
    lines.reserve(41 + m_Channels.size() + m_MonitorList.size() + m_AdvStartList.size() + m_AdvStopList.size());
    lines.push_back("QV580_CND_FILE");
    lines.push_back("HDD_Rec_Folder" + HDD_Rec_Folder);
    lines.push_back("BASE_FILE_NAME " + BASE_FILE_NAME);
    lines.push_back(FormatC("HDD_RecFile_Ext %d", HDD_RecFile_Ext));
    lines.push_back(FormatC("PRE_TIME %d", PRE_TIME));
    lines.push_back(FormatC("POST_TIME %d", POST_TIME));
    lines.push_back(FormatC("HDD_PRE_TIME %d", HDD_PRE_TIME));
    lines.push_back(FormatC("HDD_POST_TIME %d", HDD_POST_TIME));
    lines.push_back(FormatC("HDD_LVL_TRG %d", HDD_LVL_TRG));
    lines.push_back("RATE " + RATE);
    lines.push_back("SYNC " + GetSyncName());
    lines.push_back(FormatC("CALC %d", CALC));
    lines.push_back(FormatC("SUB_SAMP %d", SUB_SAMP));
    for (const auto& ch : m_Channels)
        lines.push_back("CHAN" + ch->Format());
    // Written whether ON or not, because ParseLines assigns these lines by their order; leaving
    // one out would shift those after it.
    for (const CCalcChCnd& c : m_CalcCh)
        lines.push_back("CACH" + c.Format());
    for (int i = 0; i < kSlotCount; ++i)
        lines.push_back(FormatC("SLOT%d", i + 1) + m_Slots[static_cast<std::size_t>(i)].Format());
    lines.push_back("MEMO " + MEMO);
    lines.push_back("MEMO2 " + MEMO2);
    lines.push_back("TESTINFO1 " + TESTINFO1);
    lines.push_back("TESTINFO2 " + TESTINFO2);
    lines.push_back("TESTINFO3 " + TESTINFO3);
    // The cast to 32 bits comes first, so that a negative int is not widened to 64 bits with its
    // sign where long is that wide; the second cast fits the argument to %lu.
    lines.push_back(FormatC("DOG_TIMER %d,%d,%lu", DOG_TIMER[0], DOG_TIMER[1],
                            static_cast<unsigned long>(static_cast<std::uint32_t>(DOG_TIMER[2]))));
    for (const auto& m : m_MonitorList)
        lines.push_back(FormatMonitorLine("MONITORCH ", *m));
    for (const auto& m : m_AdvStartList)
        lines.push_back(FormatMonitorLine("ADVANCED_TRG_START ", *m));
    for (const auto& m : m_AdvStopList)
        lines.push_back(FormatMonitorLine("ADVANCED_TRG_STOP ", *m));
    // After all lines are built, since memos, names and the folder are free text and may hold line
    // breaks.
    BlankLineBreaks(lines);
}
