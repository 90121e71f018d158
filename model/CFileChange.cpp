#include "model/CFileChange.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "model/FileFault.h"
#include "model/OwnFiles.h"

namespace filechange {

constexpr const char* kRecordBase = "qv580-change";
constexpr const char* kRecordSuffix = ".rec";
constexpr const char* kRecordHead = "QV580 FILE CHANGE 1\n";
constexpr const char* kRecordEnd = "END\n";

std::mutex& ActiveMutex() {
    static std::mutex m;
    return m;
}

// Records of changes this process is making.
std::set<std::string>& ActiveRecords() {
    static std::set<std::string> s;
    return s;
}

std::string FolderPart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Identity(const std::string& path, dev_t& dev, ino_t& ino) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The step's file stands at its new name.
bool IsDone(const CFileChange::SStep& s) {
    dev_t dev = 0;
    ino_t ino = 0;
    return Identity(s.to, dev, ino) && dev == s.dev && ino == s.ino;
}

int RenameStep(EFileStep step, const std::string& injectPath, const std::string& from, const std::string& to) {
    if (int err = InjectFault(step, injectPath))
        return err;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Puts back the done steps among the first `count`, last first: the file that moved goes
// back to its old name, and a file it replaced comes back from its kept link. False when
// one cannot go back.
bool UndoSteps(const std::vector<CFileChange::SStep>& steps, std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        const CFileChange::SStep& s = steps[i];
        if (IsDone(s) && RenameStep(EFileStep::Rename, s.from, s.to, s.from) != 0)
            return false;
        if (!s.keep.empty() && !Exists(s.to) && Exists(s.keep) &&
            RenameStep(EFileStep::Rename, s.to, s.keep, s.to) != 0)
            return false;
    }
    return true;
}

// The files kept for a change that stands, or the links of steps that were not made.
void RemoveKept(const std::vector<CFileChange::SStep>& steps, bool stands) {
    for (const CFileChange::SStep& s : steps) {
        if (!s.keep.empty() && Exists(s.keep) && InjectFault(EFileStep::Remove, s.keep) == 0)
            ::unlink(s.keep.c_str());
        if (stands && (s.kind == 'A' || s.kind == 'D') && InjectFault(EFileStep::Remove, s.to) == 0)
            ::unlink(s.to.c_str());
    }
}

std::string RecordText(const std::vector<CFileChange::SStep>& steps) {
    std::string out = kRecordHead;
    auto field = [&](const std::string& f) {
        out += f;
        out += '\0';
    };
    for (const CFileChange::SStep& s : steps) {
        field(std::string(1, s.kind));
        field(s.from);
        field(s.to);
        field(s.keep);
        field(std::to_string(static_cast<unsigned long long>(s.dev)));
        field(std::to_string(static_cast<unsigned long long>(s.ino)));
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
        v = v * 10 + static_cast<unsigned long long>(c - '0');
    }
    return true;
}

bool ParseRecord(const std::string& text, std::vector<CFileChange::SStep>& steps) {
    const std::string head = kRecordHead;
    const std::string end = kRecordEnd;
    if (text.size() < head.size() + end.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - end.size(), end.size(), end) != 0)
        return false;
    const std::size_t stop = text.size() - end.size();
    std::vector<std::string> fields;
    std::size_t pos = head.size();
    while (pos < stop) {
        std::size_t nul = text.find('\0', pos);
        if (nul == std::string::npos || nul >= stop)
            return false;
        fields.push_back(text.substr(pos, nul - pos));
        pos = nul + 1;
    }
    if (fields.empty() || fields.size() % 6 != 0)
        return false;
    for (std::size_t i = 0; i < fields.size(); i += 6) {
        CFileChange::SStep s;
        unsigned long long dev = 0, ino = 0;
        if (fields[i].size() != 1 || fields[i + 1].empty() || fields[i + 2].empty() ||
            !ParseNumber(fields[i + 4], dev) || !ParseNumber(fields[i + 5], ino))
            return false;
        s.kind = fields[i][0];
        if (s.kind != 'R' && s.kind != 'A' && s.kind != 'D')
            return false;
        s.from = fields[i + 1];
        s.to = fields[i + 2];
        s.keep = fields[i + 3];
        s.dev = static_cast<dev_t>(dev);
        s.ino = static_cast<ino_t>(ino);
        steps.push_back(std::move(s));
    }
    return true;
}

bool ReadRecord(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20);
    char buf[4096];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// Writes the record under its own name, exclusively, and flushes it before any step is
// made; a record cut off by a kill lacks its end line and stands for no step. Returns 0 or errno.
int WriteRecord(const std::string& folder, const std::string& text, std::string& record) {
    if (int err = InjectFault(EFileStep::CreateTemp, ownfiles::InFolder(folder, kRecordBase)))
        return err;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        record = ownfiles::InFolder(folder, ownfiles::TempName(kRecordBase, kRecordSuffix));
        fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    int err = InjectFault(EFileStep::Write, record);
    for (std::size_t done = 0; err == 0 && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    if (err == 0)
        err = InjectFault(EFileStep::Sync, record);
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(record.c_str());
        return err;
    }
    SyncFolder(folder);
    return 0;
}

bool IsRecordName(const std::string& name, long& pid) {
    const std::string lead = std::string(".") + kRecordBase + ".";
    pid = ownfiles::OwnerOf(name, kRecordSuffix);
    return pid != 0 && name.compare(0, lead.size(), lead) == 0;
}

// Finishes one record. False when it has to stay.
bool FinishRecord(const std::string& record) {
    std::string text;
    std::vector<CFileChange::SStep> steps;
    if (!ReadRecord(record, text))
        return false;
    // Cut off while it was written: no step was made.
    if (!ParseRecord(text, steps))
        return ::unlink(record.c_str()) == 0 || errno == ENOENT;
    if (IsDone(steps.back())) {
        RemoveKept(steps, true);
        return ::unlink(record.c_str()) == 0 || errno == ENOENT;
    }
    if (!UndoSteps(steps, steps.size()))
        return false;
    RemoveKept(steps, false);
    return ::unlink(record.c_str()) == 0 || errno == ENOENT;
}

std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

void PathsOfRecord(const std::string& record, std::set<std::string>& paths) {
    std::string text;
    std::vector<CFileChange::SStep> steps;
    paths.insert(Normal(record));
    if (!ReadRecord(record, text) || !ParseRecord(text, steps))
        return;
    for (const CFileChange::SStep& s : steps)
        for (const std::string* p : {&s.from, &s.to, &s.keep})
            if (!p->empty())
                paths.insert(Normal(*p));
}

bool Protects(const std::set<std::string>& paths, const std::string& anyPath, bool folder) {
    const std::string path = Normal(anyPath);
    if (paths.count(path))
        return true;
    if (!folder)
        return false;
    const std::string prefix = path + "/";
    auto it = paths.lower_bound(prefix);
    return it != paths.end() && it->compare(0, prefix.size(), prefix) == 0;
}

} // namespace filechange

CFileChange::CFileChange(std::string recordFolder) : m_RecordFolder(std::move(recordFolder)) {}

void CFileChange::Rename(const std::string& from, const std::string& to, const std::string& keepFolder) {
    m_Planned.push_back({'R', from, to, keepFolder});
}

void CFileChange::Remove(const std::string& path) {
    m_Planned.push_back({'D', path, {}, {}});
}

void CFileChange::Discard(std::vector<SStep>& steps) {
    filechange::RemoveKept(steps, false);
    steps.clear();
}

bool CFileChange::Undo(std::size_t count) {
    if (filechange::UndoSteps(m_Steps, count))
        return true;
    m_Kept = true;
    return false;
}

int CFileChange::Commit() {
    m_Kept = false;
    std::vector<SStep> steps;
    // 1. Identities, and the old files that renames replace kept.
    for (std::size_t i = 0; i < m_Planned.size(); ++i) {
        const SPlanned& p = m_Planned[i];
        SStep s;
        s.kind = p.kind;
        s.from = p.from;
        if (!filechange::Identity(p.from, s.dev, s.ino)) {
            int err = errno;
            Discard(steps);
            return err;
        }
        if (p.kind == 'D') {
            s.to = ownfiles::InFolder(filechange::FolderPart(p.from),
                                      ownfiles::TempName(filechange::NamePart(p.from)));
            steps.push_back(std::move(s));
            continue;
        }
        s.to = p.to;
        struct stat st {};
        const bool last = i + 1 == m_Planned.size();
        const int found = ::lstat(p.to.c_str(), &st) == 0 ? 0 : errno;
        if (found != 0 && found != ENOENT) {
            Discard(steps);
            return found;
        }
        if (found == 0 && !last) {
            if (S_ISDIR(st.st_mode)) {
                Discard(steps);
                return EISDIR;
            }
            std::string keep;
            if (!p.keepFolder.empty()) {
                if (::mkdir(p.keepFolder.c_str(), 0700) != 0 && errno != EEXIST) {
                    int err = errno;
                    Discard(steps);
                    return err;
                }
                keep = ownfiles::InFolder(p.keepFolder, filechange::NamePart(p.to));
            } else {
                keep = ownfiles::InFolder(filechange::FolderPart(p.to),
                                          ownfiles::TempName(filechange::NamePart(p.to)));
            }
            int err = InjectFault(EFileStep::Link, keep);
            if (err == 0 && ::link(p.to.c_str(), keep.c_str()) != 0)
                err = errno;
            if (err == 0) {
                s.keep = keep;
            } else if (err == EPERM || err == ENOTSUP || err == EMLINK || err == ENOSYS || err == EXDEV) {
                // No hard links here: the old file moves aside as a step of its own.
                SStep aside;
                aside.kind = 'A';
                aside.from = p.to;
                aside.to = keep;
                aside.dev = st.st_dev;
                aside.ino = st.st_ino;
                steps.push_back(std::move(aside));
            } else {
                Discard(steps);
                return err;
            }
        }
        steps.push_back(std::move(s));
    }
    if (steps.empty())
        return 0;

    // 2. The record: from here on a kill is finished by RecoverFolder.
    std::string record;
    {
        std::lock_guard<std::mutex> lock(filechange::ActiveMutex());
        if (int err = filechange::WriteRecord(m_RecordFolder, filechange::RecordText(steps), record)) {
            Discard(steps);
            return err;
        }
        filechange::ActiveRecords().insert(record);
    }
    m_Steps = std::move(steps);
    auto release = [&] {
        std::lock_guard<std::mutex> lock(filechange::ActiveMutex());
        filechange::ActiveRecords().erase(record);
    };

    // 3. The renames; the last one makes the change stand.
    for (std::size_t i = 0; i < m_Steps.size(); ++i) {
        const SStep& s = m_Steps[i];
        int err = s.kind == 'D' ? filechange::RenameStep(EFileStep::Remove, s.from, s.from, s.to)
                                : filechange::RenameStep(EFileStep::Rename, s.to, s.from, s.to);
        if (err == 0)
            continue;
        if (Undo(i)) {
            filechange::RemoveKept(m_Steps, false);
            ::unlink(record.c_str());
        }
        release();
        return err;
    }

    // 4. The record, then what was kept.
    if (InjectFault(EFileStep::Remove, record) == 0)
        ::unlink(record.c_str());
    release();
    filechange::RemoveKept(m_Steps, true);
    return 0;
}

namespace filechange {

// The names of the folder's hidden entries (own temporaries and records are hidden).
std::vector<std::string> HiddenNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

} // namespace filechange

void RecoverFolder(const std::string& folder) {
    std::vector<std::string> names = filechange::HiddenNames(folder);
    if (names.empty())
        return;
    const long self = static_cast<long>(::getpid());
    std::set<std::string> needed;
    for (const std::string& name : names) {
        long pid = 0;
        if (!filechange::IsRecordName(name, pid))
            continue;
        const std::string record = ownfiles::InFolder(folder, name);
        bool finish;
        {
            std::lock_guard<std::mutex> lock(filechange::ActiveMutex());
            finish = pid == self ? filechange::ActiveRecords().count(record) == 0 : !ownfiles::IsRunning(pid);
            if (finish && filechange::FinishRecord(record))
                continue;
        }
        filechange::PathsOfRecord(record, needed);
    }
    // Finishing a record may have put temporaries back under their names.
    names = filechange::HiddenNames(folder);
    for (const std::string& name : names) {
        const long pid = ownfiles::OwnerOf(name);
        if (pid == 0 || pid == self || ownfiles::IsRunning(pid))
            continue;
        const std::string path = ownfiles::InFolder(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            if (!filechange::Protects(needed, path, false))
                ::unlink(path.c_str());
        } else if (S_ISDIR(st.st_mode)) {
            if (!filechange::Protects(needed, path, true)) {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
        }
    }
}
