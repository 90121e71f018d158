#include "model/CFileChange.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "model/FileFault.h"
#include "model/OwnFiles.h"

namespace filechange {

constexpr std::string_view kRecordLead = ".qv580-change.";
constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::string_view kRecordBase = "qv580-change";
constexpr std::string_view kRecordHead = "QV580 FILE CHANGE 2\n";
constexpr std::string_view kAnyVersionHead = "QV580 FILE CHANGE ";
constexpr std::string_view kRecordEnd = "END\n";
constexpr std::size_t kMaxRecordBytes = 1u << 20;
constexpr std::size_t kFieldsPerStep = 8;

struct SId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const SId& o) const { return dev == o.dev && ino == o.ino; }
    bool operator<(const SId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

SId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }
SId MovedId(const CFileChange::SStep& s) { return {s.dev, s.ino}; }
SId KeptId(const CFileChange::SStep& s) { return {s.keepDev, s.keepIno}; }

// Files a change may move: regular files and links (a link is moved, never followed).
bool IsMovable(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode); }

std::mutex& ActiveMutex() {
    static std::mutex m;
    return m;
}

// Records of changes this process is making.
std::set<SId>& ActiveRecords() {
    static std::set<SId> s;
    return s;
}

std::mutex& ReportMutex() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& ReportSink() {
    static std::function<void(const std::string&)> f;
    return f;
}

void Report(const std::string& record, const std::string& why) {
    const std::string text = "The change record " + record + " was left as it is: " + why + ".";
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(ReportMutex());
        static std::set<std::string> told;
        if (!told.insert(text).second)
            return;
        sink = ReportSink();
    }
    if (sink)
        sink(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// A folder held open: every step names an entry directly in it and never follows a link
// at that name.
class CFolder {
public:
    explicit CFolder(const std::string& path) : m_Path(path) {
        m_Fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_Error = m_Fd < 0 ? errno : 0;
    }
    ~CFolder() {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    CFolder(const CFolder&) = delete;
    CFolder& operator=(const CFolder&) = delete;

    bool IsOpen() const { return m_Fd >= 0; }
    int Error() const { return m_Error; }
    int Fd() const { return m_Fd; }
    std::string PathOf(std::string_view name) const { return ownfiles::InFolder(m_Path, name); }

    // 0 or errno; the entry itself, not what a link at it names.
    int Stat(const std::string& name, struct stat& st) const {
        return ::fstatat(m_Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    }
    bool Has(const std::string& name) const {
        struct stat st {};
        return Stat(name, st) != ENOENT;
    }
    bool IsAt(const std::string& name, const SId& id) const {
        struct stat st {};
        return Stat(name, st) == 0 && IdOf(st) == id && !S_ISDIR(st.st_mode);
    }
    // Whether path names this folder (the folder part of a path given by a caller).
    bool IsThisFolder(const std::string& path) const {
        struct stat a {}, b {};
        return ::stat(path.empty() ? "." : path.c_str(), &a) == 0 && ::fstat(m_Fd, &b) == 0 && IdOf(a) == IdOf(b);
    }

    int Rename(const std::string& from, const std::string& to) const {
        return ::renameat(m_Fd, from.c_str(), m_Fd, to.c_str()) == 0 ? 0 : errno;
    }
    // Never replaces an entry at `to`: EEXIST then.
    int RenameNoReplace(const std::string& from, const std::string& to) const {
        return ownfiles::RenameNoReplaceAt(m_Fd, from, m_Fd, to);
    }
    int Link(const std::string& from, const std::string& to) const {
        return ::linkat(m_Fd, from.c_str(), m_Fd, to.c_str(), 0) == 0 ? 0 : errno;
    }
    // Removes the entry only while it is the file of that identity.
    int UnlinkIf(const std::string& name, const SId& id) const {
        if (!IsAt(name, id))
            return ENOENT;
        return ::unlinkat(m_Fd, name.c_str(), 0) == 0 ? 0 : errno;
    }

    // The names of the hidden entries (own temporaries and records are hidden).
    std::vector<std::string> HiddenNames() const {
        std::vector<std::string> names;
        const int fd = ::openat(m_Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return names;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return names;
        }
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(dir);
        return names;
    }

private:
    std::string m_Path;
    int m_Fd = -1;
    int m_Error = 0;
};

// The name of a path that lies directly in folder: 0, EINVAL for no plain name, EXDEV
// for another folder.
int NameIn(const CFolder& folder, const std::string& path, std::string& name) {
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!ownfiles::IsPlainName(name))
        return EINVAL;
    const std::string part = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder.IsThisFolder(part) ? 0 : EXDEV;
}

// Puts back the done steps among the first `count`, last first: the file that moved goes
// back to its old name (never over another file), and a file it replaced comes back from
// its kept link. "" or what could not go back.
std::string UndoSteps(const CFolder& folder, const std::vector<CFileChange::SStep>& steps, std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        const CFileChange::SStep& s = steps[i];
        if (folder.IsAt(s.to, MovedId(s))) {
            int err = InjectFault(EFileStep::Rename, folder.PathOf(s.from));
            if (err == 0)
                err = folder.RenameNoReplace(s.to, s.from);
            if (err != 0)
                return s.to + " -> " + s.from + ": " + std::strerror(err);
        }
        if (!s.keep.empty() && !folder.Has(s.to) && folder.IsAt(s.keep, KeptId(s))) {
            int err = InjectFault(EFileStep::Rename, folder.PathOf(s.to));
            if (err == 0)
                err = folder.RenameNoReplace(s.keep, s.to);
            if (err != 0)
                return s.keep + " -> " + s.to + ": " + std::strerror(err);
        }
    }
    return {};
}

// The files kept for a change that stands, or the links of steps that were not made.
void RemoveKept(const CFolder& folder, const std::vector<CFileChange::SStep>& steps, bool stands) {
    for (const CFileChange::SStep& s : steps) {
        if (!s.keep.empty() && folder.IsAt(s.keep, KeptId(s)) &&
            InjectFault(EFileStep::Remove, folder.PathOf(s.keep)) == 0)
            (void)folder.UnlinkIf(s.keep, KeptId(s));
        if (stands && (s.kind == 'A' || s.kind == 'D') && folder.IsAt(s.to, MovedId(s)) &&
            InjectFault(EFileStep::Remove, folder.PathOf(s.to)) == 0)
            (void)folder.UnlinkIf(s.to, MovedId(s));
    }
}

std::string RecordText(const std::vector<CFileChange::SStep>& steps) {
    std::string out(kRecordHead);
    auto field = [&](const std::string& f) {
        out += f;
        out += '\0';
    };
    auto number = [&](unsigned long long v) { field(std::to_string(v)); };
    for (const CFileChange::SStep& s : steps) {
        field(std::string(1, s.kind));
        field(s.from);
        field(s.to);
        field(s.keep);
        number(static_cast<unsigned long long>(s.dev));
        number(static_cast<unsigned long long>(s.ino));
        number(static_cast<unsigned long long>(s.keepDev));
        number(static_cast<unsigned long long>(s.keepIno));
    }
    out += kRecordEnd;
    return out;
}

bool ParseNumber(const std::string& text, unsigned long long& v) {
    if (text.empty() || text.size() > 20)
        return false;
    v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const unsigned long long next = v * 10 + static_cast<unsigned long long>(c - '0');
        if (next / 10 != v)
            return false;
        v = next;
    }
    return true;
}

enum class ERecord { Valid, Cut, OtherVersion, NotRecord, Malformed };

// A record that a kill cut off while it was written: a start of this version's form
// without its end line. No step was made before the record was complete.
bool IsCut(std::string_view text) {
    if (text.size() < kRecordHead.size())
        return kRecordHead.substr(0, text.size()) == text;
    return text.substr(0, kRecordHead.size()) == kRecordHead &&
           (text.size() < kRecordHead.size() + kRecordEnd.size() ||
            text.substr(text.size() - kRecordEnd.size()) != kRecordEnd);
}

ERecord ParseRecord(std::string_view text, std::vector<CFileChange::SStep>& steps) {
    if (IsCut(text))
        return ERecord::Cut;
    if (text.substr(0, kRecordHead.size()) != kRecordHead)
        return text.substr(0, kAnyVersionHead.size()) == kAnyVersionHead ? ERecord::OtherVersion
                                                                         : ERecord::NotRecord;
    const std::size_t stop = text.size() - kRecordEnd.size();
    std::vector<std::string> fields;
    std::size_t pos = kRecordHead.size();
    while (pos < stop) {
        const std::size_t nul = text.find('\0', pos);
        if (nul == std::string_view::npos || nul >= stop)
            return ERecord::Malformed;
        fields.emplace_back(text.substr(pos, nul - pos));
        pos = nul + 1;
    }
    if (fields.empty() || fields.size() % kFieldsPerStep != 0)
        return ERecord::Malformed;
    for (std::size_t i = 0; i < fields.size(); i += kFieldsPerStep) {
        CFileChange::SStep s;
        unsigned long long n[4] = {};
        for (int k = 0; k < 4; ++k)
            if (!ParseNumber(fields[i + 4 + static_cast<std::size_t>(k)], n[k]))
                return ERecord::Malformed;
        if (fields[i].size() != 1)
            return ERecord::Malformed;
        s.kind = fields[i][0];
        if (s.kind != 'R' && s.kind != 'A' && s.kind != 'D')
            return ERecord::Malformed;
        s.from = fields[i + 1];
        s.to = fields[i + 2];
        s.keep = fields[i + 3];
        s.dev = static_cast<dev_t>(n[0]);
        s.ino = static_cast<ino_t>(n[1]);
        s.keepDev = static_cast<dev_t>(n[2]);
        s.keepIno = static_cast<ino_t>(n[3]);
        steps.push_back(std::move(s));
    }
    return ERecord::Valid;
}

// Why the steps of a record of process pid are not the program's own ("" when they are):
// plain names of the folder only; what the recovery removes is an own temporary of that
// process; an aside is made for a name a later rename replaces.
std::string CheckNames(const std::vector<CFileChange::SStep>& steps, long pid) {
    auto own = [pid](const std::string& name) { return ownfiles::OwnerOf(name) == pid; };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const CFileChange::SStep& s = steps[i];
        for (const std::string* n : {&s.from, &s.to})
            if (!ownfiles::IsPlainName(*n))
                return "it names a path outside its folder (" + *n + ")";
        if (!s.keep.empty() && !ownfiles::IsPlainName(s.keep))
            return "it names a path outside its folder (" + s.keep + ")";
        if (!s.keep.empty() && !own(s.keep))
            return "it names " + s.keep + ", which is no temporary of process " + std::to_string(pid);
        if ((s.kind == 'A' || s.kind == 'D') && !own(s.to))
            return "it names " + s.to + ", which is no temporary of process " + std::to_string(pid);
        if (s.kind == 'A') {
            bool replaced = false;
            for (std::size_t j = i + 1; j < steps.size() && !replaced; ++j)
                replaced = steps[j].kind == 'R' && steps[j].to == s.from;
            if (!replaced)
                return "it moves " + s.from + " aside without replacing it";
        }
        if (s.kind == 'R' && !s.keep.empty() && s.keep == s.to)
            return "it keeps " + s.to + " under its own name";
    }
    return {};
}

// Why the entries a record names are not files of this user ("" when every one that
// exists is a regular file or a link of this user).
std::string CheckEntries(const CFolder& folder, const std::vector<CFileChange::SStep>& steps) {
    const uid_t self = ::geteuid();
    for (const CFileChange::SStep& s : steps)
        for (const std::string* n : {&s.from, &s.to, &s.keep}) {
            if (n->empty())
                continue;
            struct stat st {};
            const int err = folder.Stat(*n, st);
            if (err == ENOENT)
                continue;
            if (err != 0)
                return *n + ": " + std::strerror(err);
            if (!IsMovable(st))
                return "it names " + *n + ", which is no file";
            if (st.st_uid != self)
                return "it names " + *n + ", which belongs to another user";
        }
    return {};
}

// A rename is put back only for a file that this change moved: its status changed (by
// the rename) after the record was written, and not long after. A file of the same
// identity that was not touched then is left where it is.
std::string CheckMovedByThisChange(const CFolder& folder, const std::vector<CFileChange::SStep>& steps,
                                   const struct stat& record) {
    constexpr long long kWindowSeconds = 600;   // the renames follow the record at once
    auto ns = [](const struct timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + static_cast<long long>(t.tv_nsec);
    };
    const long long written = ns(record.st_ctim);
    for (const CFileChange::SStep& s : steps) {
        if (s.kind != 'R' || !folder.IsAt(s.to, MovedId(s)))
            continue;
        struct stat st {};
        if (folder.Stat(s.to, st) != 0)
            continue;
        const long long changed = ns(st.st_ctim);
        if (changed < written || changed > written + kWindowSeconds * 1000000000LL)
            return "it would move " + s.to + ", which the change did not move";
    }
    return {};
}

bool ReadAll(int fd, std::size_t limit, std::string& text) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > limit)
            return false;
    }
}

// Finishes the record `name` of process pid (gone). False when it has to stay.
bool FinishRecord(const CFolder& folder, const std::string& name, long pid) {
    const std::string shown = folder.PathOf(name);
    const int fd = ::openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return true;
        Report(shown, err == ELOOP ? std::string("it is a symbolic link") : std::string(std::strerror(err)));
        return false;
    }
    struct stat st {};
    std::string text;
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "it is no regular file";
    else if (st.st_uid != ::geteuid())
        why = "it belongs to another user";
    else if (static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes || !ReadAll(fd, kMaxRecordBytes, text))
        why = text.size() > kMaxRecordBytes || static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes
                  ? "it is longer than a change record can be"
                  : "it cannot be read";
    ::close(fd);
    if (!why.empty()) {
        Report(shown, why);
        return false;
    }
    const SId record = IdOf(st);
    std::vector<CFileChange::SStep> steps;
    switch (ParseRecord(text, steps)) {
    case ERecord::Cut:
        return folder.UnlinkIf(name, record) == 0;
    case ERecord::OtherVersion:
        Report(shown, "it was written by another version of the program");
        return false;
    case ERecord::NotRecord:
    case ERecord::Malformed:
        Report(shown, "it is no change record of this program");
        return false;
    case ERecord::Valid:
        break;
    }
    why = CheckNames(steps, pid);
    if (why.empty())
        why = CheckEntries(folder, steps);
    if (!why.empty()) {
        Report(shown, why);
        return false;
    }
    const CFileChange::SStep& last = steps.back();
    const bool stands = folder.IsAt(last.to, MovedId(last));
    if (!stands) {
        why = CheckMovedByThisChange(folder, steps, st);
        if (!why.empty()) {
            Report(shown, why);
            return false;
        }
    }
    if (stands) {
        RemoveKept(folder, steps, true);
    } else {
        why = UndoSteps(folder, steps, steps.size());
        if (!why.empty()) {
            Report(shown, "the old files could not be put back (" + why + ")");
            return false;
        }
        RemoveKept(folder, steps, false);
    }
    return folder.UnlinkIf(name, record) == 0;
}

// Writes the record under its own name, exclusively, and flushes it before any step is
// made; a record cut off by a kill lacks its end line and stands for no step. Returns 0 or
// errno.
int WriteRecord(const CFolder& folder, const std::string& text, std::string& record, SId& id) {
    if (int err = InjectFault(EFileStep::CreateTemp, folder.PathOf(kRecordBase)))
        return err;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        record = ownfiles::TempNameAfter(kRecordLead, kRecordSuffix);
        fd = ::openat(folder.Fd(), record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    struct stat st {};
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    id = IdOf(st);
    if (err == 0)
        err = InjectFault(EFileStep::Write, folder.PathOf(record));
    for (std::size_t done = 0; err == 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    if (err == 0)
        err = InjectFault(EFileStep::Sync, folder.PathOf(record));
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        (void)folder.UnlinkIf(record, id);
        return err;
    }
    (void)::fsync(folder.Fd());
    return 0;
}

// An own staging folder: removed when it holds regular files of this user only;
// anything else in it and it stays.
void RemoveOwnFolder(const CFolder& folder, const std::string& name) {
    const int fd = ::openat(folder.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const uid_t self = ::geteuid();
    std::vector<std::pair<std::string, SId>> files;
    bool own = true;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != self) {
            own = false;
            break;
        }
        files.emplace_back(e->d_name, IdOf(st));
    }
    if (own) {
        for (const auto& [file, id] : files) {
            struct stat st {};
            if (::fstatat(fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(st) == id && S_ISREG(st.st_mode))
                ::unlinkat(fd, file.c_str(), 0);
        }
    }
    ::closedir(dir);
    if (own)
        ::unlinkat(folder.Fd(), name.c_str(), AT_REMOVEDIR);
}

} // namespace filechange

CFileChange::CFileChange(std::string folder) : m_Folder(std::move(folder)) {}

void CFileChange::Rename(const std::string& from, const std::string& to) {
    m_Planned.push_back({'R', from, to});
}

void CFileChange::Remove(const std::string& path) {
    m_Planned.push_back({'D', path, {}});
}

int CFileChange::Commit() {
    using namespace filechange;
    m_Kept = false;
    if (m_Planned.empty())
        return 0;
    const CFolder folder(m_Folder);
    if (!folder.IsOpen())
        return folder.Error();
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
        if (int err = NameIn(folder, p.from, s.from))
            return fail(err);
        struct stat st {};
        if (int err = folder.Stat(s.from, st))
            return fail(err);
        if (!IsMovable(st))
            return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        freed.insert(s.from);
        if (p.kind == 'D') {
            s.to = ownfiles::TempName(s.from);
            steps.push_back(std::move(s));
            continue;
        }
        if (int err = NameIn(folder, p.to, s.to))
            return fail(err);
        struct stat old {};
        const int found = folder.Stat(s.to, old);
        if (found != 0 && found != ENOENT)
            return fail(found);
        const bool last = i + 1 == m_Planned.size();
        if (found == 0 && !last && !freed.count(s.to)) {
            if (!IsMovable(old))
                return fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
            const std::string keep = ownfiles::TempName(s.to);
            int err = InjectFault(EFileStep::Link, folder.PathOf(keep));
            if (err == 0)
                err = folder.Link(s.to, keep);
            if (err == 0) {
                s.keep = keep;
                s.keepDev = old.st_dev;
                s.keepIno = old.st_ino;
            } else if (err == EPERM || err == ENOTSUP || err == EMLINK || err == ENOSYS || err == EXDEV) {
                // No hard links here: the old file moves aside as a step of its own.
                SStep aside;
                aside.kind = 'A';
                aside.from = s.to;
                aside.to = keep;
                aside.dev = old.st_dev;
                aside.ino = old.st_ino;
                steps.push_back(std::move(aside));
            } else {
                return fail(err);
            }
        }
        steps.push_back(std::move(s));
    }

    // 2. The record: from here on a kill is finished by RecoverFolder.
    std::string record;
    SId recordId;
    {
        std::lock_guard<std::mutex> lock(ActiveMutex());
        if (int err = WriteRecord(folder, RecordText(steps), record, recordId))
            return fail(err);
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
        if (err == 0)
            err = folder.Rename(s.from, s.to);
        if (err == 0)
            continue;
        if (UndoSteps(folder, steps, i).empty()) {
            RemoveKept(folder, steps, false);
            (void)folder.UnlinkIf(record, recordId);
        } else {
            m_Kept = true;
        }
        release();
        return err;
    }

    // 4. The record, then what was kept.
    if (InjectFault(EFileStep::Remove, folder.PathOf(record)) == 0)
        (void)folder.UnlinkIf(record, recordId);
    release();
    RemoveKept(folder, steps, true);
    return 0;
}

void RecoverFolder(const std::string& path) {
    using namespace filechange;
    const CFolder folder(path);
    if (!folder.IsOpen())
        return;
    std::vector<std::string> names = folder.HiddenNames();
    if (names.empty())
        return;
    const long self = static_cast<long>(::getpid());
    // Processes whose records stay: their temporaries stay with them.
    std::set<long> held;
    for (const std::string& name : names) {
        const long pid = ownfiles::PidAfter(name, kRecordLead, kRecordSuffix);
        if (pid == 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(ActiveMutex());
            bool finish = !ownfiles::IsRunning(pid);
            if (pid == self) {
                struct stat st {};
                finish = folder.Stat(name, st) == 0 && ActiveRecords().count(IdOf(st)) == 0;
            }
            if (finish && FinishRecord(folder, name, pid))
                continue;
        }
        held.insert(pid);
    }
    // Finishing a record may have put temporaries back under their names.
    names = folder.HiddenNames();
    const uid_t user = ::geteuid();
    for (const std::string& name : names) {
        const long pid = ownfiles::OwnerOf(name);
        if (pid == 0 || pid == self || held.count(pid) || ownfiles::IsRunning(pid))
            continue;
        struct stat st {};
        if (folder.Stat(name, st) != 0 || st.st_uid != user)
            continue;
        if (S_ISREG(st.st_mode))
            (void)folder.UnlinkIf(name, IdOf(st));
        else if (S_ISDIR(st.st_mode) && ownfiles::BaseOf(name) == ownfiles::kCopyFolderBase)
            RemoveOwnFolder(folder, name);
    }
}

void SetFileRecoveryReport(std::function<void(const std::string& text)> report) {
    std::lock_guard<std::mutex> lock(filechange::ReportMutex());
    filechange::ReportSink() = std::move(report);
}
