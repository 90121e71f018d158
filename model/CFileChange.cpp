#include "model/CFileChange.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "model/FileFault.h"
#include "model/OwnFiles.h"
#include "model/OwnFolder.h"
#include "model/RecordSeal.h"

namespace filechange {

namespace {

constexpr std::string_view kRecordLead = ".qv580-change.";
constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::string_view kRecordHead = "QV580 FILE CHANGE 3\n";
constexpr std::string_view kAnyVersionHead = "QV580 FILE CHANGE ";
constexpr std::string_view kSealLead = "SEAL ";
constexpr std::string_view kRecordEnd = "END\n";
constexpr std::size_t kSealHexChars = 64;
constexpr std::size_t kSealLineBytes = kSealLead.size() + kSealHexChars + 1;
constexpr std::size_t kMaxRecordBytes = 1u << 20;
constexpr std::size_t kFieldsPerStep = 10;

using SStep = CFileChange::SStep;

SFileId MovedId(const SStep& s)
{
    return {s.dev, s.ino};
}

SFileId KeptId(const SStep& s)
{
    return {s.keepDev, s.keepIno};
}

// Files a change may move: regular files and links (a link is moved, never followed).
bool IsMovable(const struct stat& st)
{
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

std::mutex& ActiveMutex()
{
    static std::mutex m;
    return m;
}

// Records of changes this process is making.
std::set<SFileId>& ActiveRecords()
{
    static std::set<SFileId> s;
    return s;
}

std::mutex& ReportMutex()
{
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& ReportSink()
{
    static std::function<void(const std::string&)> f;
    return f;
}

void Report(const std::string& record, const std::string& why)
{
    const std::string text =
        "The change record " + ownfiles::Escaped(record) + " was left as it is: " + ownfiles::Escaped(why) + ".";
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(ReportMutex());
        static std::set<std::string> told;
        if (!told.insert(text).second) return;
        sink = ReportSink();
    }
    if (sink)
        sink(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Records left for what they are themselves (not for the files they name): not read
// again in this run while they stay the same file.
struct SStamp {
    off_t size = 0;
    struct timespec mtime {}, ctime {};
    bool operator==(const SStamp& o) const
    {
        return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

SStamp StampOf(const struct stat& st)
{
    return {st.st_size, st.st_mtim, st.st_ctim};
}

std::mutex& LeftMutex()
{
    static std::mutex m;
    return m;
}

std::map<SFileId, SStamp>& LeftRecords()
{
    static std::map<SFileId, SStamp> m;
    return m;
}

bool WasLeft(const struct stat& st)
{
    std::lock_guard<std::mutex> lock(LeftMutex());
    const auto it = LeftRecords().find(IdOf(st));
    return it != LeftRecords().end() && it->second == StampOf(st);
}

void RememberLeft(const struct stat& st)
{
    std::lock_guard<std::mutex> lock(LeftMutex());
    LeftRecords()[IdOf(st)] = StampOf(st);
}

// The name of a path that lies directly in folder: 0, EINVAL for no plain name, EXDEV
// for another folder.
int NameIn(const COwnFolder& folder, const std::string& path, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!ownfiles::IsPlainName(name)) return EINVAL;
    const std::string part = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder.IsThisFolder(part) ? 0 : EXDEV;
}

// What one recovery pass learned about the folder's own temporaries.
struct SPass {
    // Temporaries named by records of gone processes, with the identities written down
    // for them.
    std::map<std::string, std::set<SFileId>> named;
    // Names an undo has just put a file back under.
    std::set<std::string> putBack;
};

// Puts back the done steps among the first `count`, last first: the file that moved goes
// back to its old name (never over another file), and a file it replaced comes back from
// its kept link. "" or what could not go back.
std::string UndoSteps(const COwnFolder& folder, const std::vector<SStep>& steps, std::size_t count, SPass* pass)
{
    for (std::size_t i = count; i-- > 0;) {
        const SStep& s = steps[i];
        if (folder.IsAt(s.to, MovedId(s))) {
            int err = InjectFault(EFileStep::Rename, folder.PathOf(s.from));
            if (err == 0) err = folder.RenameNoReplace(s.to, s.from);
            if (err != 0) return s.to + " -> " + s.from + ": " + std::strerror(err);
            if (pass) pass->putBack.insert(s.from);
        }
        struct stat st {};
        if (!s.keep.empty() && folder.Stat(s.to, st) == ENOENT && folder.IsAt(s.keep, KeptId(s))) {
            int err = InjectFault(EFileStep::Rename, folder.PathOf(s.to));
            if (err == 0) err = folder.RenameNoReplace(s.keep, s.to);
            if (err != 0) return s.keep + " -> " + s.to + ": " + std::strerror(err);
        }
    }
    return {};
}

// The files kept for a change that stands, or the links of steps that were not made.
void RemoveKept(const COwnFolder& folder, const std::vector<SStep>& steps, bool stands)
{
    for (const SStep& s : steps) {
        if (!s.keep.empty() && folder.IsAt(s.keep, KeptId(s)) &&
            InjectFault(EFileStep::Remove, folder.PathOf(s.keep)) == 0)
            (void)folder.RemoveIf(s.keep, KeptId(s));
        if (stands && (s.kind == 'A' || s.kind == 'D') && folder.IsAt(s.to, MovedId(s)) &&
            InjectFault(EFileStep::Remove, folder.PathOf(s.to)) == 0)
            (void)folder.RemoveIf(s.to, MovedId(s));
    }
}

std::string StepsText(const SFileId& folder, const std::vector<SStep>& steps)
{
    std::string out(kRecordHead);
    auto field = [&](const std::string& f) {
        out += f;
        out += '\0';
    };
    auto number = [&](unsigned long long v) { field(std::to_string(v)); };
    number(static_cast<unsigned long long>(folder.dev));
    number(static_cast<unsigned long long>(folder.ino));
    for (const SStep& s : steps) {
        field(std::string(1, s.kind));
        field(s.from);
        field(s.to);
        field(s.keep);
        number(static_cast<unsigned long long>(s.dev));
        number(static_cast<unsigned long long>(s.ino));
        number(s.size);
        number(static_cast<unsigned long long>(s.keepDev));
        number(static_cast<unsigned long long>(s.keepIno));
        number(s.keepSize);
    }
    return out;
}

bool ParseNumber(std::string_view text, unsigned long long& v)
{
    if (text.empty() || text.size() > 20) return false;
    v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned long long next = v * 10 + static_cast<unsigned long long>(c - '0');
        if (next / 10 != v) return false;
        v = next;
    }
    return true;
}

enum class ERecord { Valid, Cut, OtherVersion, NotRecord, Malformed };

// A record that a kill cut off while it was written (records of earlier runs were
// written in place): a start of a known form without its end line. No step was made
// before a record was complete.
bool IsCut(std::string_view text)
{
    for (std::string_view head : {kRecordHead, std::string_view("QV580 FILE CHANGE 2\n")}) {
        if (text.size() < head.size()) {
            if (head.substr(0, text.size()) == text) return true;
            continue;
        }
        if (text.substr(0, head.size()) == head &&
            (text.size() < head.size() + kRecordEnd.size() || text.substr(text.size() - kRecordEnd.size()) != kRecordEnd))
            return true;
    }
    return false;
}

// Splits a record into its body (what the seal covers) and its seal, looking at its head
// and its last two lines only.
ERecord SplitRecord(std::string_view text, std::string_view& body, std::string_view& seal)
{
    if (IsCut(text)) return ERecord::Cut;
    if (text.substr(0, kRecordHead.size()) != kRecordHead)
        return text.substr(0, kAnyVersionHead.size()) == kAnyVersionHead ? ERecord::OtherVersion : ERecord::NotRecord;
    if (text.size() < kRecordHead.size() + kSealLineBytes + kRecordEnd.size()) return ERecord::Malformed;
    const std::size_t sealAt = text.size() - kRecordEnd.size() - kSealLineBytes;
    if (text.substr(sealAt, kSealLead.size()) != kSealLead || text[sealAt + kSealLineBytes - 1] != '\n')
        return ERecord::Malformed;
    body = text.substr(0, sealAt);
    seal = text.substr(sealAt + kSealLead.size(), kSealHexChars);
    return ERecord::Valid;
}

// The identity of the folder the record was written in and its steps, from its body.
bool ParseSteps(std::string_view body, SFileId& folder, std::vector<SStep>& steps)
{
    std::vector<std::string_view> fields;
    fields.reserve(static_cast<std::size_t>(std::count(body.begin(), body.end(), '\0')));
    for (std::size_t pos = kRecordHead.size(); pos < body.size();) {
        const std::size_t nul = body.find('\0', pos);
        if (nul == std::string_view::npos) return false;
        fields.push_back(body.substr(pos, nul - pos));
        pos = nul + 1;
    }
    if (fields.size() < 2 + kFieldsPerStep || (fields.size() - 2) % kFieldsPerStep != 0) return false;
    unsigned long long folderDev = 0, folderIno = 0;
    if (!ParseNumber(fields[0], folderDev) || !ParseNumber(fields[1], folderIno)) return false;
    folder = {static_cast<dev_t>(folderDev), static_cast<ino_t>(folderIno)};
    steps.reserve((fields.size() - 2) / kFieldsPerStep);
    for (std::size_t i = 2; i < fields.size(); i += kFieldsPerStep) {
        SStep s;
        unsigned long long n[6] = {};
        for (std::size_t k = 0; k < 6; ++k)
            if (!ParseNumber(fields[i + 4 + k], n[k])) return false;
        if (fields[i].size() != 1) return false;
        s.kind = fields[i][0];
        if (s.kind != 'R' && s.kind != 'A' && s.kind != 'D') return false;
        s.from = fields[i + 1];
        s.to = fields[i + 2];
        s.keep = fields[i + 3];
        s.dev = static_cast<dev_t>(n[0]);
        s.ino = static_cast<ino_t>(n[1]);
        s.size = n[2];
        s.keepDev = static_cast<dev_t>(n[3]);
        s.keepIno = static_cast<ino_t>(n[4]);
        s.keepSize = n[5];
        steps.push_back(std::move(s));
    }
    return true;
}

// Why the steps of a record of process pid are not the program's own ("" when they are):
// plain names of the folder only; what the recovery removes is an own temporary of that
// process; an aside is made for a name a later rename replaces.
std::string CheckNames(const std::vector<SStep>& steps, long pid)
{
    auto own = [pid](const std::string& name) {
        const ownfiles::SOwner owner = ownfiles::MakerOf(name);
        return owner.pid == pid && owner.thisHost;
    };
    // The last rename to each name, for the asides.
    std::unordered_map<std::string_view, std::size_t> lastRename;
    for (std::size_t j = 0; j < steps.size(); ++j)
        if (steps[j].kind == 'R') lastRename[steps[j].to] = j;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SStep& s = steps[i];
        for (const std::string* n : {&s.from, &s.to})
            if (!ownfiles::IsPlainName(*n)) return "it names a path outside its folder (" + *n + ")";
        if (!s.keep.empty() && !ownfiles::IsPlainName(s.keep))
            return "it names a path outside its folder (" + s.keep + ")";
        if (!s.keep.empty() && !own(s.keep))
            return "it names " + s.keep + ", which is no temporary of process " + std::to_string(pid);
        if ((s.kind == 'A' || s.kind == 'D') && !own(s.to))
            return "it names " + s.to + ", which is no temporary of process " + std::to_string(pid);
        if (s.kind == 'A') {
            const auto it = lastRename.find(s.from);
            if (it == lastRename.end() || it->second <= i) return "it moves " + s.from + " aside without replacing it";
        }
        if (s.kind == 'R' && !s.keep.empty() && s.keep == s.to) return "it keeps " + s.to + " under its own name";
    }
    return {};
}

// Why the entries a record names are not files of this user ("" when every one that
// exists is a regular file or a link of this user).
std::string CheckEntries(const COwnFolder& folder, const std::vector<SStep>& steps)
{
    const uid_t self = ::geteuid();
    for (const SStep& s : steps)
        for (const std::string* n : {&s.from, &s.to, &s.keep}) {
            if (n->empty()) continue;
            struct stat st {};
            const int err = folder.Stat(*n, st);
            if (err == ENOENT) continue;
            if (err != 0) return *n + ": " + std::strerror(err);
            if (!IsMovable(st)) return "it names " + *n + ", which is no file";
            if (st.st_uid != self) return "it names " + *n + ", which belongs to another user";
        }
    return {};
}

// A rename is put back only for a file that this change moved: its status changed (by
// the rename) after the record was written, and not long after. A file of the same
// identity that was not touched then is left where it is.
std::string CheckMovedByThisChange(const COwnFolder& folder, const std::vector<SStep>& steps,
                                   const struct stat& record)
{
    constexpr long long kWindowSeconds = 600;   // the renames follow the record at once
    auto ns = [](const struct timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + static_cast<long long>(t.tv_nsec);
    };
    const long long written = ns(record.st_ctim);
    for (const SStep& s : steps) {
        if (s.kind != 'R' || !folder.IsAt(s.to, MovedId(s))) continue;
        struct stat st {};
        if (folder.Stat(s.to, st) != 0) continue;
        const long long changed = ns(st.st_ctim);
        if (changed < written || changed > written + kWindowSeconds * 1000000000LL)
            return "it would move " + s.to + ", which the change did not move";
    }
    return {};
}

// How far the change went in the folder it was made in: the number of steps made (a
// step is made while its name holds the file it moved), or -1 when the made steps are
// not the first ones.
long StepsMade(const COwnFolder& folder, const std::vector<SStep>& steps)
{
    long made = 0;
    bool after = false;   // a step found not made: no later one may be made
    for (const SStep& s : steps) {
        const bool done = folder.IsAt(s.to, MovedId(s));
        if (done && after) return -1;
        if (done)
            ++made;
        else
            after = true;
    }
    return made;
}

// Whether the names and sizes alone show every step made: each name the change leaves
// empty is empty, each name it fills holds a regular file of this user of the size the
// record wrote down. Kept files and asides may be there or not.
bool NamesShowFinished(const COwnFolder& folder, const std::vector<SStep>& steps)
{
    // Each name's state after the change: the size of the file that ends there, or none.
    std::map<std::string, std::pair<bool, std::uint64_t>> final;
    std::set<std::string> temps;
    for (const SStep& s : steps) {
        final[s.from] = {false, 0};
        if (s.kind == 'R')
            final[s.to] = {true, s.size};
        else
            temps.insert(s.to);
        if (!s.keep.empty()) temps.insert(s.keep);
    }
    const uid_t self = ::geteuid();
    for (const auto& [name, state] : final) {
        if (temps.count(name)) continue;
        struct stat st {};
        const int err = folder.Stat(name, st);
        if (!state.first) {
            if (err != ENOENT) return false;
            continue;
        }
        if (err != 0 || !S_ISREG(st.st_mode) || st.st_uid != self || static_cast<std::uint64_t>(st.st_size) != state.second)
            return false;
    }
    return true;
}

// The kept files and asides of a change the names show finished: gone when they are
// regular files of this user of the size written down.
void RemoveKeptByName(const COwnFolder& folder, const std::vector<SStep>& steps)
{
    const uid_t self = ::geteuid();
    auto remove = [&](const std::string& name, std::uint64_t size) {
        struct stat st {};
        if (folder.Stat(name, st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != self ||
            static_cast<std::uint64_t>(st.st_size) != size)
            return;
        if (InjectFault(EFileStep::Remove, folder.PathOf(name)) == 0) (void)folder.RemoveIf(name, IdOf(st));
    };
    for (const SStep& s : steps) {
        if (!s.keep.empty()) remove(s.keep, s.keepSize);
        if (s.kind == 'A' || s.kind == 'D') remove(s.to, s.size);
    }
}

// Notes the temporaries a record of a gone process names, with their identities.
void NoteNamed(const std::vector<SStep>& steps, SPass& pass)
{
    for (const SStep& s : steps) {
        if (!s.keep.empty()) pass.named[s.keep].insert(KeptId(s));
        pass.named[s.from].insert(MovedId(s));
        if (s.kind != 'R') pass.named[s.to].insert(MovedId(s));
    }
}

// Finishes the record `name` of process pid (gone). False when it has to stay.
bool FinishRecord(const COwnFolder& folder, const std::string& name, long pid, SPass& pass)
{
    const std::string shown = folder.PathOf(name);
    struct stat entry {};
    if (folder.Stat(name, entry) == 0 && WasLeft(entry)) return false;
    struct stat st {};
    std::string text;
    const int err = folder.ReadRegular(name, kMaxRecordBytes, text, &st);
    std::string why;
    switch (err) {
    case 0:
        break;
    case ENOENT:
        return true;
    case ELOOP:
        why = "it is a symbolic link";
        break;
    case EISDIR:
    case EINVAL:
        why = "it is no regular file";
        break;
    case EFBIG:
        why = "it is longer than a change record can be";
        break;
    default:
        why = std::strerror(err);
        break;
    }
    if (why.empty() && st.st_uid != ::geteuid()) why = "it belongs to another user";
    std::vector<SStep> steps;
    SFileId madeIn;
    std::string_view body, seal;
    if (why.empty()) {
        switch (SplitRecord(text, body, seal)) {
        case ERecord::Cut:
            return folder.RemoveIf(name, IdOf(st)) == 0;
        case ERecord::OtherVersion:
            why = "it was written by another version of the program";
            break;
        case ERecord::NotRecord:
        case ERecord::Malformed:
            why = "it is no change record of this program";
            break;
        case ERecord::Valid:
            break;
        }
    }
    // The seal first: what anyone but the user's program wrote is not read further.
    if (why.empty() && !recordseal::IsSealed(name, body, seal)) {
        std::string key, noKey;
        why = recordseal::UserKey(key, &noKey)
                  ? "it does not carry the seal of this user's program (written by hand, by another user or on "
                    "another machine)"
                  : "it cannot be checked without the user's key (" + noKey + ")";
    }
    if (why.empty() && !ParseSteps(body, madeIn, steps)) why = "it is no change record of this program";
    if (why.empty()) why = CheckNames(steps, pid);
    if (!why.empty()) {
        // Nothing in the folder changes this verdict.
        if (err != ELOOP && err != EISDIR && err != EINVAL) RememberLeft(st.st_ino ? st : entry);
        Report(shown, why);
        return false;
    }
    NoteNamed(steps, pass);
    why = CheckEntries(folder, steps);
    if (!why.empty()) {
        Report(shown, why);
        return false;
    }
    // A copy of the folder (a backup restored, a card mounted again) gives its files new
    // identities: there only the names can tell.
    struct stat here {};
    if (::fstat(folder.Fd(), &here) != 0 || IdOf(here) != madeIn) {
        if (!NamesShowFinished(folder, steps)) {
            Report(shown, "the files at its names are not the files it wrote down (the folder was copied, restored "
                          "or mounted again) and the names do not show the change made");
            return false;
        }
        RemoveKeptByName(folder, steps);
        return folder.RemoveIf(name, IdOf(st)) == 0;
    }
    const long made = StepsMade(folder, steps);
    if (made < 0) {
        Report(shown, "the files at its names are not the files it wrote down in the order of its steps");
        return false;
    }
    if (static_cast<std::size_t>(made) == steps.size()) {
        RemoveKept(folder, steps, true);
        return folder.RemoveIf(name, IdOf(st)) == 0;
    }
    why = CheckMovedByThisChange(folder, steps, st);
    if (!why.empty()) {
        Report(shown, why);
        return false;
    }
    why = UndoSteps(folder, steps, steps.size(), &pass);
    if (!why.empty()) {
        Report(shown, "the old files could not be put back (" + why + ")");
        return false;
    }
    RemoveKept(folder, steps, false);
    return folder.RemoveIf(name, IdOf(st)) == 0;
}

// Writes the sealed record under a new name of its own and flushes it (and the folder)
// before any step is made. Returns 0 or errno.
int WriteRecord(const COwnFolder& folder, const std::vector<SStep>& steps, std::string& record, SFileId& id)
{
    struct stat here {};
    if (::fstat(folder.Fd(), &here) != 0) return errno;
    SWriteOptions o;
    o.mode = 0600;
    o.createOnly = true;
    o.syncFolder = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        record = ownfiles::TempNameAfter(kRecordLead, kRecordSuffix);
        const int err = folder.WriteFile(record, RecordText(record, IdOf(here), steps), o, &id);
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

// An own staging folder: removed when it holds regular files of this user only;
// anything else in it and it stays.
void RemoveOwnFolder(const COwnFolder& folder, const std::string& name)
{
    const COwnFolder sub(folder, name);
    if (!sub.IsOpen()) return;
    const uid_t self = ::geteuid();
    std::vector<std::pair<std::string, SFileId>> files;
    for (const COwnFolder::SEntry& e : sub.List()) {
        struct stat st {};
        if (sub.Stat(e.name, st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != self) return;
        files.emplace_back(e.name, IdOf(st));
    }
    for (const auto& [file, id] : files) (void)sub.RemoveIf(file, id);
    ::unlinkat(folder.Fd(), name.c_str(), AT_REMOVEDIR);
}

} // namespace

std::string RecordText(const std::string& name, const SFileId& folder, const std::vector<SStep>& steps)
{
    std::string text = StepsText(folder, steps);
    const std::string seal = recordseal::Seal(name, text);
    text += kSealLead;
    text += seal.empty() ? std::string(kSealHexChars, '0') : seal;
    text += '\n';
    text += kRecordEnd;
    return text;
}

} // namespace filechange

CFileChange::CFileChange(std::string folder) : m_Folder(std::move(folder)) {}

void CFileChange::Rename(const std::string& from, const std::string& to)
{
    m_Planned.push_back({'R', from, to});
}

void CFileChange::Remove(const std::string& path)
{
    m_Planned.push_back({'D', path, {}});
}

int CFileChange::Commit()
{
    using namespace filechange;
    m_Kept = false;
    if (m_Planned.empty()) return 0;
    const COwnFolder folder(m_Folder);
    if (!folder.IsOpen()) return folder.Error();
    std::vector<SStep> steps;
    auto fail = [&](int err) {
        RemoveKept(folder, steps, false);
        return err;
    };
    // 1. Names and identities, and the old files that renames replace kept. A name an
    // earlier step takes away is free when a rename comes to it.
    std::set<std::string> freed;
    for (std::size_t i = 0; i < m_Planned.size(); ++i) {
        const SPlanned& p = m_Planned[i];
        SStep s;
        s.kind = p.kind;
        if (int err = NameIn(folder, p.from, s.from)) return fail(err);
        struct stat st {};
        if (int err = folder.Stat(s.from, st)) return fail(err);
        if (!IsMovable(st)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = static_cast<std::uint64_t>(st.st_size);
        freed.insert(s.from);
        if (p.kind == 'D') {
            s.to = ownfiles::TempName(s.from);
            steps.push_back(std::move(s));
            continue;
        }
        if (int err = NameIn(folder, p.to, s.to)) return fail(err);
        struct stat old {};
        const int found = folder.Stat(s.to, old);
        if (found != 0 && found != ENOENT) return fail(found);
        const bool last = i + 1 == m_Planned.size();
        if (found == 0 && !last && !freed.count(s.to)) {
            if (!IsMovable(old)) return fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
            const std::string keep = ownfiles::TempName(s.to);
            int err = InjectFault(EFileStep::Link, folder.PathOf(keep));
            if (err == 0) err = folder.Link(s.to, keep);
            if (err == 0) {
                s.keep = keep;
                s.keepDev = old.st_dev;
                s.keepIno = old.st_ino;
                s.keepSize = static_cast<std::uint64_t>(old.st_size);
            } else if (err == EPERM || err == ENOTSUP || err == EMLINK || err == ENOSYS || err == EXDEV) {
                // No hard links here: the old file moves aside as a step of its own.
                SStep aside;
                aside.kind = 'A';
                aside.from = s.to;
                aside.to = keep;
                aside.dev = old.st_dev;
                aside.ino = old.st_ino;
                aside.size = static_cast<std::uint64_t>(old.st_size);
                steps.push_back(std::move(aside));
            } else {
                return fail(err);
            }
        }
        steps.push_back(std::move(s));
    }

    // 2. The record: from here on a kill is finished by RecoverFolder.
    std::string record;
    SFileId recordId;
    {
        std::lock_guard<std::mutex> lock(ActiveMutex());
        if (int err = WriteRecord(folder, steps, record, recordId)) return fail(err);
        ActiveRecords().insert(recordId);
    }
    auto release = [&] {
        std::lock_guard<std::mutex> lock(ActiveMutex());
        ActiveRecords().erase(recordId);
    };

    // 3. The renames; the last one makes the change stand.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SStep& s = steps[i];
        int err = s.kind == 'D' ? InjectFault(EFileStep::Remove, folder.PathOf(s.from))
                                : InjectFault(EFileStep::Rename, folder.PathOf(s.to));
        if (err == 0) err = folder.Rename(s.from, s.to);
        if (err == 0) continue;
        if (UndoSteps(folder, steps, i, nullptr).empty()) {
            RemoveKept(folder, steps, false);
            (void)folder.RemoveIf(record, recordId);
        } else {
            m_Kept = true;
        }
        release();
        return err;
    }

    // 4. The record, then what was kept.
    if (InjectFault(EFileStep::Remove, folder.PathOf(record)) == 0) (void)folder.RemoveIf(record, recordId);
    release();
    RemoveKept(folder, steps, true);
    return 0;
}

std::unique_lock<std::mutex> LockFileRecovery()
{
    static std::mutex m;
    return std::unique_lock<std::mutex>(m);
}

void RecoverFolder(const std::string& path)
{
    using namespace filechange;
    const auto look = LockFileRecovery();
    const COwnFolder folder(path);
    if (!folder.IsOpen()) return;
    const std::vector<COwnFolder::SEntry> entries = folder.List(true);
    if (entries.empty()) return;
    const long self = static_cast<long>(::getpid());
    SPass pass;
    // Processes whose records stay: their temporaries stay with them.
    std::set<long> held;
    for (const COwnFolder::SEntry& e : entries) {
        const ownfiles::SOwner owner = ownfiles::MakerAfter(e.name, kRecordLead, kRecordSuffix);
        // A record of another machine's process, which may run: not ours to judge.
        if (!owner || !owner.thisHost) continue;
        {
            std::lock_guard<std::mutex> lock(ActiveMutex());
            bool finish = !ownfiles::IsRunning(owner.pid);
            if (owner.pid == self) {
                struct stat st {};
                finish = folder.Stat(e.name, st) == 0 && ActiveRecords().count(IdOf(st)) == 0;
            }
            if (finish && FinishRecord(folder, e.name, owner.pid, pass)) continue;
        }
        held.insert(owner.pid);
    }
    // The stale temporaries, from the same listing: a name an undo filled since is never
    // taken, and one it emptied is found gone.
    const uid_t user = ::geteuid();
    for (const COwnFolder::SEntry& e : entries) {
        const ownfiles::SOwner owner = ownfiles::MakerOf(e.name);
        if (!ownfiles::IsGone(owner) || held.count(owner.pid) || pass.putBack.count(e.name)) continue;
        struct stat st {};
        if (folder.Stat(e.name, st) != 0 || st.st_uid != user) continue;
        const auto named = pass.named.find(e.name);
        if (named != pass.named.end() && !named->second.count(IdOf(st))) continue;
        if (S_ISREG(st.st_mode))
            (void)folder.RemoveIf(e.name, IdOf(st));
        else if (S_ISDIR(st.st_mode) && ownfiles::BaseOf(e.name) == ownfiles::kCopyFolderBase)
            RemoveOwnFolder(folder, e.name);
    }
}

void SetFileRecoveryReport(std::function<void(const std::string& text)> report)
{
    std::lock_guard<std::mutex> lock(filechange::ReportMutex());
    filechange::ReportSink() = std::move(report);
}
