// File layer of the recording tools: safe reading of headers and templates,
// the look-up of names the recorder wrote, exclusive temporary files beside
// their target and renames that never replace a file by accident.
//
// Every step that touches the disk goes through InjectFault first, so tests
// can make any one of them fail (SetFileFaultHook).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "model/FileFault.h"
#include "model/OwnFolder.h"
#include "model/Helpers.h"

// ---- file facts --------------------------------------------------------------

struct SFileInfo {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    std::uint64_t size = 0;
    mode_t mode = 0;
};

// stat() of path (symbolic links followed).
SFileInfo GetFileInfo(const std::string& path);

// Folder part of a PC path with its trailing '/' ("" when the path has none).
std::string FolderOf(std::string_view path);
// Name part of a PC path (after the last '/').
std::string NameOf(std::string_view path);

// The entry `name` of `folder` ("" means the current folder): the exact name
// when it exists, else the single entry whose name equals it when ASCII letters
// are compared without case (trail bytes of the narrow code page untouched).
// path receives folder + the name found, or folder + name when nothing (or
// more than one entry) matches; the result says whether an entry was found.
[[nodiscard]] bool ResolveInFolder(const std::string& folder, const std::string& name, std::string& path);
// The same for a full path (its folder part is kept as given).
[[nodiscard]] bool ResolvePath(const std::string& path, std::string& resolved);

// ---- reading headers and templates -----------------------------------------

// Headers and templates larger than this are not read.
constexpr std::uint64_t kMaxTextFileBytes = 16u * 1024u * 1024u;

// Reads a whole header or template into content. Only a regular file of at most
// kMaxTextFileBytes is read (a FIFO or device never blocks the call). Returns ""
// or the error text (CTextFile::GetFileErrorText).
[[nodiscard]] std::string ReadSmallTextFile(const std::string& path, std::string& content);
// The same, split into lines as CTextFile::ReadLines gives them.
[[nodiscard]] std::string ReadSmallTextLines(const std::string& path, StringArray& lines);
// Splits file content into lines as CTextFile::ReadLines does (model/TextLines.h).
void SplitTextLines(std::string_view content, StringArray& lines);
// The lines joined, each followed by CR LF.
std::string JoinTextLines(const StringArray& lines);

// ---- writing ---------------------------------------------------------------

// An exclusively created own temporary file beside its target,
// "<folder>.<prefix>.qv580.<host>.<pid>-XXXXXX.tmp" (OwnFiles.h), held through its
// folder's descriptor; removed on destruction unless Release() was called (only while
// its name still holds it).
class CTempFile {
public:
    CTempFile() = default;
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    // Creates the file (mode 0600, or `mode` when given). Returns 0 or errno.
    [[nodiscard]] int Create(const std::string& folder, const char* prefix, mode_t mode = 0);
    // A hard link of `file` under a new own temporary name in folder (nothing to write).
    // Returns 0 or errno (EXDEV, EPERM... where no link can be made).
    [[nodiscard]] int LinkFrom(const std::string& file, const std::string& folder, const char* prefix);
    // Writes all bytes. Returns 0 or errno.
    [[nodiscard]] int Write(const void* data, std::size_t size);
    // Hands what was written so far to the disk without waiting for it (a later flush has
    // less to wait for).
    void StartWriteBack();
    // Flushes to the disk and closes. Returns 0 or errno.
    [[nodiscard]] int SyncAndClose();
    // Closes without flushing and removes the file.
    void Remove();
    // Forgets the file (it has been renamed away).
    void Release();

    const std::string& Path() const { return m_Path; }
    bool IsOpen() const { return m_Fd.IsOpen(); }
    std::uint64_t BytesWritten() const { return m_Written; }

private:
    COwnFolder m_Folder;
    std::string m_Name;
    SFileId m_Id;
    std::string m_Path;
    CUniqueFd m_Fd;
    std::uint64_t m_Written = 0;
};

// rename(2). Returns 0 or errno.
[[nodiscard]] int RenameFile(const std::string& from, const std::string& to);
// Renames only when `to` does not exist (EEXIST otherwise). Returns 0 or errno.
[[nodiscard]] int RenameNoReplace(const std::string& from, const std::string& to);
// unlink(2). Returns 0 or errno.
[[nodiscard]] int RemoveFile(const std::string& path);

// Reads a file of the program's own in a data folder (a header, the settings): only a
// regular file at that name, never through a link, at most kMaxTextFileBytes; id, when
// given, gets its identity for ReplaceFileText. Returns "" or the error text.
[[nodiscard]] std::string ReadOwnTextFile(const std::string& path, std::string& content, SFileId* id = nullptr);
// Writes text as the file path through its folder (OwnFolder.h): a temporary beside it,
// flushed and renamed over the name; a link at the name is replaced, never followed; a
// regular file there keeps its mode and is replaced only when it is the user's (and the
// file `expect`, when given). Returns "" or the error text.
[[nodiscard]] std::string ReplaceFileText(const std::string& path, std::string_view text,
                                          const SFileId* expect = nullptr);
