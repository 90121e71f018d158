/*
 * Reads and writes text files as lists of lines and turns each failure into a message for the
 * user, with an empty string meaning success. Read hands the lines to the derived class's
 * ParseLines, and Write gets them from BuildLines. Whole-file writes go through ReplaceFile, which
 * checks the target before it builds the data; appending to an existing file writes in place
 * instead. Helpers report errno values, which GetFileErrorText maps to a text, falling back on the
 * default message that came with the failure.
 */
#include "model/CTextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "model/CFileChange.h"
#include "model/FileFault.h"
#include "model/IUiServices.h"
#include "model/OwnFolder.h"
#include "model/UniqueFd.h"
#include "model/NumText.h"
#include "model/TextLines.h"

namespace {

constexpr const char* kNotFoundMsg =
    "%1\nCannot find this file.\nPlease verify that the correct path and file name are given.";
constexpr const char* kReadAccessMsg = "Unable to read from %1, it is opened by someone else.";
constexpr const char* kWriteAccessMsg = "Unable to write to %1, it is read-only or opened by someone else.";
constexpr const char* kDiskFullMsg = "Destination disk drive is full.";
constexpr const char* kReadGenericMsg = "An unexpected error occurred while reading %1.";
constexpr const char* kWriteGenericMsg = "An unexpected error occurred while writing %1.";

std::string ReplaceAll(std::string s, std::string_view what, std::string_view with) {
    // The search resumes behind the inserted text, so a path that itself contains "%1" is not
    // expanded again and cannot loop forever.
    for (std::size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + with.size()))
        s.replace(i, what.size(), with);
    return s;
}

// Result of a file step: 0, or the errno and the default message to use.
struct SFail {
    int error = 0;
    const char* defaultMsg = nullptr;
};

// Opens path for reading: only a regular file (links followed) is opened; a folder is
// refused with EISDIR, a device, FIFO or socket with EINVAL, before any open.
int OpenForRead(const std::string& path, int& err) {
    CUniqueFd fd;
    struct stat st {};
    err = OpenRegularPath(path, O_RDONLY, fd, st);
    // The descriptor passes to the caller, which must close it; on failure the result is -1 and
    // err tells why.
    return err == 0 ? fd.Release() : -1;
}

// Reads up to max lines (max <= 0: all) into lines from index 0.
// Returns "" or the error text.
std::string ReadLinesImpl(const std::string& path, std::vector<std::string>& lines, int max) {
    int err = 0;
    CUniqueFd fd(OpenForRead(path, err));
    if (fd.Get() < 0)
        return CTextFile::GetFileErrorText(path, err, false, CTextFile::kInvalidFilename);
    std::size_t n = 0;
    int rc;
    try {
        if (lines.empty())
            lines.reserve(500);
        rc = textlines::ReadLines(fd.Get(), CTextFile::MaxLineLength, [&](std::string_view l) {
            // Strings already in the list are overwritten in place so that their storage can be
            // reused; n counts the lines stored so far.
            if (n < lines.size())
                lines[n].assign(l);
            else
                lines.emplace_back(l);
            ++n;
            // With max 3 this is true after lines one and two and false after the third, which
            // ends the reading.
            return max <= 0 || n < static_cast<std::size_t>(max);
        });
    } catch (const std::bad_alloc&) {
        // Cuts off leftovers from an earlier use of the list; n is raised only after a line is
        // stored, so no half-stored line counts.
        lines.resize(n);
        return CTextFile::kNoMemory;
    }
    lines.resize(n);
    // After a read error the lines read up to that point stay in the list.
    if (rc != 0)
        return CTextFile::GetFileErrorText(path, rc, false, CTextFile::kFailedToOpen);
    return {};
}

// The file that a replacing write really replaces: a symbolic link is followed.
std::string ResolveTarget(const std::string& path) {
    std::error_code ec;
    // A link whose target cannot be resolved falls through and keeps its own path.
    if (std::filesystem::is_symlink(path, ec)) {
        auto target = std::filesystem::canonical(path, ec);
        if (!ec)
            return target.string();
    }
    return path;
}

// Replaces path by data through an own temporary in the same folder (OwnFolder.h). A
// path the user chose may be a link: the file it names is replaced. `create`: only a new
// file, EEXIST when the name is taken. Returns 0 or the failure.
SFail ReplaceFile(const std::string& path, const std::function<std::string()>& build, bool create = false) {
    const std::string target = create ? path : ResolveTarget(path);
    struct stat st {};
    // When creating, lstat is used so that even a dangling link counts as a taken name.
    const bool exists = (create ? ::lstat(target.c_str(), &st) : ::stat(target.c_str(), &st)) == 0;
    if (exists && create)
        return {EEXIST, CTextFile::kFailedToSave};
    if (exists) {
        if (S_ISDIR(st.st_mode))
            return {EISDIR, CTextFile::kInvalidFilename};
        // Replacing a file by a temporary needs write access to the folder only, so without this
        // test a read-only file would be overwritten.
        if (::access(target.c_str(), W_OK) != 0)
            return {errno, CTextFile::kInvalidFilename};
    }
    std::filesystem::path tp(target);
    // A bare name such as "a.txt" has no parent path, so the current folder is used.
    const std::string dir = tp.has_parent_path() ? tp.parent_path().string() : std::string(".");
    const std::string base = tp.filename().string();

    // Stale temporaries of earlier runs go first.
    RecoverFolder(dir);
    const COwnFolder folder(dir);
    if (!folder.IsOpen())
        return {folder.Error(), CTextFile::kInvalidFilename};
    std::string data;
    try {
        // The data is complete before the target is touched; running out of memory here leaves the
        // old file as it was.
        data = build();
    } catch (const std::bad_alloc&) {
        return {ENOMEM, CTextFile::kFailedToSave};
    }
    SWriteOptions o;
    o.keepMode = true;
    // Repeats the create rule for the write itself, since the name may be taken after the lstat
    // above.
    o.createOnly = create;
    o.otherUsers = true;
    const int err = folder.WriteFile(base, data, o);
    if (err == 0)
        return {};
    return {err, err == EISDIR || err == EINVAL ? CTextFile::kInvalidFilename : CTextFile::kFailedToSave};
}

// Appends data with one write; a write that does not go through whole is cut back, so
// the file never ends in part of what was to be appended. Returns 0 or errno.
int AppendWhole(int fd, const std::string& path, const std::string& data) {
    struct stat st {};
    // The size before the write is the point to cut back to.
    if (::fstat(fd, &st) != 0)
        return errno;
    if (int err = InjectFault(EFileStep::Write, path))
        return err;
    ssize_t n;
    do {
        // An interrupted write that returns -1 has written nothing, so repeating it cannot double
        // the data.
        n = ::write(fd, data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(data.size()))
        return 0;
    // A short write sets no errno and is reported as a full disk. If 25 of 40 bytes reach a file
    // of 100, it is cut back to 100. The errno is saved first because ftruncate may change it.
    const int err = n < 0 ? errno : ENOSPC;
    // Only a regular file has a length that can be restored.
    if (S_ISREG(st.st_mode))
        (void)::ftruncate(fd, st.st_size);
    return err;
}

} // namespace

std::string CTextFile::FullPath(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

std::string CTextFile::GetFileErrorText(const std::string& path, int error, bool writing,
                                        const char* defaultMsg) {
    // Codes without a case below, such as EEXIST, EINVAL or ENOMEM, keep the caller's default
    // message.
    const char* msg = defaultMsg ? defaultMsg : "";
    switch (error) {
    case kFormatError: msg = kUnexpectedFormat; break;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: msg = kNotFoundMsg; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    // The same code means a different message for reading and writing, so callers must pass the
    // right direction.
    case EISDIR: msg = writing ? kWriteAccessMsg : kReadAccessMsg; break;
    case ENOSPC:
    case EDQUOT: msg = kDiskFullMsg; break;
    case EMFILE:
    case ENFILE:
    case EIO:
    case EBADF:
    case ESPIPE: msg = writing ? kWriteGenericMsg : kReadGenericMsg; break;
    default: break;
    }
    return ReplaceAll(msg, "%1", PathText(FullPath(path)));
}

std::string CTextFile::Read(const std::string& path, bool wait) {
    std::optional<CBusyCursor> busy;
    if (wait)
        busy.emplace();
    std::vector<std::string> lines;
    std::string err = ReadLinesImpl(path, lines, 0);
    // A failed read returns before ParseLines is called, so the object keeps its state.
    if (!err.empty())
        return err;
    // The busy cursor covers the reading only and is gone before the derived class parses.
    busy.reset();
    bool ok = ParseLines(lines);
    if (!ok)
        return PathText(FullPath(path)) + ":" + kUnexpectedFormat;
    return {};
}

std::string CTextFile::Write(const std::string& path, bool wait) const {
    std::optional<CBusyCursor> busy;
    if (wait)
        busy.emplace();
    // BuildLines runs inside ReplaceFile, so it is not called when the target is refused.
    SFail f = ReplaceFile(path, [this] {
        std::vector<std::string> lines;
        BuildLines(lines);
        return textlines::Join(lines, true);
    });
    if (f.error != 0)
        return GetFileErrorText(path, f.error, true, f.defaultMsg);
    return {};
}

std::string CTextFile::ReadLines(const std::string& path, std::vector<std::string>& lines, bool wait,
                                 int max) {
    std::optional<CBusyCursor> busy;
    if (wait)
        busy.emplace();
    return ReadLinesImpl(path, lines, max);
}

std::string CTextFile::ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& sink,
                                   bool wait) {
    std::optional<CBusyCursor> busy;
    if (wait)
        busy.emplace();
    int err = 0;
    CUniqueFd fd(OpenForRead(path, err));
    if (fd.Get() < 0)
        return GetFileErrorText(path, err, false, kInvalidFilename);
    int rc;
    try {
        // Lines reach the sink while the file is being read, so it may have handled some before an
        // error is returned. A bad_alloc thrown by the sink also ends up as the no-memory text.
        rc = textlines::ReadLines(fd.Get(), MaxLineLength, [&](std::string_view l) { return sink(l); });
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (rc != 0)
        return GetFileErrorText(path, rc, false, kFailedToOpen);
    return {};
}

std::string CTextFile::WriteLines(const std::string& path, const std::vector<std::string>& lines,
                                  bool append, bool newline, bool wait, int* error) {
    std::optional<CBusyCursor> busy;
    if (wait)
        busy.emplace();
    int ignored = 0;
    // Binding to a local when the caller passes null lets the code below set err without further
    // tests.
    int& err = error ? *error : ignored;
    err = 0;
    struct stat st {};
    // Appending needs an existing file; if stat fails, control falls through to ReplaceFile below.
    if (append && ::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            err = EISDIR;
            return GetFileErrorText(path, EISDIR, true, kInvalidFilename);
        }
        // O_APPEND puts the write at the current end of the file, so no seek is needed.
        CUniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY));
        if (fd.Get() < 0) {
            err = errno;
            return GetFileErrorText(path, err, true, kInvalidFilename);
        }
        std::string data;
        try {
            data = textlines::Join(lines, newline);
        } catch (const std::bad_alloc&) {
            err = ENOMEM;
            return kNoMemory;
        }
        if ((err = AppendWhole(fd.Get(), path, data)) != 0)
            return GetFileErrorText(path, err, true, kFailedToSave);
        // Closing can report a write error that was held back until then, so its result decides
        // about success too.
        if ((err = fd.Close()) != 0)
            return GetFileErrorText(path, err, true, kFailedToSave);
        return {};
    }
    SFail f = ReplaceFile(path, [&] { return textlines::Join(lines, newline); });
    err = f.error;
    if (f.error != 0)
        return GetFileErrorText(path, f.error, true, f.defaultMsg);
    return {};
}

std::string CTextFile::CreateLines(const std::string& path, const std::vector<std::string>& lines, int* error) {
    // The last argument asks for a new file only: an existing name gives EEXIST, and its content
    // stays untouched.
    SFail f = ReplaceFile(path, [&] { return textlines::Join(lines, true); }, true);
    if (error)
        *error = f.error;
    if (f.error != 0)
        return GetFileErrorText(path, f.error, true, f.defaultMsg);
    return {};
}
