// The marks and pauses of the recording that is open (or was the last one). The UI thread
// adds entries (Mark, Pause, typed codes); the acquisition worker clears them when it
// opens a recording and reads them for a part's header. Every use takes the lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "model/CMPObject.h"

class CRecMarks {
public:
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Marks.clear();
        m_Pauses.clear();
    }
    void AddMark(CMPObject entry)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Marks.push_back(std::move(entry));
    }
    void AddPause(CMPObject entry)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Pauses.push_back(std::move(entry));
    }
    std::vector<CMPObject> GetMarks() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Marks;
    }
    std::vector<CMPObject> GetPauses() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Pauses;
    }
    std::size_t MarkCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Marks.size();
    }
    std::size_t PauseCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Pauses.size();
    }

private:
    mutable std::mutex m_Lock;
    std::vector<CMPObject> m_Marks;
    std::vector<CMPObject> m_Pauses;
};
