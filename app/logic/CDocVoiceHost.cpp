/*
 * Looks the document up afresh on each call, as it may be gone, and reads the recording's state
 * under the context's file lock.
 */
#include "app/logic/CDocVoiceHost.h"

#include <mutex>

#include "app/logic/CDocCore.h"

std::optional<IVoiceHost::SRecording> CDocVoiceHost::OpenRecording() const
{
    const CDocCore* doc = m_Doc();
    const CThreadInfo* ctx = doc ? doc->m_pThreadInfo.get() : nullptr;
    if (!ctx)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(ctx->m_FileLock);
    if (!ctx->m_DatFile.IsOpen())
        return std::nullopt;
    return SRecording{ctx->m_DatFile.GetPath(), ctx->m_SamplesWritten.load()};
}

bool CDocVoiceHost::AddMark(const std::string& datPath, const CMPObject& mark)
{
    const CDocCore* doc = m_Doc();
    const CThreadInfo* ctx = doc ? doc->m_pThreadInfo.get() : nullptr;
    if (!ctx)
        return false;
    std::lock_guard<std::mutex> lock(ctx->m_FileLock);
    // The path tells recordings apart: if another file has been opened since the caller got its
    // path, the mark is refused instead of landing in the wrong recording.
    if (!ctx->m_DatFile.IsOpen() || ctx->m_DatFile.GetPath() != datPath)
        return false;
    ctx->m_pMarks->AddMark(mark);
    ctx->m_HeaderDue = true;
    return true;
}

void CDocVoiceHost::Log(const std::string& line)
{
    if (CDocCore* doc = m_Doc())
        doc->LogLine(line);
}
