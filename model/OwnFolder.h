// The one way the program works on its own files in a folder (recording headers, change
// records, temporaries, the settings file, copies placed by File Transfer): the folder
// is held by a descriptor, every step names an entry directly in it and never follows
// a link at that name.
//   - A file is written to an own temporary (OwnFiles.h) created with O_EXCL|O_NOFOLLOW,
//     flushed and renamed over the *name*: a link planted at the name is replaced, the
//     file it points to is never written.
//   - A regular file at the name is replaced, and a file is removed, only while the
//     name still holds the file the caller checked (a regular file of this user, of the
//     identity the caller read through this descriptor).
//   - A file is opened only after its entry was looked at: never a link, folder,
//     device, FIFO or socket.
// A path the user chose in a file dialog is resolved by its caller (links followed) and
// then written here by its real folder and name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/UniqueFd.h"

// Device and inode of a file.
struct SFileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool IsSet() const { return dev != 0 || ino != 0; }
    bool operator==(const SFileId& o) const { return dev == o.dev && ino == o.ino; }
    bool operator!=(const SFileId& o) const { return !(*this == o); }
    bool operator<(const SFileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

inline SFileId IdOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

// How COwnFolder::WriteFile treats what it finds at the name.
struct SWriteOptions {
    mode_t mode = 0666;               // of the new file (the umask applies)
    bool keepMode = false;            // a regular file replaced gives its mode (and group)
    const SFileId* expect = nullptr;  // a regular file at the name is replaced only when it is this one
    bool createOnly = false;          // never over any entry of the name: EEXIST
    bool otherUsers = false;          // a file of another user may be replaced (a path the user chose)
    bool syncFolder = false;          // the folder flushed after the rename
    std::size_t* bytesWritten = nullptr;  // gets how many bytes of data reached the temporary
};

class COwnFolder {
public:
    struct SEntry {
        std::string name;
        unsigned char type;   // DT_REG, DT_DIR, DT_LNK, ... (DT_UNKNOWN where the file system does not tell)
    };

    COwnFolder() = default;
    // Opens the folder at path ("" is the current folder). The folder's own path may
    // pass through links: the user chose it.
    explicit COwnFolder(const std::string& path);
    // Opens the folder `name` of parent; a link at that name is not followed.
    COwnFolder(const COwnFolder& parent, const std::string& name);
    COwnFolder(COwnFolder&&) = default;
    COwnFolder& operator=(COwnFolder&&) = default;

    bool IsOpen() const { return m_Fd.IsOpen(); }
    // Why the folder could not be opened (0 when it is open).
    int Error() const { return m_Error; }
    int Fd() const { return m_Fd.Get(); }
    const std::string& Path() const { return m_Path; }
    // The path of an entry, for messages.
    std::string PathOf(std::string_view name) const;

    // The entry itself (a link is not followed). 0 or errno.
    int Stat(const std::string& name, struct stat& st) const;
    // Whether name holds the regular file (or link) of that identity.
    bool IsAt(const std::string& name, const SFileId& id) const;
    // Whether the folder's path (the folder part of a caller's path) names this folder.
    bool IsThisFolder(const std::string& path) const;

    // Opens the regular file at name for reading (flags O_RDONLY) or writing (O_RDWR,
    // O_WRONLY); a link, folder, device, FIFO or socket is refused without being opened
    // (ELOOP, EISDIR, EINVAL). st gets the opened file's status. 0 or errno.
    int OpenRegular(const std::string& name, int flags, CUniqueFd& fd, struct stat& st) const;
    // Reads the regular file at name, at most limit bytes (EFBIG when it is longer).
    // 0 or errno; st, when given, gets the file's status.
    int ReadRegular(const std::string& name, std::size_t limit, std::string& text, struct stat* st = nullptr) const;
    // The entries of the folder but "." and "..", from one listing; hiddenOnly keeps the
    // names that start with '.'.
    std::vector<SEntry> List(bool hiddenOnly = false) const;

    // An own temporary of base (OwnFiles.h), created exclusively, never through a link.
    // 0 or errno; name and fd get the new file.
    int CreateTemp(std::string_view base, mode_t mode, std::string& name, CUniqueFd& fd) const;
    // An own private folder (mode 0700) of base. 0 or errno.
    int CreateTempFolder(std::string_view base, std::string& name) const;

    // Writes data as the file `name` as the header comment says. 0 or errno: EEXIST when
    // the name holds something that may not be replaced (a file of another user, a
    // regular file other than `expect`, any entry with createOnly), EISDIR for a folder.
    // written, when given, gets the new file's identity.
    int WriteFile(const std::string& name, std::string_view data, const SWriteOptions& options = {},
                  SFileId* written = nullptr) const;
    // Removes name only while it holds the regular file (or link) `id` of this user.
    // 0, ENOENT when it holds anything else, or errno.
    int RemoveIf(const std::string& name, const SFileId& id) const;
    // renameat(2) within the folder (over an entry at `to`). 0 or errno.
    int Rename(const std::string& from, const std::string& to) const;
    // Never over an entry at `to` (EEXIST then). 0 or errno.
    int RenameNoReplace(const std::string& from, const std::string& to) const;
    // A hard link of `from` as `to` (a link at `from` is linked, not followed). 0 or errno.
    int Link(const std::string& from, const std::string& to) const;
    // Flushes the folder's entries to the disk, as far as the file system can.
    void Sync() const;
    // The allocation unit of the folder's file system (4096 when it cannot be told).
    std::uint64_t BlockSize() const;

private:
    std::string m_Path;
    CUniqueFd m_Fd;
    int m_Error = EBADF;
};

// Opens the regular file at path (a path the user chose: links are followed) for reading
// or writing as OpenRegular does: the file is looked at first and a folder, device, FIFO
// or socket is refused unopened (EISDIR, EINVAL). 0 or errno; st gets its status.
int OpenRegularPath(const std::string& path, int flags, CUniqueFd& fd, struct stat& st);
// Writes all of data to fd. 0 or errno; done, when given, gets the bytes written.
int WriteAllTo(int fd, std::string_view data, std::size_t* done = nullptr);
// Reads fd to its end, at most limit bytes (EFBIG when there are more). 0 or errno.
int ReadAllFrom(int fd, std::size_t limit, std::string& text);
