#include "datafiles/CalibrateCopiedFile.h"

#include "datafiles/Attribute.h"
#include "datafiles/DataConversion.h"
#include "datafiles/RecFileIo.h"
#include "model/CFileChange.h"
#include "model/CTextFile.h"
#include "model/IUiServices.h"
#include "model/NumText.h"

namespace {

constexpr const char* kCalCantConvert = "Can't convert file types";
constexpr const char* kRenameFailed = "Remove or Rename failed !";

void ShowCalError(const std::string& text) { (void)Ui().MessageBox(text, MsgIcon::Error, MsgButtons::Ok); }

void ShowRenameFailed() {
    ShowCalError(kRenameFailed);
    ShowCalError(kCalCantConvert);
}

// Puts the converted data and the new header in place of the originals.
bool CommitConverted(const std::string& headerPath, const std::string& headerText, const std::string& dataPath,
                     CTempFile& converted) {
    if (converted.SyncAndClose() != 0) {
        converted.Remove();
        ShowCalError("I/O Error!");
        ShowCalError(kCalCantConvert);
        return false;
    }
    SFileInfo headerInfo = GetFileInfo(headerPath);
    CTempFile header;
    int err =
        header.Create(FolderOf(headerPath), NameOf(headerPath).c_str(), headerInfo.exists ? headerInfo.mode : 0644);
    if (err == 0)
        err = header.Write(headerText.data(), headerText.size());
    if (err == 0)
        err = header.SyncAndClose();
    if (err != 0) {
        header.Remove();
        converted.Remove();
        Ui().Beep();
        ShowCalError(CTextFile::GetFileErrorText(headerPath, err, true, CTextFile::kFailedToSave));
        return false;
    }

    // Data first, header last: the header's rename is the commit point.
    CFileChange change(FolderOf(headerPath));
    change.Rename(converted.Path(), dataPath);
    change.Rename(header.Path(), headerPath);
    if (int failed = change.Commit()) {
        if (change.Kept())
            ShowCalError(CTextFile::GetFileErrorText(dataPath, failed, true, CTextFile::kFailedToSave));
        ShowRenameFailed();
        return false;
    }
    converted.Release();
    header.Release();
    return true;
}

} // namespace

bool CalibrateCopiedFile(const std::string& path, const CCalData& cal) {
    RecoverFolder(FolderOf(path));
    StringArray lines;
    std::string content;
    SFileId headerId;
    std::string err = ReadOwnTextFile(path, content, &headerId);
    if (!err.empty()) {
        ShowCalError(err);
        return false;
    }
    SplitTextLines(content, lines);
    Attribute a;
    a.m_HeaderPath = path;
    if (!a.ParseLines(lines)) {
        ShowCalError(path + ":" + CTextFile::kUnexpectedFormat);
        return false;
    }
    int channel = 0;
    if (!cal.CheckFactors(a, channel)) {
        ShowCalError(FormatC("Can't calibrate %s: channel %s has AMP 0 or a factor that is not finite.", path.c_str(),
                          std::to_string(channel).c_str()));
        return false;
    }
    CTempFile converted;
    const bool unify = NeedsUnifying(lines);
    if (unify && !UnifyDataFormat(a, lines, converted))
        return false;
    cal.ApplyToHeader(lines, a);
    const std::string text = JoinTextLines(lines);
    if (unify)
        return CommitConverted(path, text, a.GetDataFilePath(), converted);
    err = ReplaceFileText(path, text, &headerId);
    if (!err.empty()) {
        Ui().Beep();
        ShowCalError(err);
        return false;
    }
    return true;
}
