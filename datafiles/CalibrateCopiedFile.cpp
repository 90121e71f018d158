/*
 * Applies a calibration template to a recording's header, converting the data first when a channel
 * has a nonzero FMT code. Calibrate reads and checks the header, then takes one of two ways: a
 * plain replacement of the header text, or CommitConverted, which changes data and header
 * together. The result travels up as an EStep; the step that fails shows its own messages, while a
 * Cancel is reported once by CalibrateCopiedFile.
 */
#include "datafiles/CalibrateCopiedFile.h"

#include <memory>

#include "datafiles/Attribute.h"
#include "datafiles/DataConversion.h"
#include "datafiles/RecFileIo.h"
#include "model/CFileChange.h"
#include "model/CTextFile.h"
#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/RecorderCommand.h"

namespace {

constexpr const char* kCalCantConvert = "Can't convert file types";
constexpr const char* kRenameFailed = "Remove or Rename failed !";

enum class EStep { Done, Failed, Cancelled };

void ShowCalError(const std::string& text) { (void)Ui().MessageBox(text, MsgIcon::Error, MsgButtons::Ok); }

void ShowRenameFailed() {
    ShowCalError(kRenameFailed);
    ShowCalError(kCalCantConvert);
}

void ShowCancelled(const std::string& path) {
    (void)Ui().MessageBox(FormatC("The calibration of %s was cancelled: the recording is left as it was copied.",
                                  PathText(path).c_str()),
                          MsgIcon::Information, MsgButtons::Ok);
}

// Puts the converted data and the new header in place of the originals; a Cancel is taken
// up to the change, which then goes through as one.
EStep CommitConverted(const std::string& headerPath, const std::string& headerText, const std::string& dataPath,
                      CTempFile& converted, IProgress& progress) {
    // Most of the data is on the disk already (the conversion handed it over as it went).
    if (converted.SyncAndClose() != 0) {
        converted.Remove();
        ShowCalError("I/O Error!");
        ShowCalError(kCalCantConvert);
        return EStep::Failed;
    }
    // The last look at Cancel. Both originals are still untouched here, so removing the temporary
    // is enough to undo the work.
    if (progress.CheckCancel()) {
        converted.Remove();
        return EStep::Cancelled;
    }
    SFileInfo headerInfo = GetFileInfo(headerPath);
    CTempFile header;
    // Each step runs only while err is 0, so err keeps the first failure for the message.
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
        return EStep::Failed;
    }

    // Data first, header last: the header's rename is the commit point.
    CFileChange change(FolderOf(headerPath));
    change.Rename(converted.Path(), dataPath);
    change.Rename(header.Path(), headerPath);
    if (int failed = change.Commit()) {
        if (change.Kept())
            ShowCalError(CTextFile::GetFileErrorText(dataPath, failed, true, CTextFile::kFailedToSave));
        ShowRenameFailed();
        return EStep::Failed;
    }
    // Both temporaries now stand under their final names, so the objects give them up.
    converted.Release();
    header.Release();
    return EStep::Done;
}

EStep Calibrate(const std::string& path, const CCalData& cal, IProgress& progress) {
    // Must come before the header is read: a change cut off earlier is finished first, and the
    // text read is then the one that stays.
    RecoverFolder(FolderOf(path));
    StringArray lines;
    std::string content;
    SFileId headerId;
    std::string err = ReadOwnTextFile(path, content, &headerId);
    if (!err.empty()) {
        ShowCalError(err);
        return EStep::Failed;
    }
    SplitTextLines(content, lines);
    Attribute a;
    a.m_HeaderPath = path;
    if (!a.ParseLines(lines)) {
        ShowCalError(path + ":" + CTextFile::kUnexpectedFormat);
        return EStep::Failed;
    }
    int channel = 0;
    // Checked before the conversion, so an unusable factor costs no long run over the data and no
    // file has been written yet.
    if (!cal.CheckFactors(a, channel)) {
        ShowCalError(FormatC("Can't calibrate %s: channel %s has AMP 0 or a factor that is not finite.", path.c_str(),
                             std::to_string(channel).c_str()));
        return EStep::Failed;
    }
    if (progress.CheckCancel())
        return EStep::Cancelled;
    CTempFile converted;
    const bool unify = NeedsUnifying(lines);
    if (unify) {
        const EConvert step = UnifyDataFormatWith(a, lines, converted, &progress);
        // UnifyDataFormatWith has already shown the reason of a failure, so nothing is added here.
        if (step != EConvert::Done)
            return step == EConvert::Cancelled ? EStep::Cancelled : EStep::Failed;
    }
    // Has to follow the unifying, which replaces lines and reparses a: the factors then go into
    // the header that describes the converted data.
    cal.ApplyToHeader(lines, a);
    const std::string text = JoinTextLines(lines);
    if (unify)
        return CommitConverted(path, text, a.GetDataFilePath(), converted, progress);
    // The data file stays as it is on this way, so replacing the one header file is enough and no
    // joint change is needed.
    err = ReplaceFileText(path, text, &headerId);
    if (!err.empty()) {
        Ui().Beep();
        ShowCalError(err);
        return EStep::Failed;
    }
    return EStep::Done;
}

} // namespace

bool CalibrateCopiedFile(const std::string& path, const CCalData& cal, IProgress* progress) {
    std::unique_ptr<IProgress> own;
    if (!progress) {
        // own lives until the function returns, because progress points into it during the whole
        // calibration.
        own = CommandProgress();
        own->ShowCancel(true);
        own->SetMessage("Processing FMT ... ");
        progress = own.get();
    }
    const EStep step = Calibrate(path, cal, *progress);
    if (step == EStep::Cancelled)
        ShowCancelled(path);
    return step == EStep::Done;
}
