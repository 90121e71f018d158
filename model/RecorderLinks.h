// The links of the recorders: which recorder a link handle belongs to, and its device while
// the link is open. CDevice keeps it up to date (CRecorderCommand::NoteLink and ForgetLink).
//
// A link closed since stays known by its address (handles are never used again), so that a
// call still made with it counts for its recorder.
//
// Threads: any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/qv580dll.h"

class CDevice;

class CRecorderLinks {
public:
    // The link is open, to address, for device (handle 0 is no link and is not kept).
    void Note(QvHandle handle, const std::string& address, CDevice* device);
    // The link is closed: its device is forgotten, its address kept.
    void Forget(QvHandle handle);

    // The recorder of a link: its address, or "handle <n>" while no address names it.
    std::string KeyOf(QvHandle handle) const;
    // The device of an open link; null for a link closed or not known.
    CDevice* DeviceOf(QvHandle handle) const;
    // The open links to the recorder key, in the order of their handles.
    std::vector<QvHandle> HandlesOf(const std::string& key) const;

private:
    struct SLink {
        std::string address;
        CDevice* device = nullptr;
        bool closed = false;
    };

    mutable std::mutex m_Mutex;
    std::map<QvHandle, SLink> m_Links;
};
