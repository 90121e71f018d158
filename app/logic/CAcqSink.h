// How the acquisition worker reaches the document.
//
// The worker calls a CAcqPoster (any thread). Each call becomes one message with its
// payload, queued to the UI thread through Ui().CallAfter. There the document's CAcqSink
// hands it to the document's entry points (UpdateMonitorData, UpdateMaxMin,
// OnHddProgress, ShowAcqFileName, OnCommStopAcq, the log, the status panes,
// OnAcqFileError, OnAcquisitionEnded, OnExtInput). A queued message holds a
// weak reference to the sink and the number of its acquisition: when the document is
// gone, or its acquisition context is not that acquisition's any more, the message is
// dropped.
//
// Monitor notices are coalesced: while one is queued and not yet taken by
// UpdateMonitorData (which clears the flag), no other is queued.
//
// While a recorder command runs (model/RecorderCommand.h; its waits run the window events)
// or any other wait for a recorder pumps them, messages that come are held and handed over
// after it, so that none of them runs a command in the middle of another. Held messages go
// first, in the order they were posted: one that comes while some are still held waits
// behind them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/ExtInputRules.h"

class CDocCore;

enum class AcqMsg {
    MonitorData,    // compressed rows wait for the monitor buffer
    CurrentValues,  // new minimum/maximum/current values
    HddProgress,    // number: frames written to the ".dat"
    HddStarted,     // number: the recording's sequence number
    StopHdd,        // number: the recording to stop
    Log,            // text: one operation-log line
    PaneRefresh,    // states: the recorders' states from the first on (the worker: the first's)
    FileError,      // number: the recording (0: none opened); text: the file error
    Ended,          // reason: why the worker ends (a fault: at once, before it disarms); text: what went wrong
    ExtInput,       // number: an ExtInputAction of the external inputs
};

// Why a worker ended.
enum class AcqEndReason {
    Stopped,        // the stop event
    WriteError,     // the ".dat" could not take the rows (a FileError came first)
    StreamError,    // a recorder's stream stopped, fell behind or lost its frame alignment
    NoMemory,       // the worker's buffers could not be allocated
};

struct SAcqMessage {
    explicit SAcqMessage(AcqMsg k = AcqMsg::Log) : kind(k) {}
    AcqMsg kind;
    std::uint64_t number = 0;
    std::vector<int> states;
    AcqEndReason reason = AcqEndReason::Stopped;
    std::string text;
};

// UI-thread side, owned by the document.
class CAcqSink : public std::enable_shared_from_this<CAcqSink> {
public:
    explicit CAcqSink(CDocCore& doc) : m_Doc(doc) {}
    CAcqSink(const CAcqSink&) = delete;
    CAcqSink& operator=(const CAcqSink&) = delete;

    // Hands a message of acquisition acqNo to the document, unless that acquisition is
    // not the document's current one; holds it during a device wait. UI thread only.
    void Deliver(std::uint64_t acqNo, const SAcqMessage& msg);
    // Hands over the messages held during a device wait, in order. UI thread only.
    void DeliverHeld();
    // Messages dropped because their acquisition was over (for tests).
    std::uint64_t GetDropped() const { return m_Dropped; }
    std::size_t GetHeld() const { return m_Held.size(); }

private:
    // Hands one message to the document's entry point.
    void Handle(const SAcqMessage& msg);

    CDocCore& m_Doc;
    std::uint64_t m_Dropped = 0;
    std::vector<std::pair<std::uint64_t, SAcqMessage>> m_Held;
};

// Worker side: thread-safe.
class CAcqPoster {
public:
    CAcqPoster(std::weak_ptr<CAcqSink> sink, std::uint64_t acqNo, std::atomic<bool>& monitorPending)
        : m_Sink(std::move(sink)), m_nAcqNo(acqNo), m_MonitorPending(monitorPending) {}

    void MonitorData();
    void CurrentValues();
    void HddProgress(std::uint64_t framesWritten);
    void HddStarted(std::uint64_t recording);
    void StopHdd(std::uint64_t recording);
    void Log(std::string text);
    void PaneRefresh(std::vector<int> states);
    void FileError(std::uint64_t recording, std::string text);
    void Ended(AcqEndReason reason, std::string text = {});
    void ExtInput(ExtInputAction action);

private:
    void Post(SAcqMessage msg);

    std::weak_ptr<CAcqSink> m_Sink;
    std::uint64_t m_nAcqNo;
    std::atomic<bool>& m_MonitorPending;
};
