/*
 * Converts one material to and from a row of text. Format and Parse depend on the same column
 * order, so a change to one needs the same change in the other and in kHeading.
 */
#include "datafiles/CMaterialItem.h"

#include "model/Helpers.h"
#include "model/NumText.h"

namespace {

// A flag held as 5 is written as 1 and reads back as 1.
std::string Flag(int v) { return v ? "1" : "0"; }
// Six decimals are kept: 1234.56789 is written with the mantissa 1.234568.
std::string Real(double v) { return FormatC("%e", v); }

} // namespace

std::string CMaterialItem::Format(std::string_view sep) const
{
    const std::string cols[kColumnCount] = {
        m_Material, m_Id, m_Unit, m_Max, m_Min, m_Damage, m_Life,
        Flag(m_CalChk), Real(m_CalValue), m_CalUnit, std::to_string(m_Line), Real(m_SValue),
        std::to_string(m_Slope),
        Real(m_S[0]), Real(m_N[0]), Real(m_S[1]), Real(m_N[1]),
        Real(m_S[2]), Real(m_N[2]), Real(m_S[3]), Real(m_N[3]),
        Flag(m_S2Chk), Flag(m_S3Chk), Flag(m_InvalidChk), std::to_string(m_InvalidCnt),
    };
    std::string row;
    for (int i = 0; i < kColumnCount; ++i) {
        if (i) row += sep;
        row += cols[i];
    }
    return row;
}

bool CMaterialItem::Parse(std::string_view row, std::string_view sep)
{
    StringArray f;
    if (SplitString(f, sep, row, false) != kColumnCount) return false;
    m_Material = f[0];
    m_Id = f[1];
    m_Unit = f[2];
    m_Max = f[3];
    m_Min = f[4];
    m_Damage = f[5];
    m_Life = f[6];
    m_CalChk = AtoI(f[7]);
    m_CalValue = AtoF(f[8]);
    m_CalUnit = f[9];
    m_Line = AtoI(f[10]);
    m_SValue = AtoF(f[11]);
    m_Slope = AtoI(f[12]);
    for (int k = 0; k < 4; ++k) {
        // The pairs alternate from index 13: k = 0 reads 13 and 14, k = 3 reads 19 and 20.
        m_S[k] = AtoF(f[13 + 2 * k]);
        m_N[k] = AtoF(f[14 + 2 * k]);
    }
    m_S2Chk = AtoI(f[21]);
    m_S3Chk = AtoI(f[22]);
    m_InvalidChk = AtoI(f[23]);
    m_InvalidCnt = AtoI(f[24]);
    return true;
}

bool CMaterialItem::HasUnwritableText() const
{
    // Numeric columns can't hold these characters. The comma is fixed here, whatever separator
    // Format is given.
    for (const std::string* t : {&m_Material, &m_Id, &m_Unit, &m_Max, &m_Min, &m_Damage, &m_Life, &m_CalUnit})
        if (MbFindOneOf(*t, ",\r\n") != std::string::npos) return true;
    return false;
}
