// One material of a material table: name, id, unit, limits and the
// life-curve parameters, in the 25 columns of the material file.
#pragma once

#include <string>
#include <string_view>

class CMaterialItem {
public:
    static constexpr int kColumnCount = 25;
    // The column heading line of the full form.
    static constexpr const char* kHeading =
        "MATERIAL,ID,UNIT,MAX,MIN,DAMAGE,LIFE,CALCHK,CALVALUE,CALUNIT,LINE,SVALUE,SLOPE,"
        "S1,N1,S2,N2,S3,N3,S4,N4,S2CHK,S3CHK,INVALIDCHK,INVALIDCNT";

    std::string m_Material;     // 1 MATERIAL
    std::string m_Id;           // 2 ID
    std::string m_Unit;         // 3 UNIT
    std::string m_Max;          // 4 MAX, as written in the file
    std::string m_Min;          // 5 MIN, as written in the file
    std::string m_Damage;       // 6 DAMAGE
    std::string m_Life;         // 7 LIFE
    int m_CalChk = 1;           // 8 CALCHK (flag)
    double m_CalValue = 1.0;    // 9 CALVALUE
    std::string m_CalUnit = "h"; // 10 CALUNIT
    int m_Line = 1;             // 11 LINE
    double m_SValue = 1.0;      // 12 SVALUE
    int m_Slope = -3;           // 13 SLOPE
    double m_S[4] = {};         // 14, 16, 18, 20: S1-S4
    double m_N[4] = {};         // 15, 17, 19, 21: N1-N4
    int m_S2Chk = 0;            // 22 S2CHK (flag)
    int m_S3Chk = 0;            // 23 S3CHK (flag)
    int m_InvalidChk = 0;       // 24 INVALIDCHK (flag)
    int m_InvalidCnt = 0;       // 25 INVALIDCNT

    // The 25 columns joined by sep: texts as held, ints "%i" (flags as 0 or
    // 1), doubles "%e" with a three-digit exponent, locale-independent.
    std::string Format(std::string_view sep = ",") const;
    // Fills the item from a row of exactly 25 fields split at sep (no
    // trimming); otherwise false and the item is unchanged.
    [[nodiscard]] bool Parse(std::string_view row, std::string_view sep = ",");
    // True when a text column holds "," or a line break, so that the row would
    // not read back as written.
    bool HasUnwritableText() const;
};
