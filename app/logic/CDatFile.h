// The ".dat" file of a recording: created new (an existing file is never overwritten),
// written in order, closed. While it is open it holds a lock (flock) on the file, which
// tells the recovery of another instance that the recording lives (HddRecovery.h). The acquisition context holds it under its file lock; its
// open state is the test "recording" everywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/OwnFolder.h"

class CDatFile {
public:
    CDatFile() = default;
    ~CDatFile() { Close(); }
    CDatFile(const CDatFile&) = delete;
    CDatFile& operator=(const CDatFile&) = delete;

    // Creates `name` in folder as a new file (never over an entry of that name, never
    // through a link); false when it exists or cannot be created (errno set). id, when
    // given, gets the new file's identity.
    [[nodiscard]] bool Create(const COwnFolder& folder, const std::string& name, SFileId* id = nullptr);
    // Writes all bytes (short writes continued); false on any error, errno set (the file
    // stays open; the bytes that made it are counted).
    [[nodiscard]] bool Write(const void* data, std::size_t bytes);
    // Cuts the file to its first bytes (a row left half written after a failed write).
    [[nodiscard]] bool TruncateTo(std::uint64_t bytes);
    // Flushes the bytes written so far to the disk.
    [[nodiscard]] bool Sync();
    void Close();

    // Safe from any thread: the UI asks while the worker may be waiting in a write.
    bool IsOpen() const { return m_Fd.load() >= 0; }
    // Full path and file name of the open (or last) file.
    const std::string& GetPath() const { return m_Path; }
    std::string GetFileName() const;
    // Bytes written since Create.
    std::uint64_t GetBytesWritten() const { return m_Written; }

private:
    std::atomic<int> m_Fd{-1};
    std::string m_Path;
    std::uint64_t m_Written = 0;
};
