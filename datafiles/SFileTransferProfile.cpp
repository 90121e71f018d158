/*
 * Loads and stores the dialog's remembered folder, calibration and column settings through
 * IProfileSection, so the same code serves the program's profile and a test double.
 */
#include "datafiles/SFileTransferProfile.h"

#include <climits>

#include "model/CRecCnd.h"

namespace {

// The range test comes before the cast because long can be wider than int: a stored 3000000000
// gives def, not a wrapped number.
int ReadIntOr(IProfileSection& s, const char* key, int def)
{
    long v = 0;
    if (!s.ReadInt(key, v) || v < INT_MIN || v > INT_MAX) return def;
    return static_cast<int>(v);
}

bool IsColumn(int c) { return c >= 0 && c <= 2; }

} // namespace

void SFileTransferProfile::Read(IProfileSection& s, const std::string& defaultFolder)
{
    if (!s.ReadPath("Tgt_Folder", tgtFolder)) tgtFolder = defaultFolder;
    calChk = ReadIntOr(s, "CalChk", 0);
    if (!s.ReadPath("CalFile", calFile)) calFile.clear();
    srcLastColumn = ReadIntOr(s, "SRC_Last_Column", 1);
    tgtLastColumn = ReadIntOr(s, "TGT_Last_Column", 1);
    srcLastAsc = ReadIntOr(s, "SRC_Last_ASC", 0);
    tgtLastAsc = ReadIntOr(s, "TGT_Last_ASC", 0);
}

void SFileTransferProfile::Write(IProfileSection& s) const
{
    s.WritePath("Tgt_Folder", tgtFolder);
    s.WritePath("CalFile", calFile);
    s.WriteInt("CalChk", calChk);
    s.WriteInt("SRC_Last_Column", srcLastColumn);
    s.WriteInt("TGT_Last_Column", tgtLastColumn);
    // With a last column of 3, for example, this call leaves the ASC key as the section had it.
    if (IsColumn(srcLastColumn)) s.WriteInt("SRC_Last_ASC", srcLastAsc);
    if (IsColumn(tgtLastColumn)) s.WriteInt("TGT_Last_ASC", tgtLastAsc);
}

std::string SFileTransferProfile::DefaultTargetFolder()
{
    return CRecCnd().HDD_Rec_Folder;
}
