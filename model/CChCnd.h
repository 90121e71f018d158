// The condition of one recorder channel: placement, card settings, physical
// scaling, display settings, and the "CHAN" line of the condition file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/CScale.h"

class CSlotInfo;

// Raw-count conversion of one channel with its gain, offset, balance and
// segment slopes taken once (at arming). Gives the same bits as
// CChCnd::RawToPhysical for the state the channel had when it was prepared.
struct CRawConverter {
    double m_K = 0.0;      // counts to amplifier units
    double m_Balance = 0.0; // residual subtracted from the raw count
    double m_O = 0.0;      // amplifier value at physical zero
    double m_R = 1.0;      // slope above the offset (and everywhere for one segment)
    double m_R2 = 1.0;     // slope below the offset
    bool m_TwoSegments = false;

    double operator()(double raw) const {
        const double a = (raw - m_Balance) * m_K;
        const double d = a - m_O;
        if (m_TwoSegments && a < m_O)
            return m_R2 * d;
        return m_R * d;
    }
};

class CChCnd {
public:
    static constexpr int kNoBalance = 2147483647;
    static constexpr int kSignalRows = 56;

    // One row of the GPS/inertial signal table.
    struct SSignalRow {
        const char* name;
        const char* range;
        double coeff;
        double offset;
    };
    static const std::array<SSignalRow, kSignalRows>& SignalTable();
    static const SSignalRow& SignalRow(int channel); // row (channel mod 56)

    // The application's balance warning threshold in percent (default 100).
    // Read by GetValidBalance; safe to call from any thread.
    static void SetBalWarnPercent(int percent);
    static int GetBalWarnPercent();

    CChCnd();
    virtual ~CChCnd() = default;
    CChCnd(const CChCnd&) = default;
    CChCnd& operator=(const CChCnd&) = default;

    virtual void Reset();
    virtual double GetGain() const;
    virtual double GetOffset() const;
    virtual std::string Format() const;
    virtual bool Parse(std::string_view text);

    // Copies every field of the channel condition.
    void CopyFrom(const CChCnd& other) { CChCnd::operator=(other); }

    // ---- texts ---------------------------------------------------------------
    std::string GetRangeText() const;
    const std::string& GetFilterText() const { return FILTER; }
    double GetRangeValue() const;
    std::string GetRangeUnit() const;
    std::string GetChName() const;
    const std::string& GetSignalName() const { return NAME; }
    std::string GetPhyUnit() const;
    const std::string& GetPhyUnitText() const { return PHYUNIT; }
    const std::string& GetMemo() const { return MEMO; }
    const std::string& GetMat1() const { return MAT[0]; }
    const std::string& GetMat2() const { return MAT[1]; }
    const std::string& GetBofText() const { return m_BofText; }
    std::string GetDiMaskText() const;
    std::string GetFinName() const;
    std::string GetFmeName() const;
    std::string GetFvSummary() const;
    std::string GetBisName() const;
    std::string GetExvName() const;
    std::string GetBridgeSummary() const;
    static std::string GetTrgModeName(int index);

    // The number shown for the channel: its channel number when above 0, else
    // slot and 0-based channel written one after the other (slot 3 channel 12: 312).
    int GetDispChNo() const;

    // ---- numbers -------------------------------------------------------------
    // Physical units per amplifier unit at scaling point 1 (1 for codes 8, 10-12
    // and for degenerate scaling).
    double GetScaleRatio() const;
    int GetValidBalance() const;
    double RawToPhysical(double raw) const;
    double AmpToPhysical(double amp) const;
    bool IsBalanceable() const;
    // Digital-input cards keep their trigger mask as LVL_ST_TRG_VAL, a percentage of the
    // range: the mask it stands for (the low 16 bits of the whole part of the physical
    // level), and the percentage that reads back as mask (false when the range value is
    // 0 or the result is not finite).
    std::uint16_t GetTrgMask() const;
    bool MaskToTrgPercent(std::uint16_t mask, double& percent) const;
    // Range text, optionally prefixed "ICP_" or "DC_"; sets both chart scales
    // to +-range value (left as they are when the value is not above 0).
    void SetRange(std::string_view text);

    // Conversion prepared for one acquisition (see CRawConverter).
    CRawConverter PrepareRawToPhysical() const;

    // True for the codes whose scaling is coefficient and offset (8, 10, 11, 12).
    static bool IsCoeffCode(int ampCode) { return ampCode == 8 || (ampCode >= 10 && ampCode <= 12); }
    bool IsCoeffCode() const { return IsCoeffCode(AMP_CODE); }

    // ---- line texts ----------------------------------------------------------
    // One row of the calibration export, items joined by sep.
    std::string FormatCalLine(std::string_view sep) const;
    // Reads a calibration row (kind 1, 2 or 3); false when a mandatory number is missing.
    bool ParseCalLine(const std::vector<std::string>& fields, int kind);
    // One channel line of the memory-card script (after "CH").
    std::string FormatCardLine(int position, const CSlotInfo& slot) const;

    // ---- fields --------------------------------------------------------------
    int AMP_CODE = 0;
    std::int16_t m_Slot = 0;     // 1-18; 19 for calculated channels
    std::int16_t m_Ch = -1;      // 0-based channel in the slot
    int ON = 0;
    int m_BalResidual = kNoBalance; // last balance residual, kNoBalance: none
    int FV_FIN = 0;
    int FV_FME = 0;
    std::int16_t FV_FDV = 1;
    std::int16_t FV_FSM = 1;
    std::int16_t m_ChNo = 0;     // channel number of the condition grid; <= 0: none
    std::string RANGE;           // without "ICP_"/"DC_"
    std::string FILTER;
    std::uint16_t DIMASK = 0;
    double PhyVal1 = 1.0;
    double AmpVal1 = 1.0;
    double PhyOffset = 0.0;
    double AmpOffset = 0.0;
    double PhyVal2 = -1.0;
    double AmpVal2 = 0.0;
    std::string NAME;
    std::string PHYUNIT;
    std::string MEMO;
    std::string m_BofText;
    std::uint16_t m_BisIndex = 0; // 0 EXT, 1 INT
    std::uint16_t m_ExvIndex = 0; // 0 5V, 1 10V
    std::array<std::string, 4> MAT;
    int GRP = 0;
    int DIGIT = 0;
    CScale SEPCHART;
    CScale SEPCHART_SCALE;
    double GRID1 = 1.0;          // division
    std::int16_t GRID2 = 0;      // grid number
    std::uint32_t GRID3 = 0;     // colour
    double GRID4 = 0.0;          // zero position
    int LVL_ST_TRG = 0;
    double LVL_ST_TRG_VAL = 0.0;
    int HDD_LVLTRG = 0;
    double HDD_LVLVAL = 0.0;
    double m_Coeff = 0.0;        // physical units per count, codes 8, 10-12
    double m_Offset = 0.0;       // physical offset, same codes
    std::int16_t m_Words = 1;    // 16-bit words per sample
    int DataType = 0;            // 0 INT16, 1 UINT16, 2 INT32, 3 UINT32, 4 FLOAT32
    int m_Icp = 0;               // range given with "ICP_"

protected:
    // LVL_ST_TRG_VAL as read from a condition file: 0 to 100, or for a digital-input
    // card any level that stands for a 16-bit mask.
    double ReadTrgLevel(double level) const;
    // The parts of a "GRID=" value.
    void ParseGrid(std::string_view value);
    std::string FormatGrid() const;
};

// The raw count of one sample of a channel of the given DataType, from its word(s) in a
// streamed frame (low half first for the 32-bit types; other types read one signed word).
double DecodeRawSample(int dataType, const std::uint16_t* words);

// Number texts of the condition files: "%5.3f" and "%e" with a three-digit
// exponent, whatever the locale.
std::string CndFormatFixed3(double v);
std::string CndFormatExp(double v);
