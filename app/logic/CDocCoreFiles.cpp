// CDocCore: MAX/MIN results, the CAL export and import and the memory-card script.
#include "app/logic/CDocCore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "app/logic/AppSettings.h"
#include "app/logic/CalFile.h"
#include "app/logic/MaxMinFile.h"
#include "datafiles/RecFileIo.h"
#include "model/CTextFile.h"
#include "model/IUiServices.h"
#include "model/NumText.h"

namespace {

// The end of the file's last whole line, and the text after it (a last line without its end).
bool LastLine(const std::string& path, off_t& wholeEnd, std::string& rest)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. Seeking then fails, size
    // is -1, the loop is skipped and the function returns false.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    wholeEnd = 0;
    rest.clear();
    char buf[4096];
    // Walks back from the end in blocks of up to 4096 bytes until one holds a line end. For 10000
    // bytes whose last line is 5000 long, the blocks start at 5904 and then at 1808.
    for (off_t end = size; end > 0;) {
        const off_t start = end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
        const ssize_t n = ::pread(fd, buf, static_cast<std::size_t>(end - start), start);
        // A short read counts as a failure just as -1 does, because a gap would give a wrong place
        // to cut the file.
        if (n != end - start) {
            ::close(fd);
            return false;
        }
        // i stops just after the block's last line end, or at 0 if it has none. For "ab\ncd" it is
        // 3, so rest becomes "cd" and wholeEnd 3.
        ssize_t i = n;
        while (i > 0 && buf[i - 1] != '\n') --i;
        // Put in front, because this block comes before the text gathered so far.
        rest.insert(0, buf + i, static_cast<std::size_t>(n - i));
        if (i > 0) {
            wholeEnd = start + i;
            break;
        }
        end = start;
    }
    ::close(fd);
    // An empty file succeeds with an empty rest. A file without a line end gives wholeEnd 0 and
    // its entire text as rest.
    return size >= 0;
}

// Whether a last line without its end is a whole row: as many fields as the new row, and
// its time as long as the new row's, digit for digit.
bool IsWholeRow(std::string_view line, const std::string& newRow)
{
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string> fields = SplitCsvLine(line);
    const std::vector<std::string> model = SplitCsvLine(newRow);
    // A row torn before its last field has fewer fields than the new one and fails here.
    if (fields.size() != model.size() || fields.empty()) return false;
    const std::string& t = fields.back();
    const std::string& m = model.back();
    // Catches a row torn inside its last field, such as "12:34:5" against "09:00:01".
    if (t.size() != m.size()) return false;
    // Compares only where digits stand, not their values: "12:34:56" fits "09:00:01".
    for (std::size_t i = 0; i < t.size(); ++i)
        if ((t[i] >= '0' && t[i] <= '9') != (m[i] >= '0' && m[i] <= '9')) return false;
    return true;
}

// Appends one row as one write. A last row that an interrupted save left torn is cut off
// first; a whole last row without its line end stays, and the new row starts a line.
std::string AppendRow(const std::string& path, const std::string& row)
{
    off_t wholeEnd = 0;
    std::string rest;
    std::vector<std::string> lines;
    // If the tail cannot be read, no repair is tried and the row goes straight to WriteLines,
    // whose error text is returned.
    if (LastLine(path, wholeEnd, rest) && !rest.empty()) {
        if (IsWholeRow(rest, row)) {
            // The empty line supplies the line end that the old last row lacks; without it the new
            // row would run on in the same line.
            lines.emplace_back();
        } else if (::truncate(path.c_str(), wholeEnd) != 0) {
            return CTextFile::GetFileErrorText(path, errno, true, CTextFile::kFailedToSave);
        }
    }
    // Written together with the empty line in a single call, so the repair and the row are not
    // separate writes.
    lines.push_back(row);
    return CTextFile::WriteLines(path, lines, true, true);
}

// The first two lines of an existing MAX/MIN file fit the table (an unreadable file does not).
bool CanAppend(const std::string& path, const SMaxMinTable& table, std::string* readError = nullptr)
{
    // Refused before reading, so that a directory or a device is not opened as a table. EINVAL
    // stands in because no system call has set an error here.
    if (!GetFileInfo(path).regular) {
        if (readError)
            *readError = CTextFile::GetFileErrorText(path, EINVAL, false, CTextFile::kFailedToOpen);
        return false;
    }
    std::vector<std::string> lines;
    const std::string err = CTextFile::ReadLines(path, lines, false, 2);
    if (!err.empty()) {
        if (readError)
            *readError = err;
        return false;
    }
    // Differing headings leave readError untouched. An empty text with a false result thus tells
    // the caller that the columns differ, not that the reading failed.
    return MaxMinHeadingMatches(lines, table);
}

std::vector<std::string> NewFileLines(const SMaxMinTable& table, const std::string& row)
{
    std::vector<std::string> lines = BuildMaxMinHeading(table);
    lines.push_back(row);
    return lines;
}

} // namespace

// Automatic saving reports through the log and asks nothing, while a save by hand asks for a name
// and reports in message boxes. Both use the same row, built once before the branch.
void CDocCore::SaveMaxMin()
{
    const AppSettings& settings = Settings();
    const bool autoSave = settings.AutoSave != 0;
    SMaxMinTable table;
    if (!GetMaxMinTable(table)) {
        LogLine("SaveMax/Min: no digit list to save");
        return;
    }
    // Taken once, so the time in the row and the time in a kept file's name agree.
    const std::time_t now = std::time(nullptr);
    const std::string row = BuildMaxMinRow(table, PathText(NameOf(m_HdrPath)), now);

    if (autoSave) {
        const std::string path = settings.AS_FilePath;
        if (path.empty()) {
            LogLine("SaveMax/Min: no AutoSave file is set; the results were not saved");
            return;
        }
        const SFileInfo info = GetFileInfo(path);
        // Stops before the rename and the write below, which are meant for regular files only.
        if (info.exists && !info.regular) {
            LogLine("SaveMax/Min: " + CTextFile::GetFileErrorText(path, info.directory ? EISDIR : EINVAL, true,
                                                                  CTextFile::kInvalidFilename) +
                    " The results were not saved.");
            return;
        }
        std::string error;
        // Only mode 0 keeps earlier rows. Another mode, or a file that does not exist yet, goes on
        // to writing a new file.
        if (settings.AS_Mode == 0 && info.exists) {
            if (CanAppend(path, table)) {
                error = AppendRow(path, row);
                if (!error.empty())
                    LogLine("SaveMax/Min: " + error);
                return;
            }
            // The old results stay under a time-stamped name.
            std::string keep = MaxMinKeepName(path, now);
            int e = RenameNoReplace(path, keep);
            // A name already in use is not overwritten: numbers 1 to 99 are tried after the plain
            // name, 100 names in all. An error other than EEXIST ends the search at once.
            for (int n = 1; e == EEXIST && n < 100; ++n) {
                keep = MaxMinKeepName(path, now, n);
                e = RenameNoReplace(path, keep);
            }
            // The old file is still in its place here, so writing now would destroy its results.
            // The new row is given up instead.
            if (e != 0) {
                LogLine("SaveMax/Min: " + CTextFile::GetFileErrorText(path, e, true, CTextFile::kFailedToSave) +
                        " The results were not saved.");
                return;
            }
            LogLine("SaveMax/Min: " + PathText(path) + " has other columns; kept as " + PathText(keep));
        }
        // After a successful rename the path is free, and the new file starts with the current
        // headings.
        error = CTextFile::WriteLines(path, NewFileLines(table, row));
        if (!error.empty())
            LogLine("SaveMax/Min: " + error);
        return;
    }

    std::string path;
    // Only differing columns or an unreadable file lead to another round. The path is declared
    // outside the loop, so the next prompt receives the last choice.
    for (;;) {
        if (!AskFileName(EDocFilePrompt::MaxMin, path))
            return;
        bool append = false;
        // No means append, not cancel. The question is skipped for a new file, which is written
        // with its headings.
        if (GetFileInfo(path).exists)
            append = Ui().MessageBox("Overwrite ?", MsgIcon::Question, MsgButtons::YesNo) == MsgResult::No;
        std::string error;
        if (append) {
            std::string readError;
            if (!CanAppend(path, table, &readError)) {
                Ui().MessageBox(readError.empty() ? FormatC("The columns of %s differ from the current channels.",
                                                            PathText(path).c_str())
                                                  : readError,
                                MsgIcon::Exclamation);
                continue;
            }
            error = AppendRow(path, row);
        } else {
            error = CTextFile::WriteLines(path, NewFileLines(table, row));
        }
        if (!error.empty()) {
            Ui().MessageBox(error, MsgIcon::Error);
            return;
        }
        Ui().MessageBox("Save MAX/MIN OK!", MsgIcon::Information);
        // Reached only after a successful save by hand; a cancelled or failed one leaves the count
        // as it was.
        m_MaxMinPending = 0;
        return;
    }
}

bool CDocCore::ImportCal(CRecCnd& cnd, const std::vector<std::string>& lines, std::string* error)
{
    const SCalImportResult r = ImportCalLines(lines, cnd);
    // The text is emptied for failures other than a short row. OnFileImportCal takes a false
    // result with an empty text as a general format error and words the message itself.
    if (error)
        *error = r.error == ECalImportError::ShortRow ? CalShortRowText(r.line) : std::string();
    return r.Ok();
}

std::vector<std::string> CDocCore::ExportCal(const CRecCnd& cnd) { return BuildCalExport(cnd); }

void CDocCore::OnFileExportCal()
{
    CRecCnd* cnd = GetCurCond();
    std::string path;
    if (!cnd || !AskFileName(EDocFilePrompt::ExportCal, path))
        return;
    const std::string error = CTextFile::WriteLines(path, ExportCal(*cnd));
    if (!error.empty())
        Ui().MessageBox(error, MsgIcon::Error);
    else
        Ui().MessageBox("Exported CAL OK!", MsgIcon::Information);
}

void CDocCore::OnFileImportCal()
{
    CRecCnd* cnd = GetCurCond();
    std::string path;
    if (!cnd || !AskFileName(EDocFilePrompt::ImportCal, path))
        return;
    std::vector<std::string> lines;
    const std::string readError = CTextFile::ReadLines(path, lines);
    if (!readError.empty()) {
        Ui().Beep();
        Ui().MessageBox(readError, MsgIcon::Error);
        return;
    }
    std::string error;
    if (!ImportCal(*cnd, lines, &error)) {
        Ui().MessageBox(error.empty() ? CTextFile::GetFileErrorText(path, CTextFile::kFormatError, false,
                                                                    CTextFile::kUnexpectedFormat)
                                      : error,
                        MsgIcon::Exclamation);
        return;
    }
    // Done only after a successful import, so a rejected file neither marks the document as
    // modified nor refreshes the views.
    SetDocModified(true);
    NotifyViews(kHintCondChanged);
}

void CDocCore::OnFileSaveAsCnd()
{
    CRecCnd* cnd = GetCurCond();
    // Passed in as the suggested name and replaced by the user's choice.
    std::string path = "QV580.CND";
    if (!cnd || !AskFileName(EDocFilePrompt::SaveCnd, path))
        return;
    std::vector<std::string> lines;
    cnd->BuildCardScript(lines);
    const std::string error = CTextFile::WriteLines(path, lines);
    if (!error.empty())
        Ui().MessageBox(error, MsgIcon::Error);
    else
        Ui().MessageBox(FormatC("Saved to Card File (%s) successfully!", PathText(path).c_str()),
                        MsgIcon::Information);
}
