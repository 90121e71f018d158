/*
 * Lists the recordings of a folder as sortable rows and edits, renames or deletes a recording,
 * which is a header text file plus a data file. For a listing, each header is read whole, parsed
 * line by line into one row, dropped when it yields no rate, and the rows are sorted at the end.
 * For an edit, the new header text is built in memory first; it then replaces the old header in
 * place or, when the name changes, goes to a temporary file that is committed together with the
 * move of the data file. No state lives between calls: results travel through return values and
 * output parameters.
 */
#include "datafiles/AcqFileList.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "datafiles/Attribute.h"
#include "datafiles/RecFileIo.h"
#include "model/CFileChange.h"
#include "model/OwnFolder.h"
#include "model/CTextFile.h"
#include "model/Helpers.h"
#include "model/NumText.h"

namespace {

// Calls fn(text, terminator) for every physical line of content; text is the
// line without its trailing CRs and LF, terminator those bytes.
template <typename Fn> void ForEachPhysicalLine(std::string_view content, Fn&& fn) {
    while (!content.empty()) {
        std::size_t lf = content.find('\n');
        std::size_t end = lf == std::string_view::npos ? content.size() : lf + 1;
        std::string_view whole = content.substr(0, end);
        // Text and terminator together give back the content byte for byte, which
        // RewriteHeaderText relies on. "A\r\r\nB" gives ("A", "\r\r\n") and then ("B", ""): a last
        // line without LF is still reported.
        std::size_t textEnd = lf == std::string_view::npos ? whole.size() : lf;
        while (textEnd > 0 && whole[textEnd - 1] == '\r')
            --textEnd;
        fn(whole.substr(0, textEnd), whole.substr(textEnd));
        content.remove_prefix(end);
    }
}

// An empty name gives the folder with its closing slash, the prefix ListAcqFiles builds its paths
// on.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Names handed in are entries of the folder, never paths.
bool IsBareName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The bytes of a column text that sorting compares.
std::string_view SortedPart(std::string_view s) { return s.substr(0, MbBoundaryAtOrBefore(s, kAcqSortBytes)); }

bool Exists(const std::string& path) {
    // lstat does not follow links, so a symbolic link whose target is gone still counts as a file
    // in the way.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The file-error text has no message of its own for an existing target: the
// typed name cannot be used.
// A rename onto a recording that is there already.
std::string ExistsError(const std::string& path) {
    return PathText(path) + " already exists.\nChoose another file name.";
}


} // namespace

// Only the fields whose keys occur are written; the others keep the caller's values, which is why
// ReadAcqFileInfo resets info first.
bool ParseAcqFileInfo(std::string_view content, SAcqFileInfo& info) {
    bool haveRate = false, haveInterval = false;
    // A view into content, read only after the last line because a RATE line further down would
    // make it needless.
    std::string_view interval;
    // The keys differ in their first byte (the three COMMENTs in their eighth).
    ForEachPhysicalLine(content, [&](std::string_view raw, std::string_view) {
        const std::string_view line = TrimLeft(raw);
        if (line.empty())
            return;
        switch (line[0]) {
        case 'D':
            if (StartsWith(line, "DATE "))
                info.date.assign(line.substr(5));
            break;
        case 'T':
            if (StartsWith(line, "TIME "))
                info.time.assign(line.substr(5));
            break;
        case 'C':
            // In "COMMENT1 abc" the digit is at index 7, the blank at 8 and the value starts at 9;
            // the size test has to come first so that line[8] exists.
            if (line.size() >= 9 && line[8] == ' ' && StartsWith(line, "COMMENT")) {
                if (line[7] == '1')
                    info.memo1.assign(line.substr(9));
                else if (line[7] == '2')
                    info.memo2.assign(line.substr(9));
                else if (line[7] == '3')
                    info.testInfo.assign(line.substr(9));
            }
            break;
        case 'R':
            if (StartsWith(line, "RATE ")) {
                info.rate.assign(line.substr(5));
                haveRate = true;
            }
            break;
        case 'I':
            if (StartsWith(line, "INTERVAL ")) {
                interval = line.substr(9);
                haveInterval = true;
            }
            break;
        default: break;
        }
    });
    // A RATE line settles the matter even when its value is blank: INTERVAL is not used as a
    // fallback then.
    if (haveRate)
        return !Trim(info.rate).empty();
    if (!haveInterval)
        return false;
    std::size_t used = 0;
    double value = AtoF(interval, &used);
    // Written as !(value >= 0.0) so that NaN is refused along with negative numbers.
    if (used == 0 || !(value >= 0.0) || !std::isfinite(value))
        return false;
    // An interval of 0.005 gives the rate text "200"; an interval of 0 counts as rate 1 instead of
    // dividing by zero.
    double rate = value == 0.0 ? 1.0 : 1.0 / value;
    // The quotient of a tiny interval such as 1e-310 is too large for a double and becomes
    // infinity.
    if (!std::isfinite(rate))
        return false;
    info.rate = FormatC("%.6g", rate);
    return true;
}

bool ReadAcqFileInfo(const std::string& path, SAcqFileInfo& info) {
    info = SAcqFileInfo{};
    std::string content;
    if (!ReadSmallTextFile(path, content).empty())
        return false;
    // Set before parsing, so the name is filled in even when the header turns out to have no rate.
    info.fileName = NameOf(path);
    return ParseAcqFileInfo(content, info);
}

std::vector<SAcqFileInfo> ListAcqFiles(const std::string& folder) {
    std::vector<SAcqFileInfo> rows;
    StringArray names;
    for (const COwnFolder::SEntry& e : COwnFolder(folder).List()) {
        std::string_view name(e.name);
        // Only entries already known to be directories are skipped here; whatever else matches by
        // name is left to ReadAcqFileInfo to accept or refuse.
        if (e.type == DT_DIR)
            continue;
        if (name.size() >= 4 && MbEqualsNoCase(name.substr(name.size() - 4), ".hdr"))
            names.emplace_back(name);
    }
    // In the order of the names, so that equal dates keep it.
    std::vector<std::string_view> order(names.begin(), names.end());
    // The views point into names, which must stay unchanged until the loop below is done.
    std::sort(order.begin(), order.end());
    rows.reserve(order.size());
    std::string path = JoinPath(folder, "");
    const std::size_t pathBase = path.size();
    for (std::string_view name : order) {
        // One buffer serves all paths: it is cut back to the folder prefix and the next name is
        // appended.
        path.resize(pathBase);
        path += name;
        SAcqFileInfo info;
        if (ReadAcqFileInfo(path, info))
            rows.push_back(std::move(info));
    }
    SortAcqFiles(rows, EAcqColumn::Date, false);
    return rows;
}

std::string AcqColumnText(const SAcqFileInfo& info, EAcqColumn column) {
    switch (column) {
    case EAcqColumn::FileName: return info.fileName;
    // Sorting by date uses this text too, so recordings of the same date fall in the order of
    // their time texts.
    case EAcqColumn::Date: return info.date + " " + info.time;
    case EAcqColumn::TestInfo: return info.testInfo;
    case EAcqColumn::Memo1: return info.memo1;
    case EAcqColumn::Memo2: return info.memo2;
    case EAcqColumn::SamplingRate: return info.rate;
    }
    return {};
}

void SortAcqFiles(std::vector<SAcqFileInfo>& rows, EAcqColumn column, bool ascending) {
    // Keys made once compare as bytes as the texts compare without regard to case.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.emplace_back(MbNoCaseKey(SortedPart(AcqColumnText(rows[i], column))), i);
    // Descending order swaps the operands instead of negating the result. Equal keys thus compare
    // as equal in both directions, which keeps the comparison valid and their order unchanged.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : b.first < a.first;
    });
    // Rows go to their places by swaps along the permutation's cycles.
    std::vector<std::size_t> from(keys.size());
    // from[i] is the old index of the row that belongs at place i.
    for (std::size_t i = 0; i < keys.size(); ++i)
        from[i] = keys[i].second;
    // With rows A, B, C and from = 2, 0, 1 the goal is C, A, B. Starting at 0, swapping places 0
    // and 2 gives C, B, A, and swapping places 2 and 1 gives C, A, B; then from[1] is 0, the
    // start, and the cycle is closed.
    for (std::size_t i = 0; i < from.size(); ++i) {
        std::size_t j = i;
        while (from[j] != i) {
            std::swap(rows[j], rows[from[j]]);
            const std::size_t next = from[j];
            // A finished place points to itself, so the outer loop passes over it when it gets
            // there.
            from[j] = j;
            j = next;
        }
        from[j] = j;
    }
}

// "a,b,c,d" gives "a", "b" and "c,d". The outputs are cleared before text is read, so text must
// not be a view into one of them.
void SplitTestInfo(std::string_view text, std::string& info1, std::string& info2, std::string& info3) {
    info1.clear();
    info2.clear();
    info3.clear();
    std::size_t c1 = MbFindChar(text, ',');
    if (c1 == std::string_view::npos) {
        info1.assign(text);
        return;
    }
    info1.assign(text.substr(0, c1));
    std::size_t c2 = MbFindChar(text, ',', c1 + 1);
    if (c2 == std::string_view::npos) {
        info2.assign(text.substr(c1 + 1));
        return;
    }
    info2.assign(text.substr(c1 + 1, c2 - c1 - 1));
    info3.assign(text.substr(c2 + 1));
}

// Both commas are written even for empty parts. SplitTestInfo gives the same three parts back only
// if the first two hold no comma: "a,b", "c", "d" would return as "a", "b", "c,d".
std::string JoinTestInfo(std::string_view info1, std::string_view info2, std::string_view info3) {
    std::string out(info1);
    out += ',';
    out += info2;
    out += ',';
    out += info3;
    return out;
}

// Converts there and back: a character the code page lacks does not return as itself, so the texts
// differ.
bool FitsNarrowCodePage(std::string_view utf8) { return NarrowToUtf8(Utf8ToNarrow(utf8)) == utf8; }

std::string HeaderLineText(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

bool MakeRecordingNames(std::string_view typed, std::string& headerName, std::string& dataName) {
    std::string title = GetFileTitleExt(typed);
    std::size_t dot = title.rfind('.');
    // "run.v2.txt" keeps "run.v2" and becomes "run.v2.hdr" and "run.v2.dat"; ".run" keeps its only
    // dot and becomes ".run.hdr".
    std::string base = dot == std::string::npos || dot == 0 ? title : title.substr(0, dot);
    // Tested after the cut, because a title like "..." turns into ".." only there.
    if (base.empty() || base == "." || base == "..")
        return false;
    headerName = base + ".hdr";
    dataName = base + ".dat";
    return true;
}

std::string RewriteHeaderText(std::string_view content, const SAcqFileEdit& edit, const std::string& newDataName,
                              std::string* oldDataName, bool* hadFileName) {
    std::string out;
    out.reserve(content.size() + edit.memo1.size() + edit.memo2.size() + edit.testInfo.size() + newDataName.size());
    bool seenFileName = false;
    if (oldDataName)
        oldDataName->clear();
    ForEachPhysicalLine(content, [&](std::string_view text, std::string_view terminator) {
        std::string_view line = TrimLeft(text);
        // Replaces lines that exist and adds none: a header without a COMMENT1 line stays without
        // one. Blanks before a replaced key are dropped.
        if (StartsWith(line, "COMMENT1 ")) {
            out += "COMMENT1 " + HeaderLineText(edit.memo1);
        } else if (StartsWith(line, "COMMENT2 ")) {
            out += "COMMENT2 " + HeaderLineText(edit.memo2);
        } else if (StartsWith(line, "COMMENT3 ")) {
            out += "COMMENT3 " + HeaderLineText(edit.testInfo);
        } else if (StartsWith(line, "FILENAME ")) {
            std::string_view value = TrimLeft(line.substr(9));
            // An empty FILENAME value leaves oldDataName empty, so a later FILENAME line can still
            // supply it.
            if (oldDataName && oldDataName->empty())
                oldDataName->assign(value);
            seenFileName = true;
            if (newDataName.empty())
                out += text;
            else
                out += "FILENAME " + newDataName;
        } else {
            out += text;
        }
        out += terminator;
    });
    if (hadFileName)
        *hadFileName = seenFileName;
    return out;
}

std::string EditAcqFile(const std::string& folder, const std::string& headerName, const SAcqFileEdit& edit,
                        std::string& newHeaderName) {
    // Set before anything can fail, so the caller holds the name still in use after each error
    // return.
    newHeaderName = headerName;
    if (!IsBareName(headerName))
        return CTextFile::GetFileErrorText(JoinPath(folder, headerName), EINVAL, false, CTextFile::kInvalidFilename);
    // Comes before the read, so that a rename cut off earlier is settled before this header is
    // looked at.
    RecoverFolder(folder);
    const std::string oldHeader = JoinPath(folder, headerName);
    std::string content;
    SFileId oldId;
    std::string err = ReadOwnTextFile(oldHeader, content, &oldId);
    if (!err.empty())
        return err;

    std::string newHdrName, newDatName;
    // Compared before MakeRecordingNames, which would turn an unchanged "X.HDR" into "X.hdr" and
    // make it look like a rename.
    bool rename = GetFileTitleExt(edit.newName) != headerName;
    if (rename) {
        if (!MakeRecordingNames(edit.newName, newHdrName, newDatName))
            return CTextFile::GetFileErrorText(JoinPath(folder, edit.newName), EINVAL, true,
                                               CTextFile::kInvalidFilename);
        // Typing "run1" or "run1.txt" for run1.hdr ends at the same header name, so only the texts
        // are edited.
        rename = newHdrName != headerName;
    }
    if (!rename)
        return ReplaceFileText(oldHeader, RewriteHeaderText(content, edit, {}), &oldId);

    std::string oldDataValue;
    bool hadFileName = false;
    std::string text = RewriteHeaderText(content, edit, newDatName, &oldDataValue, &hadFileName);
    std::string oldDataName = GetFileTitleExt(oldDataValue);
    // Without a usable FILENAME value the data file is taken to share the header's base: run1.hdr
    // goes with run1.dat.
    if (!hadFileName || oldDataName.empty()) {
        std::size_t dot = headerName.rfind('.');
        oldDataName = (dot == std::string::npos || dot == 0 ? headerName : headerName.substr(0, dot)) + ".dat";
    }
    std::string oldData;
    // With no data file in the folder the header is renamed alone.
    bool moveData = ResolveInFolder(folder, oldDataName, oldData) && GetFileInfo(oldData).regular;

    const std::string newHeader = JoinPath(folder, newHdrName);
    const std::string newData = JoinPath(folder, newDatName);
    if (Exists(newHeader))
        return ExistsError(newHeader);
    // When the data file already bears the new name there is nothing to move, and its presence is
    // no conflict.
    if (moveData && oldData != newData && Exists(newData))
        return ExistsError(newData);

    // The new header, data file and old header change as one: the new header's rename
    // is the commit point.
    SFileInfo info = GetFileInfo(oldHeader);
    CTempFile tmp;
    // Created in the recording's own folder because a rename cannot cross file systems. It takes
    // the old header's mode.
    int e = tmp.Create(folder, newHdrName.c_str(), info.exists ? info.mode : 0644);
    if (e == 0)
        e = tmp.Write(text.data(), text.size());
    // The bytes must be on disk before the new name points to them.
    if (e == 0)
        e = tmp.SyncAndClose();
    if (e != 0)
        return CTextFile::GetFileErrorText(newHeader, e, true, CTextFile::kFailedToSave);
    CFileChange change(folder);
    if (moveData && oldData != newData)
        change.Rename(oldData, newData);
    change.Remove(oldHeader);
    change.Rename(tmp.Path(), newHeader);
    // Checked again right before the commit, since a target may have appeared while the temporary
    // file was written.
    if (Exists(newHeader))
        return ExistsError(newHeader);
    if (moveData && oldData != newData && Exists(newData))
        return ExistsError(newData);
    if (int ce = change.Commit()) {
        return ce == EEXIST ? ExistsError(newHeader)
                            : CTextFile::GetFileErrorText(newHeader, ce, true, CTextFile::kFailedToSave);
    }
    // The temporary file has become the new header by now, so tmp must give it up.
    tmp.Release();
    newHeaderName = newHdrName;
    return {};
}

void DeleteAcqFile(const std::string& folder, const std::string& headerName) {
    if (!IsBareName(headerName))
        return;
    (void)RemoveFile(JoinPath(folder, headerName));
    std::size_t dot = headerName.rfind('.');
    // The name comes from the header's base alone; FILENAME is not consulted, as the header is not
    // read here.
    std::string dataName = (dot == std::string::npos || dot == 0 ? headerName : headerName.substr(0, dot)) + ".dat";
    std::string data;
    if (ResolveInFolder(folder, dataName, data))
        (void)RemoveFile(data);
}
