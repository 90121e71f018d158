/*
 * Models one channel: its settings, the conversion from raw counts to physical values, and the
 * text lines in which it is stored and exchanged. A raw value first loses the balance residual, is
 * multiplied by the gain per count to an amplifier value, and AmpToPhysical then applies the
 * calibration line. Channels for which IsCoeffCode holds use m_Coeff and m_Offset, which Parse
 * fills from the signal table, in place of range and calibration points. Parse resets the channel,
 * applies the fields in text order and settles the trigger level last, because that depends on the
 * finished range and calibration. The balance warning limit is shared by all channels.
 */
#include "model/CChCnd.h"

#include <algorithm>
#include <cstring>

#include <atomic>
#include <cmath>

#include "model/CSlotInfo.h"
#include "model/Helpers.h"
#include "model/NumText.h"
#include "monitor/logic/CGrp.h"

namespace {

// One limit for the whole process. It is atomic so that it can change while other threads convert
// samples; relaxed order is enough because no other data is published along with it.
std::atomic<int> g_BalWarnPercent{100};

const std::array<CChCnd::SSignalRow, CChCnd::kSignalRows> kSignalTable = {{
        {"In_Stddev_Yaw", "2.55deg", 0.01, 0.0}, // 0
        {"In_Stddev_Pitch", "2.55deg", 0.01, 0.0}, // 1
        {"In_Stddev_Roll", "2.55deg", 0.01, 0.0}, // 2
        {"In_Stddev_Vel_Z_Frame", "2.55m/s", 0.01, 0.0}, // 3
        {"In_Stddev_Vel_Y_Frame", "2.55m/s", 0.01, 0.0}, // 4
        {"In_Stddev_Vel_X_Frame", "2.55m/s", 0.01, 0.0}, // 5
        {"In_Vel_Z_Frame", "100m/s", 0.005, 0.0}, // 6
        {"In_Vel_Y_Frame", "100m/s", 0.005, 0.0}, // 7
        {"In_Vel_X_Frame", "100m/s", 0.005, 0.0}, // 8
        {"In_Vel_Z_Horiz", "100m/s", 0.005, 0.0}, // 9
        {"In_Vel_Y_Horiz", "100m/s", 0.005, 0.0}, // 10
        {"In_Vel_X_Horiz", "100m/s", 0.005, 0.0}, // 11
        {"In_Long_Rel(L)", "100m", 0.01, 0.0}, // 12
        {"In_Long_Rel(H)", "3000 km", 0.1, 0.0}, // 13
        {"In_Lat_Rel(L)", "100m", 0.01, 0.0}, // 14
        {"In_Lat_Rel(H)", "3000 km", 0.1, 0.0}, // 15
        {"In_Height(L)", "100m", 0.01, 0.0}, // 16
        {"In_Height(H)", "3000 km", 0.1, 0.0}, // 17
        {"GPS_Height(L)", "100m", 0.01, 0.0}, // 18
        {"GPS_Height(H)", "3000 km", 0.1, 0.0}, // 19
        {"GPS_Course", "360deg", 0.02, 0.0}, // 20
        {"Tilt_Yaw", "360deg", 0.02, 0.0}, // 21
        {"Tilt_Pitch", "60deg", 0.01, 0.0}, // 22
        {"Tilt_Roll", "60deg", 0.01, 0.0}, // 23
        {"GPS_Aux_Sat_Visible", "12n", 1.0, 0.0}, // 24
        {"GPS_Aux_Long_Delay", "20Ta", 1.0, 0.0}, // 25
        {"GPS_Aux_Diff_Age", "3200s", 0.2, 0.0}, // 26
        {"GPS_Stddev_Height", "60m", 0.002, 0.0}, // 27
        {"GPS_Stddev_Long", "60m", 0.002, 0.0}, // 28
        {"GPS_Stddev_Lat", "60m", 0.002, 0.0}, // 29
        {"Sys_DSP_Load", "100%", 0.2, 0.0}, // 30
        {"Sys_TimeSinceInit", "65534s", 2.0, 0.0}, // 31
        {"Sys_Temp", "127C", 0.1, 0.0}, // 32
        {"Sys_Ta", "20000us", 1.0, 0.0}, // 33
        {"Misc_Distance_Travelled", "500m", 0.02, 0.0}, // 34
        {"Misc_Slip_Angle", "180deg", 0.01, 0.0}, // 35
        {"Misc_Inv_Path_Radius", "3.2767 1/m", 0.0001, 0.0}, // 36
        {"Accel_Z_Frame", "2.5G", 0.0001, 0.0}, // 37
        {"Accel_Y_Frame", "2.5G", 0.0001, 0.0}, // 38
        {"Accel_X_Frame", "2.5G", 0.0001, 0.0}, // 39
        {"Accel_Z_Horiz", "2.5G", 0.0001, 0.0}, // 40
        {"Accel_Y_Horiz", "2.5G", 0.0001, 0.0}, // 41
        {"Accel_X_Horiz", "2.5G", 0.0001, 0.0}, // 42
        {"Accel_Z_Body", "2.5G", 0.0001, 0.0}, // 43
        {"Accel_Y_Body", "2.5G", 0.0001, 0.0}, // 44
        {"Accel_X_Body", "2.5G", 0.0001, 0.0}, // 45
        {"Rate_Z_Frame", "320deg/s", 0.01, 0.0}, // 46
        {"Rate_Y_Frame", "98deg/s", 0.01, 0.0}, // 47
        {"Rate_X_Frame", "98deg/s", 0.01, 0.0}, // 48
        {"Rate_Z_Horiz", "320deg/s", 0.01, 0.0}, // 49
        {"Rate_Y_Horiz", "98deg/s", 0.01, 0.0}, // 50
        {"Rate_X_Horiz", "98deg/s", 0.01, 0.0}, // 51
        {"Rate_Z_Body", "320deg/s", 0.01, 0.0}, // 52
        {"Rate_Y_Body", "98deg/s", 0.01, 0.0}, // 53
        {"Rate_X_Body", "98deg/s", 0.01, 0.0}, // 54
        {"Stat_State1", "10sts", 1.0, 0.0}, // 55
}};

// The parts of a value separated by "|".
StringArray SplitBar(std::string_view value) {
    StringArray parts;
    SplitString(parts, "|", value, false);
    return parts;
}

// The leading run of "0123456789." after leading blanks, and where it ends.
std::string_view RangeNumberRun(std::string_view text, std::size_t* end) {
    // For " 500uST" the run is "500" and end is 4. A sign is not part of the run, so "-5V" gives
    // an empty run and end 0.
    std::string_view t = TrimLeft(text);
    std::size_t n = 0;
    while (n < t.size() && ((t[n] >= '0' && t[n] <= '9') || t[n] == '.'))
        ++n;
    // The skipped blanks are counted by pointer difference, so end refers to the text as passed
    // in. This relies on TrimLeft returning a view into the same characters.
    if (end)
        *end = static_cast<std::size_t>(t.data() - text.data()) + n;
    return t.substr(0, n);
}

// Cuts a text to at most n bytes at a character boundary.
std::string CutText(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, MbBoundaryAtOrBefore(s, n)));
}

} // namespace

std::string CndFormatFixed3(double v) { return FormatC("%5.3f", v); }
std::string CndFormatExp(double v) { return FormatC("%e", v); }

const std::array<CChCnd::SSignalRow, CChCnd::kSignalRows>& CChCnd::SignalTable() { return kSignalTable; }

const CChCnd::SSignalRow& CChCnd::SignalRow(int channel) {
    // The remainder keeps the sign of the channel, so the unset index -1 would index before the
    // table; adding the row count turns it into the last row.
    int row = channel % kSignalRows;
    if (row < 0)
        row += kSignalRows;
    return kSignalTable[static_cast<std::size_t>(row)];
}

void CChCnd::SetBalWarnPercent(int percent) {
    // The percentage is cut to 16 bits before it is stored.
    g_BalWarnPercent.store(static_cast<std::int16_t>(percent), std::memory_order_relaxed);
}

int CChCnd::GetBalWarnPercent() { return g_BalWarnPercent.load(std::memory_order_relaxed); }

CChCnd::CChCnd() {
    // The scales keep their construction values (-1, 1, 1, 1); Reset leaves them.
}

// Returns the settings to a neutral state, which Parse uses as the default for each key absent
// from the line. The name and text members are emptied, and the channel index -1 is written as 0
// by Format.
void CChCnd::Reset() {
    AMP_CODE = 0;
    m_Slot = 0;
    m_Ch = -1;
    ON = 0;
    // This marker means that no residual was measured; GetValidBalance turns it into a correction
    // of 0.
    m_BalResidual = kNoBalance;
    FV_FIN = 0;
    FV_FME = 0;
    FV_FDV = 1;
    FV_FSM = 1;
    m_ChNo = 0;
    RANGE.clear();
    FILTER.clear();
    DIMASK = 0;
    // The points (0, 0) and (1, 1) make the calibration an identity, and AmpVal2 = 0 below
    // switches the second segment off.
    PhyVal1 = 1.0;
    AmpVal1 = 1.0;
    PhyOffset = 0.0;
    AmpOffset = 0.0;
    PhyVal2 = -1.0;
    AmpVal2 = 0.0;
    NAME.clear();
    PHYUNIT.clear();
    MEMO.clear();
    m_BofText.clear();
    m_BisIndex = 0;
    m_ExvIndex = 0;
    for (auto& m : MAT)
        m.clear();
    GRP = 0;
    DIGIT = 0;
    GRID1 = 1.0;
    GRID2 = 0;
    GRID3 = 0;
    GRID4 = 0.0;
    LVL_ST_TRG = 0;
    LVL_ST_TRG_VAL = 0.0;
    HDD_LVLTRG = 0;
    HDD_LVLVAL = 0.0;
    m_Coeff = 0.0;
    m_Offset = 0.0;
    // One word per sample fits DataType 0; Parse sets both together.
    m_Words = 1;
    DataType = 0;
    m_Icp = 0;
}

// ---- texts -------------------------------------------------------------------

std::string CChCnd::GetRangeText() const {
    if (AMP_CODE == 5 && FV_FME != 0)
        return "25000";
    return RANGE;
}

double CChCnd::GetRangeValue() const {
    // With 25000 the factor 0.00004 used for the gain comes to 1, so one count is one unit before
    // scaling, whatever RANGE says.
    if (AMP_CODE == 5 && FV_FME != 0)
        return 25000.0;
    // A range text without a leading number gives 0, which SetRange and MaskToTrgPercent take as
    // having no usable range.
    std::string_view run = RangeNumberRun(RANGE, nullptr);
    if (run.empty())
        return 0.0;
    return AtoF(run);
}

std::string CChCnd::GetRangeUnit() const {
    std::size_t end = 0;
    RangeNumberRun(RANGE, &end);
    // Everything after the number belongs to the unit, blanks included: "3000 km" gives " km".
    // Comparisons therefore need a Trim, as in IsBalanceable.
    return RANGE.substr(end);
}

std::string CChCnd::GetChName() const {
    if (!NAME.empty())
        return NAME;
    // An unnamed channel is shown by slot and 1-based channel: slot 2 with m_Ch 0 reads "2-1".
    return FormatC("%d-%d", m_Slot, m_Ch + 1);
}

std::string CChCnd::GetPhyUnit() const { return PHYUNIT.empty() ? GetRangeUnit() : PHYUNIT; }

std::string CChCnd::GetDiMaskText() const { return FormatC("%04X", static_cast<unsigned>(DIMASK)); }

std::string CChCnd::GetFinName() const {
    static const char* const names[] = {"MG", "TTL", "AC"};
    // An index outside the table gives an empty text instead of reading past its end.
    return FV_FIN >= 0 && FV_FIN < 3 ? names[FV_FIN] : "";
}

std::string CChCnd::GetFmeName() const {
    static const char* const names[] = {"FR", "PW", "PL"};
    return FV_FME >= 0 && FV_FME < 3 ? names[FV_FME] : "";
}

std::string CChCnd::GetFvSummary() const {
    return FormatC("%s,%d,%d,%s", GetFinName().c_str(), FV_FDV, FV_FSM, GetFmeName().c_str());
}

std::string CChCnd::GetBisName() const {
    static const char* const names[] = {"EXT", "INT"};
    return m_BisIndex < 2 ? names[m_BisIndex] : "";
}

std::string CChCnd::GetExvName() const {
    static const char* const names[] = {"5V", "10V"};
    return m_ExvIndex < 2 ? names[m_ExvIndex] : "";
}

std::string CChCnd::GetBridgeSummary() const {
    // "BOF:%4.4s BIS:%s EXV:%3.3s", cut at character boundaries.
    return FormatC("BOF:%4s BIS:%s EXV:%3s", CutText(m_BofText, 4).c_str(), GetBisName().c_str(),
                   CutText(GetExvName(), 3).c_str());
}

std::string CChCnd::GetTrgModeName(int index) {
    static const char* const names[] = {"OFF", "ABS", "UP", "DOWN"};
    return index >= 0 && index < 4 ? names[index] : "";
}

int CChCnd::GetDispChNo() const {
    if (m_ChNo > 0)
        return m_ChNo;
    // Slot and zero-based index are joined as digits: slot 2 with m_Ch 3 gives 23.
    return AtoI(FormatC("%d%d", m_Slot, m_Ch));
}

// ---- numbers -----------------------------------------------------------------

double CChCnd::GetOffset() const {
    // AmpToPhysical subtracts this result, so the negated value ends up adding m_Offset.
    if (IsCoeffCode())
        return -m_Offset;
    const double den = PhyVal1 - PhyOffset;
    // The offset point at physical zero: the line gives no other value.
    if (den == 0.0)
        return AmpOffset;
    return AmpOffset - (AmpVal1 - AmpOffset) * PhyOffset / den;
}

double CChCnd::GetGain() const {
    if (IsCoeffCode())
        return m_Coeff;
    // 0.00004 is 1/25000: the range is reached at 25000 counts. A range of 10 gives 0.0004 per
    // count before the scale ratio.
    return GetRangeValue() * 0.00004 * GetScaleRatio();
}

double CChCnd::GetScaleRatio() const {
    if (IsCoeffCode())
        return 1.0;
    // Physical units per amplifier unit, measured from the offset: physical 100 at amplifier 5
    // with offset 0 gives 20. Absolute values are used, so the ratio carries no sign. A physical
    // value of 0 or a point lying on the offset defines no slope, and 1 is used.
    const double den = std::fabs(AmpVal1 - GetOffset());
    if (PhyVal1 == 0.0 || den == 0.0)
        return 1.0;
    return std::fabs(PhyVal1) / den;
}

int CChCnd::GetValidBalance() const {
    if (m_BalResidual == kNoBalance)
        return 0;
    // 0.004 converts counts to percent of 25000, so a residual of 1250 is 5 percent. A residual
    // that reaches the warning limit is not applied at all, rather than being limited.
    if (std::fabs(m_BalResidual * 0.004) < GetBalWarnPercent())
        return m_BalResidual;
    return 0;
}

double CChCnd::RawToPhysical(double raw) const {
    // The residual is in raw counts, so it has to be subtracted before the gain is applied.
    // Coefficient channels take their factor from m_Coeff and otherwise follow the same path.
    const double k = IsCoeffCode() ? m_Coeff : GetRangeValue() * 0.00004;
    return AmpToPhysical((raw - GetValidBalance()) * k);
}

// Converts an amplifier value with one slope, or with two that meet at the offset. With offset 0,
// first point 100 at 5 and second point -50 at -5, an input of 2 gives 20 x 2 = 40 and an input of
// -2 gives 10 x -2 = -20. PrepareRawToPhysical repeats these rules, so both must be changed
// together.
double CChCnd::AmpToPhysical(double a) const {
    const double o = GetOffset();
    const double d = a - o;
    double r = 1.0;
    if (!IsCoeffCode()) {
        const double den = std::fabs(AmpVal1 - o);
        if (PhyVal1 != 0.0 && den != 0.0)
            r = std::fabs(PhyVal1) / den;
    }
    // AmpVal2 = 0 means that no second point is set, so the first slope also serves below the
    // offset.
    if (AmpVal2 == 0.0 || IsCoeffCode())
        return r * d;
    // The second slope applies strictly below the offset. The sign of the result comes from d,
    // since the ratio is built from absolute values.
    if (PhyVal2 != 0.0 && AmpVal2 - o != 0.0 && a < o)
        return std::fabs(PhyVal2) / std::fabs(AmpVal2 - o) * d;
    return r * d;
}

// Decodes one sample whose low word comes first: words 0x0001 and 0x0002 give 0x00020001, or
// 131073, as type 3. The second word is read for types 2, 3 and 4, so for these w must point to
// two words; otherwise one is enough.
double DecodeRawSample(int dataType, const std::uint16_t* w) {
    const std::uint32_t both = static_cast<std::uint32_t>(w[0]);
    switch (dataType) {
    case 1: return w[0];
    // The words are joined as unsigned 32-bit values, because shifting a promoted 16-bit value in
    // a signed int could overflow. The cast then brings back the sign.
    case 2: return static_cast<std::int32_t>(both | static_cast<std::uint32_t>(w[1]) << 16);
    case 3: return both | static_cast<std::uint32_t>(w[1]) << 16;
    case 4: {
        const std::uint32_t bits = both | static_cast<std::uint32_t>(w[1]) << 16;
        float f;
        // The bit pattern is copied rather than read through a cast pointer, which would break the
        // aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Type 0 and unlisted types are read as one signed word: 0xFFFF gives -1.
    default: return static_cast<std::int16_t>(w[0]);
    }
}

// Works out once the factors that RawToPhysical derives anew for each value, for converting many
// samples. The result is a snapshot: after a change of range, calibration, balance or warning
// limit a new one has to be prepared.
CRawConverter CChCnd::PrepareRawToPhysical() const {
    CRawConverter c;
    c.m_K = IsCoeffCode() ? m_Coeff : GetRangeValue() * 0.00004;
    c.m_Balance = GetValidBalance();
    const double o = GetOffset();
    c.m_O = o;
    c.m_R = 1.0;
    if (!IsCoeffCode()) {
        const double den = std::fabs(AmpVal1 - o);
        if (PhyVal1 != 0.0 && den != 0.0)
            c.m_R = std::fabs(PhyVal1) / den;
    }
    c.m_TwoSegments = false;
    // These are the conditions of AmpToPhysical without its comparison against the offset, which
    // depends on the sample. m_R2 is assigned just when the second segment is in use.
    if (!(AmpVal2 == 0.0 || IsCoeffCode()) && PhyVal2 != 0.0 && AmpVal2 - o != 0.0) {
        c.m_TwoSegments = true;
        c.m_R2 = std::fabs(PhyVal2) / std::fabs(AmpVal2 - o);
    }
    return c;
}

namespace {

// Turns a trigger percentage into a bit mask: percent of range, then physical value, then an
// integer of which the low 16 bits remain. With range 100, ratio 1 and offset 0, 50 percent gives
// mask 50.
std::uint16_t MaskOfPercent(const CChCnd& ch, double percent) {
    const double v = ch.AmpToPhysical(ch.GetRangeValue() * percent * 0.01);
    return static_cast<std::uint16_t>(static_cast<unsigned>(ClampToInt(v)) & 0xFFFFu);
}

} // namespace

std::uint16_t CChCnd::GetTrgMask() const {
    return MaskOfPercent(*this, LVL_ST_TRG_VAL);
}

// Searches for the percentage that MaskOfPercent turns back into the given mask. It returns false,
// with percent untouched, if the range is 0 or a value is not finite. True promises a finite
// percentage but not an exact match, so a caller that needs one has to compare.
bool CChCnd::MaskToTrgPercent(std::uint16_t mask, double& percent) const {
    const double range = GetRangeValue();
    if (range == 0.0 || !std::isfinite(range))
        return false;
    const double ratio = GetScaleRatio();
    double p = (mask / ratio * 100.0) / range;
    if (!std::isfinite(p))
        return false;
    // The percentage goes through a product and a truncation on its way back to the
    // mask: step to the neighbouring doubles until it reads back exactly.
    for (int step = 0; step < 64 && MaskOfPercent(*this, p) != mask; ++step) {
        const double v = AmpToPhysical(range * p * 0.01);
        // Moves by the smallest possible step towards the mask. The limit of 64 steps ends the
        // search when rounding is not the cause of the difference.
        p = std::nextafter(p, v < mask ? HUGE_VAL : -HUGE_VAL);
    }
    if (MaskOfPercent(*this, p) != mask) {
        // Aim at the middle of the mask's unit interval instead.
        const double target = (mask + 0.5) / ratio + GetOffset();
        // The target includes the offset because AmpToPhysical subtracts it again. Mask 50 aims at
        // 50.5, which still truncates to 50 after small rounding errors.
        const double q = target * 100.0 / range;
        if (std::isfinite(q) && MaskOfPercent(*this, q) == mask)
            p = q;
    }
    percent = p;
    return true;
}

bool CChCnd::IsBalanceable() const {
    // The unit is trimmed, so "500 uST" qualifies as well as "500uST".
    return Trim(GetRangeUnit()) == "uST" || AMP_CODE == 7 || AMP_CODE == 9;
}

// Stores a range text and derives both chart scales from it: "ICP_10V" sets m_Icp, keeps "10V" in
// RANGE and gives scales from -10 to 10. Without a known prefix m_Icp stays as it was.
void CChCnd::SetRange(std::string_view textIn) {
    const std::string copy(textIn); // the text may be this channel's own RANGE
    std::string_view text = copy;
    if (StartsWith(text, "ICP_")) {
        text.remove_prefix(4);
        m_Icp = 1;
    } else if (StartsWith(text, "DC_")) {
        text.remove_prefix(3);
        m_Icp = 0;
    }
    RANGE.assign(text);
    const double v = GetRangeValue();
    // A range without a positive value gives no scale; keep the present one.
    if (!(v > 0.0) || !std::isfinite(v))
        return;
    SEPCHART.m_Min = -v;
    SEPCHART.m_Max = v;
    // The step is calculated for the full span from -v to v, hence twice the range.
    SEPCHART.m_Step = CGrp::CalcGridStep(2.0 * v, 5);
    SEPCHART_SCALE = SEPCHART;
}

// ---- CHAN line ---------------------------------------------------------------

std::string CChCnd::FormatGrid() const {
    return FormatC("%5.3f|%d|%lu|%5.3f", GRID1, GRID2, static_cast<unsigned long>(GRID3), GRID4);
}

// A shorter list leaves the remaining grid values unchanged.
void CChCnd::ParseGrid(std::string_view value) {
    const StringArray p = SplitBar(value);
    GRID1 = AtoFFinite(p[0], GRID1);
    if (p.size() > 1)
        GRID2 = static_cast<std::int16_t>(AtoI(p[1]));
    if (p.size() > 2)
        GRID3 = static_cast<std::uint32_t>(AtoI64(p[2]));
    if (p.size() > 3)
        GRID4 = AtoFFinite(p[3], GRID4);
}

std::string CChCnd::Format() const {
    // The order of the fields matters to Parse: RANGE overwrites both chart scales, so SEPCHART
    // and SEPCHART_SCALE must come after it or the stored scales would be lost. The ICP_ prefix is
    // put back here because RANGE is kept without it. AMPOFFSET holds the computed offset followed
    // by the stored amplifier and physical offset point.
    return FormatC(
        "%d-%d,%d,NAME=%s,AMP_CODE=%d,DataType=%d,MAT=%s|%s|%s|%s,RANGE=%s%s,FILTER=%s,MEMO=%s,GRP=%d,"
        "SEPCHART=%5.3f|%5.3f|%5.3f,SEPCHART_SCALE=%5.3f|%5.3f|%5.3f,DIGIT=%d,GRID=%s,"
        "PHYVAL=%e|%e,AMPVAL=%e|%e,AMPOFFSET=%e|%e|%e,PHYUNIT=%s,LVL_ST_TRG=%d,LVL_ST_TRG_VAL=%e,"
        "HDD_LVLTRG=%d,HDD_LVLVAL=%e,FV_FIN=%d,FV_FME=%d,FV_FDV=%d,FV_FSM=%d,DIMASK=%u,"
        "QT27_PARAM=%s|%d|%d",
        m_Slot, m_Ch + 1, ON, MbWholeText(NAME).c_str(), AMP_CODE,
        static_cast<int>(static_cast<std::uint16_t>(DataType)), MbWholeText(MAT[0]).c_str(),
        MbWholeText(MAT[1]).c_str(), MbWholeText(MAT[2]).c_str(), MbWholeText(MAT[3]).c_str(), m_Icp ? "ICP_" : "",
        MbWholeText(RANGE).c_str(), MbWholeText(FILTER).c_str(), MbWholeText(MEMO).c_str(), GRP, SEPCHART.m_Min,
        SEPCHART.m_Max, SEPCHART.m_Step, SEPCHART_SCALE.m_Min, SEPCHART_SCALE.m_Max, SEPCHART_SCALE.m_Step, DIGIT,
        FormatGrid().c_str(), PhyVal1, PhyVal2, AmpVal1, AmpVal2, GetOffset(), AmpOffset, PhyOffset,
        MbWholeText(PHYUNIT).c_str(), LVL_ST_TRG, LVL_ST_TRG_VAL, HDD_LVLTRG, HDD_LVLVAL, FV_FIN, FV_FME, FV_FDV,
        FV_FSM, static_cast<unsigned>(DIMASK), MbWholeText(m_BofText).c_str(), m_BisIndex, m_ExvIndex);
}

namespace {

enum class ChanKey {
    Range, Filter, Name, Memo, PhyUnit, AmpCode, Grp, Digit, LvlStTrg, HddLvlTrg, FvFdv, FvFsm, DiMask,
    DataType, Mat, SepChart, SepChartScale, Grid, PhyVal, AmpVal, AmpOffset, PhyOffset, LvlStTrgVal,
    HddLvlVal, FvFin, FvFme, Qt27Param
};

struct SChanKey {
    const char* text;
    ChanKey key;
};

// Tested in this order; the first key found anywhere in a field wins.
const SChanKey kChanKeys[] = {
    {"RANGE=", ChanKey::Range},
    {"FILTER=", ChanKey::Filter},
    {"NAME=", ChanKey::Name},
    {"MEMO=", ChanKey::Memo},
    {"PHYUNIT=", ChanKey::PhyUnit},
    {"AMP_CODE=", ChanKey::AmpCode},
    {"GRP=", ChanKey::Grp},
    {"DIGIT=", ChanKey::Digit},
    {"LVL_ST_TRG=", ChanKey::LvlStTrg},
    {"HDD_LVLTRG=", ChanKey::HddLvlTrg},
    {"FV_FDV=", ChanKey::FvFdv},
    {"FV_FSM=", ChanKey::FvFsm},
    {"DIMASK=", ChanKey::DiMask},
    {"DataType=", ChanKey::DataType},
    {"MAT=", ChanKey::Mat},
    {"SEPCHART=", ChanKey::SepChart},
    {"SEPCHART_SCALE=", ChanKey::SepChartScale},
    {"GRID=", ChanKey::Grid},
    {"PHYVAL=", ChanKey::PhyVal},
    {"AMPVAL=", ChanKey::AmpVal},
    {"AMPOFFSET=", ChanKey::AmpOffset},
    {"PHYOFFSET=", ChanKey::PhyOffset},
    {"LVL_ST_TRG_VAL=", ChanKey::LvlStTrgVal},
    {"HDD_LVLVAL=", ChanKey::HddLvlVal},
    {"FV_FIN=", ChanKey::FvFin},
    {"FV_FME=", ChanKey::FvFme},
    {"QT27_PARAM=", ChanKey::Qt27Param},
};

// Missing parts are derived from those present: "-10" alone gives a maximum of 0 and a step
// calculated for a span of 10.
void ParseScale(CScale& s, std::string_view value) {
    const StringArray p = SplitBar(value);
    s.m_Min = AtoFFinite(p[0], s.m_Min);
    s.m_Max = p.size() > 1 ? AtoFFinite(p[1], s.m_Max) : s.m_Min + 10.0;
    s.m_Step = p.size() > 2 ? AtoFFinite(p[2], s.m_Step) : CGrp::CalcGridStep(s.m_Max - s.m_Min, 5);
}

} // namespace

// Reads a line written by Format. Fewer than two fields leave the channel untouched, while a first
// field without text before its '-' returns false after the reset. Keys may be absent and then
// keep the reset value; the chart scales keep their present one.
bool CChCnd::Parse(std::string_view text) {
    StringArray fields;
    SplitString(fields, ",", text, false);
    if (fields.size() < 2)
        return false;
    Reset();
    const std::string& first = fields[0];
    const std::size_t dash = MbFindChar(first, '-');
    if (dash == std::string::npos || dash == 0)
        return false;
    m_Slot = static_cast<std::int16_t>(AtoI(std::string_view(first).substr(0, dash)));
    // The text counts channels from 1: "2-3" gives slot 2 and m_Ch 2.
    m_Ch = static_cast<std::int16_t>(static_cast<std::int16_t>(AtoI(std::string_view(first).substr(dash + 1))) - 1);
    ON = AtoI(fields[1]);

    // The trigger level is limited once the card and the scaling are known.
    double level = 0.0;
    bool sawLevel = false;
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        for (const SChanKey& k : kChanKeys) {
            const std::size_t pos = MbFind(field, k.text);
            if (pos == std::string::npos)
                continue;
            // The value is the whole rest of the field after the key. The break behind the switch
            // ends the key search, so a field sets one key at most.
            const std::string_view value = std::string_view(field).substr(pos + std::char_traits<char>::length(k.text));
            switch (k.key) {
            case ChanKey::Range: SetRange(value); break;
            case ChanKey::Filter: FILTER.assign(value); break;
            case ChanKey::Name: NAME.assign(value); break;
            case ChanKey::Memo: MEMO.assign(value); break;
            case ChanKey::PhyUnit: PHYUNIT.assign(value); break;
            case ChanKey::AmpCode: AMP_CODE = AtoI(value); break;
            case ChanKey::Grp: GRP = AtoI(value); break;
            case ChanKey::Digit: DIGIT = AtoI(value); break;
            case ChanKey::LvlStTrg: LVL_ST_TRG = AtoI(value); break;
            case ChanKey::HddLvlTrg: HDD_LVLTRG = AtoI(value); break;
            case ChanKey::FvFdv: FV_FDV = static_cast<std::int16_t>(AtoI(value)); break;
            case ChanKey::FvFsm: FV_FSM = static_cast<std::int16_t>(AtoI(value)); break;
            case ChanKey::DiMask: DIMASK = static_cast<std::uint16_t>(AtoI(value)); break;
            case ChanKey::DataType:
                DataType = AtoI(value);
                // Types 2 to 4 take two words per sample, matching what DecodeRawSample reads for
                // them.
                m_Words = (DataType >= 2 && DataType <= 4) ? 2 : 1;
                break;
            case ChanKey::Mat: {
                const StringArray p = SplitBar(value);
                for (std::size_t j = 0; j < p.size() && j < MAT.size(); ++j)
                    MAT[j] = p[j];
                break;
            }
            case ChanKey::SepChart: ParseScale(SEPCHART, value); break;
            case ChanKey::SepChartScale: ParseScale(SEPCHART_SCALE, value); break;
            case ChanKey::Grid: ParseGrid(value); break;
            case ChanKey::PhyVal: {
                const StringArray p = SplitBar(value);
                PhyVal1 = AtoFFinite(p[0], PhyVal1);
                if (p.size() > 1)
                    PhyVal2 = AtoFFinite(p[1], PhyVal2);
                break;
            }
            case ChanKey::AmpVal: {
                const StringArray p = SplitBar(value);
                AmpVal1 = AtoFFinite(p[0], AmpVal1);
                if (p.size() > 1)
                    AmpVal2 = AtoFFinite(p[1], AmpVal2);
                break;
            }
            case ChanKey::AmpOffset: {
                // The first part is the computed offset; the stored point follows.
                const StringArray p = SplitBar(value);
                // "0.5|1|20" stores amplifier offset 1 at physical 20 and drops 0.5, which
                // GetOffset computes again. A lone value, or an empty second part, makes the first
                // part the stored amplifier offset.
                AmpOffset = AtoFFinite((p.size() > 1 && !p[1].empty()) ? p[1] : p[0], AmpOffset);
                if (p.size() > 2 && !p[2].empty())
                    PhyOffset = AtoFFinite(p[2], PhyOffset);
                break;
            }
            case ChanKey::PhyOffset:
                // This key is accepted on reading, though Format writes the physical offset as the
                // third part of AMPOFFSET. It also puts the amplifier offset at 0.
                PhyOffset = AtoFFinite(value, PhyOffset);
                AmpOffset = 0.0;
                break;
            case ChanKey::LvlStTrgVal:
                level = AtoFFinite(value, LVL_ST_TRG_VAL);
                sawLevel = true;
                break;
            case ChanKey::HddLvlVal: HDD_LVLVAL = AtoFFinite(value, HDD_LVLVAL); break;
            case ChanKey::FvFin: {
                const int v = AtoI(value);
                // Other numbers are ignored, so the present value stays and remains a valid index
                // for GetFinName.
                if (v >= 0 && v <= 2)
                    FV_FIN = v;
                break;
            }
            case ChanKey::FvFme: {
                const int v = AtoI(value);
                if (v >= 0 && v <= 2)
                    FV_FME = v;
                break;
            }
            case ChanKey::Qt27Param: {
                const StringArray p = SplitBar(value);
                m_BofText = p[0];
                if (p.size() > 1)
                    m_BisIndex = static_cast<std::uint16_t>(AtoI(p[1]));
                if (p.size() > 2)
                    m_ExvIndex = static_cast<std::uint16_t>(AtoI(p[2]));
                break;
            }
            }
            break;
        }
    }

    // Coefficient and offset are not part of the line; they follow from the channel index. They
    // are set before the trigger level is read, since the conversion in ReadTrgLevel may use them.
    const SSignalRow& row = SignalRow(m_Ch);
    m_Coeff = row.coeff;
    m_Offset = row.offset;
    if (sawLevel)
        LVL_ST_TRG_VAL = ReadTrgLevel(level);
    return true;
}

double CChCnd::ReadTrgLevel(double level) const {
    // Outside card code 6 the level is a plain percentage held within 0 to 100: 120 gives 100 and
    // -5 gives 0. NaN fails both comparisons and gives 0.
    if (AMP_CODE != 6)
        return level > 100.0 ? 100.0 : (level >= 0.0 ? level : 0.0);
    // A digital-input mask: any of the 16-bit masks. The file holds the percentage
    // with seven digits; the mask it was written for is taken back exactly.
    double low = 0.0, high = 0.0;
    // Without a usable range no mask can be calculated, so the level is kept as read.
    if (!MaskToTrgPercent(0, low) || !MaskToTrgPercent(0xFFFF, high))
        return level;
    // std::clamp requires its lower bound not to exceed the upper one.
    if (low > high)
        std::swap(low, high);
    const double clamped = std::clamp(level, low, high);
    const double v = AmpToPhysical(GetRangeValue() * clamped * 0.01);
    // Rounding rather than truncating finds the intended mask even when the seven written digits
    // put the value slightly below it, such as 49.99999 for mask 50.
    const double nearest = std::clamp(std::round(v), 0.0, 65535.0);
    double exact = 0.0;
    // The exact percentage replaces the level only if both print to the same seven digits.
    // Otherwise the line held a different level, which is kept within the limits.
    if (MaskToTrgPercent(static_cast<std::uint16_t>(nearest), exact) &&
        AtoFFinite(FormatC("%e", exact), exact) == AtoFFinite(FormatC("%e", clamped), clamped))
        return exact;
    return clamped;
}

// ---- calibration rows and card lines -----------------------------------------

std::string CChCnd::FormatCalLine(std::string_view sep) const {
    const double off = GetOffset();
    const double span = AmpVal1 - off;
    const double sens = span != 0.0 ? PhyVal1 / span : 0.0;
    std::string s = m_ChNo > 0 ? FormatC("%d", m_ChNo) : FormatC("%d%d", m_Slot, m_Ch);
    // A text holding the separator or a line break would shift the row's fields or split
    // the row: those characters are written as blanks.
    auto add = [&](const std::string& item) {
        s.append(sep);
        // The separator is replaced only if it is a single character; line breaks are replaced in
        // any case.
        for (char c : item)
            s += c == '\r' || c == '\n' || (sep.size() == 1 && c == sep[0]) ? ' ' : c;
    };
    add(NAME);
    add(CndFormatFixed3(PhyVal1));
    add(PHYUNIT);
    add(CndFormatFixed3(span));
    add(GetRangeUnit());
    add(CndFormatFixed3(-off));
    add(MEMO);
    add(CndFormatFixed3(sens));
    // An unset scale still takes two empty fields, so the calibration values behind it keep their
    // columns.
    if (SEPCHART_SCALE.m_Min == 0.0 && SEPCHART_SCALE.m_Max == 0.0) {
        add("");
        add("");
    } else {
        add(CndFormatFixed3(SEPCHART_SCALE.m_Min));
        add(CndFormatFixed3(SEPCHART_SCALE.m_Max));
    }
    add(CndFormatFixed3(PhyVal1));
    add(CndFormatFixed3(AmpVal1));
    add(CndFormatFixed3(PhyOffset));
    add(CndFormatFixed3(AmpOffset));
    return s;
}

// Takes a calibration row into the channel; kind selects which columns define the line. The
// numbers in columns 0, 2, 4 and 6 are checked before anything is assigned, so a false result
// leaves the channel unchanged. Column 0 must hold a number, but it is not stored: choosing the
// right channel is up to the caller.
bool CChCnd::ParseCalLine(const std::vector<std::string>& fields, int kind) {
    auto field = [&](std::size_t i) -> std::string_view {
        // Short rows are allowed: a column that is not there reads as empty text.
        return i < fields.size() ? Trim(fields[i]) : std::string_view();
    };
    std::string numbers[4];
    const std::size_t mandatory[4] = {0, 2, 4, 6};
    for (int i = 0; i < 4; ++i) {
        numbers[i] = ExtractNumber(field(mandatory[i]));
        if (numbers[i].empty())
            return false;
    }
    const double p = AtoF(numbers[1]);
    const double s = AtoF(numbers[2]);
    const double z = AtoF(numbers[3]);
    NAME.assign(field(1));
    PHYUNIT.assign(field(3));
    // A row without a memo column keeps the present memo, while an empty column clears it.
    if (fields.size() > 7)
        MEMO.assign(field(7));
    const double scaleMin = AtoF(field(9));
    const double scaleMax = AtoF(field(10));
    const double p3 = AtoF(field(11));
    const double s3 = AtoF(field(12));
    const double z3 = AtoF(field(13));
    const double o3 = AtoF(field(14));

    // Only a rising pair replaces the scale; equal or reversed ends leave the present one.
    if (scaleMax > scaleMin) {
        SEPCHART_SCALE.m_Min = scaleMin;
        SEPCHART_SCALE.m_Max = scaleMax;
        SEPCHART_SCALE.m_Step = CGrp::CalcGridStep(scaleMax - scaleMin, 5);
    }
    PhyVal1 = p;
    AmpVal1 = s;
    PhyOffset = 0.0;
    // The row holds the negated offset. With the physical offset at 0, GetOffset returns this
    // value directly.
    AmpOffset = -z;
    if (kind == 2) {
        // Here the column holds the span from the offset, so the offset is added back: span 4 and
        // -1 give AmpVal1 = 5 with AmpOffset 1.
        AmpVal1 = s - z;
    } else if (kind == 3) {
        // Kind 3 takes both calibration points unchanged from columns 11 to 14, so a physical
        // offset other than 0 is kept.
        PhyVal1 = p3;
        AmpVal1 = s3;
        PhyOffset = z3;
        AmpOffset = o3;
    }
    return true;
}

// Builds one line for a card from its part number, slot and two-digit channel: position 3, part
// "AB", slot 2 and m_Ch 0 begin with "3 AB_201". Trigger fields appear when LVL_ST_TRG is set,
// with the level as an integer, and the filter when it is not empty. RANGE goes out without the
// ICP_ prefix.
std::string CChCnd::FormatCardLine(int position, const CSlotInfo& slot) const {
    std::string s;
    if (LVL_ST_TRG != 0)
        s = FormatC("%d %s_%d%02d,A_TRG=%d,A_TYPE=%s,RANGE=%s", position, slot.m_PartNo.c_str(), m_Slot,
                    m_Ch + 1, ClampToInt(LVL_ST_TRG_VAL), "ABS", RANGE.c_str());
    else
        s = FormatC("%d %s_%d%02d,RANGE=%s", position, slot.m_PartNo.c_str(), m_Slot, m_Ch + 1, RANGE.c_str());
    if (!FILTER.empty())
        s += ",FILTER=" + FILTER;
    // The four FV_ settings are written for slot type 5 alone.
    if (slot.m_Type == 5)
        s += FormatC(",FIN=%d,FDV=%d,FSM=%d,FME=%d", FV_FIN, FV_FDV, FV_FSM, FV_FME);
    return s;
}
