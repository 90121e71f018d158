// CDocCore: the comments and the name of the last HDD recording (Edit File).
#include "app/logic/CDocCore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "app/logic/HddHeader.h"
#include "app/logic/HddNames.h"
#include "model/CTextFile.h"
#include "model/IUiServices.h"
#include "model/NumText.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Moves a file to a name that does not exist; across file systems by copy and remove.
// 0 or the errno of the failure.
int MoveFile(const std::string& from, const std::string& to)
{
    if (Exists(to)) return EEXIST;
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EXDEV) return errno;
    std::error_code ec;
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec)) {
        std::error_code ignored;
        std::filesystem::remove(to, ignored);
        return ec ? ec.value() : EIO;
    }
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

struct SMoved {
    std::string from, to;
};

// Moves every entry back, last first.
void MoveBack(std::vector<SMoved>& moved)
{
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)MoveFile(it->to, it->from);
    moved.clear();
}

// A free name beside path for a file that is moved out of the way.
std::string AsideName(const std::string& path)
{
    static thread_local std::mt19937 rng{std::random_device{}()};
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (;;) {
        const std::string aside = folder + "." + name + FormatC(".%06x.old", static_cast<unsigned>(rng() & 0xFFFFFF));
        if (!Exists(aside)) return aside;
    }
}

bool StartsWithKey(std::string_view line, std::string_view keyWithBlank)
{
    const std::string_view key = keyWithBlank.substr(0, keyWithBlank.size() - 1);
    return line == key || line.rfind(keyWithBlank, 0) == 0;
}

} // namespace

void CDocCore::RewriteHeaderLines(std::vector<std::string>& lines, const std::string* newDataName) const
{
    const CRecCnd* master = GetMasterCond();
    if (!master) return;
    for (std::string& line : lines) {
        // Matched without trailing blanks; other lines stay byte for byte.
        const std::string_view t = TrimRight(line);
        if (StartsWithKey(t, "COMMENT1 "))
            line = "COMMENT1 " + HeaderText(master->MEMO);
        else if (StartsWithKey(t, "COMMENT2 "))
            line = "COMMENT2 " + HeaderText(master->MEMO2);
        else if (StartsWithKey(t, "COMMENT3 "))
            line = "COMMENT3 " + HeaderText(master->TESTINFO1) + "," + HeaderText(master->TESTINFO2) + "," +
                   HeaderText(master->TESTINFO3);
        else if (newDataName && StartsWithKey(t, "FILENAME "))
            line = "FILENAME " + HeaderText(*newDataName);
    }
}

bool CDocCore::EditHeaderComments(bool rename)
{
    if (!GetMasterCond() || m_RecBasePath.empty()) return false;
    const std::string oldBase = m_RecBasePath;
    const int parts = std::max(m_nRecParts, 1);
    std::string newBase;
    bool replace = false;
    while (rename) {
        std::string path;
        if (!AskRecordingName(path)) return false;
        const std::size_t slash = path.find_last_of('/');
        const std::size_t dot = path.find_last_of('.');
        newBase = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot) : path;
        if (newBase.empty() || newBase == oldBase) {
            rename = false;
            break;
        }
        bool ownPart = false;
        for (int i = 0; i < parts; ++i)
            for (int j = 0; j < parts; ++j) ownPart = ownPart || hddnames::PartBase(newBase, j) == hddnames::PartBase(oldBase, i);
        if (ownPart) {
            Ui().MessageBox(PathText(newBase + ".hdr") + " is a part of this recording.", MsgIcon::Error);
            continue;
        }
        replace = Exists(newBase + ".dat") || Exists(newBase + ".hdr");
        if (replace && Ui().MessageBox(PathText(newBase + ".dat") + " already exist. Overwrite ? ", MsgIcon::Question,
                                       MsgButtons::YesNo) != MsgResult::Yes)
            continue;
        break;
    }

    // Every part's header with the new comments (and data file name).
    std::vector<std::vector<std::string>> headers(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; ++i) {
        const std::string hdr = hddnames::PartBase(oldBase, i) + ".hdr";
        const std::string error = CTextFile::ReadLines(hdr, headers[static_cast<std::size_t>(i)]);
        if (!error.empty()) {
            Ui().MessageBox(error, MsgIcon::Error);
            return false;
        }
        const std::string dataName = hddnames::FileName(hddnames::PartBase(newBase, i) + ".dat");
        RewriteHeaderLines(headers[static_cast<std::size_t>(i)], rename ? &dataName : nullptr);
    }
    if (!rename) {
        for (int i = 0; i < parts; ++i) {
            const std::string error =
                CTextFile::WriteLines(hddnames::PartBase(oldBase, i) + ".hdr", headers[static_cast<std::size_t>(i)]);
            if (!error.empty()) {
                Ui().MessageBox(error, MsgIcon::Error);
                return false;
            }
        }
        return true;
    }

    std::vector<SMoved> aside, moved;
    std::vector<std::string> written;
    auto fail = [&](const std::string& error) {
        for (const std::string& w : written) ::unlink(w.c_str());
        MoveBack(moved);
        MoveBack(aside);
        Ui().MessageBox(error, MsgIcon::Error);
        return false;
    };
    // The recording that has the new name goes out of the way first (removed at the end).
    if (replace) {
        for (int j = 0;; ++j) {
            const std::string base = hddnames::PartBase(newBase, j);
            if (j > 0 && !hddnames::IsTaken(base)) break;
            for (const char* ext : {".dat", ".hdr"}) {
                const std::string file = base + ext;
                if (!Exists(file)) continue;
                SMoved m{file, AsideName(file)};
                if (const int err = MoveFile(m.from, m.to))
                    return fail(CTextFile::GetFileErrorText(m.from, err, true, CTextFile::kFailedToSave));
                aside.push_back(m);
            }
        }
    }
    // Data files first, then the headers under the new names.
    for (int i = 0; i < parts; ++i) {
        SMoved m{hddnames::PartBase(oldBase, i) + ".dat", hddnames::PartBase(newBase, i) + ".dat"};
        if (const int err = MoveFile(m.from, m.to))
            return fail(CTextFile::GetFileErrorText(err == EEXIST ? m.to : m.from, err, true, CTextFile::kFailedToSave));
        moved.push_back(m);
    }
    for (int i = 0; i < parts; ++i) {
        const std::string hdr = hddnames::PartBase(newBase, i) + ".hdr";
        if (Exists(hdr)) return fail(CTextFile::GetFileErrorText(hdr, EEXIST, true, CTextFile::kFailedToSave));
        const std::string error = CTextFile::WriteLines(hdr, headers[static_cast<std::size_t>(i)]);
        if (!error.empty()) return fail(error);
        written.push_back(hdr);
    }
    for (int i = 0; i < parts; ++i) {
        const std::string old = hddnames::PartBase(oldBase, i) + ".hdr";
        if (::unlink(old.c_str()) != 0 && errno != ENOENT) LogLine("Old header not removed: " + PathText(old));
    }
    for (const SMoved& m : aside) ::unlink(m.to.c_str());
    m_RecBasePath = newBase;
    m_HdrPath = hddnames::PartBase(newBase, parts - 1) + ".hdr";
    m_DatPath = hddnames::PartBase(newBase, parts - 1) + ".dat";
    NotifyViews(kHintLastFileName);
    return true;
}
