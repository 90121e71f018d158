/*
 * Keeps one record per link handle in a mutex-guarded map, from which a recorder's key, its device
 * and its open handles are looked up. Closing a link only marks its record, so a late call with
 * the old handle still resolves to the same recorder.
 */
#include "model/RecorderLinks.h"

void CRecorderLinks::Note(QvHandle handle, const std::string& address, CDevice* device)
{
    if (handle == 0) return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Replaces the whole record, so a handle noted again counts as open.
    m_Links[handle] = SLink{address, device};
}

void CRecorderLinks::Forget(QvHandle handle)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_Links.find(handle);
    if (it == m_Links.end()) return;
    it->second.closed = true;
    it->second.device = nullptr;
}

std::string CRecorderLinks::KeyOf(QvHandle handle) const
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto it = m_Links.find(handle);
        if (it != m_Links.end() && !it->second.address.empty()) return it->second.address;
    }
    return "handle " + std::to_string(handle);
}

CDevice* CRecorderLinks::DeviceOf(QvHandle handle) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_Links.find(handle);
    return it == m_Links.end() || it->second.closed ? nullptr : it->second.device;
}

std::vector<QvHandle> CRecorderLinks::HandlesOf(const std::string& key) const
{
    std::vector<QvHandle> out;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The handles are copied out, so the caller holds no lock while working through them.
    for (const auto& [handle, link] : m_Links)
        if (link.address == key && !link.closed) out.push_back(handle);
    return out;
}
