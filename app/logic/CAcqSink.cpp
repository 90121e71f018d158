/*
 * Turns worker-side calls into messages and replays them on the UI thread as calls into the
 * document. A poster method fills one SAcqMessage and gives it to Post, which queues a closure
 * that ends in Deliver. Deliver checks the acquisition number, then passes the message to Handle
 * at once or parks it in m_Held, which DeliverHeld empties from the front. The sink's counters and
 * queue have no lock, so they rely on staying on the UI thread.
 */
#include "app/logic/CAcqSink.h"

#include "app/logic/CDocCore.h"
#include "model/IUiServices.h"
#include "model/RecorderCommand.h"

#include <algorithm>

void CAcqSink::Deliver(std::uint64_t acqNo, const SAcqMessage& msg)
{
    if (acqNo == 0 || m_Doc.GetAcqNumber() != acqNo) {
        ++m_Dropped;
        return;
    }
    if (m_Doc.IsInDeviceWait() || !m_Held.empty()) {
        // Only the message that makes the queue non-empty registers the callback; later ones find
        // it already arranged.
        const bool first = m_Held.empty();
        m_Held.emplace_back(acqNo, msg);
        // Handed over after the command, in order, before anything posted later.
        if (m_Doc.IsInDeviceWait()) {
            if (first)
                AfterRecorderCommands([sink = weak_from_this()] {
                    if (auto s = sink.lock()) s->DeliverHeld();
                });
            return;
        }
        // The wait is over but older messages remain, so this one was appended and the whole queue
        // runs from the front, keeping the order.
        DeliverHeld();
        return;
    }
    Handle(msg);
}

void CAcqSink::Handle(const SAcqMessage& msg)
{
    switch (msg.kind) {
    case AcqMsg::MonitorData: m_Doc.UpdateMonitorData(); break;
    case AcqMsg::CurrentValues: m_Doc.UpdateMaxMin(); break;
    case AcqMsg::HddProgress: m_Doc.OnHddProgress(msg.number); break;
    case AcqMsg::HddStarted: m_Doc.ShowAcqFileName(); break;
    case AcqMsg::StopHdd: m_Doc.OnCommStopAcq(msg.number); break;
    case AcqMsg::Log: m_Doc.LogLine(msg.text); break;
    case AcqMsg::PaneRefresh:
        m_Doc.m_nRecorderState = msg.states.empty() ? -1 : msg.states.front();
        // The states given replace the first ones; the others stay as last read.
        if (m_Doc.m_RecorderStates.size() < msg.states.size()) m_Doc.m_RecorderStates.resize(msg.states.size());
        // The resize above guarantees room for this copy: with 3 stored states and 1 given, only
        // the first is overwritten.
        std::copy(msg.states.begin(), msg.states.end(), m_Doc.m_RecorderStates.begin());
        m_Doc.RefreshStatusPanes();
        break;
    case AcqMsg::FileError: m_Doc.OnAcqFileError(msg.number, msg.text); break;
    case AcqMsg::Ended: m_Doc.AcqEnded(msg.reason, msg.text); break;
    case AcqMsg::ExtInput: m_Doc.OnExtInput(static_cast<ExtInputAction>(msg.number)); break;
    }
}

void CAcqSink::DeliverHeld()
{
    // One at a time from the front: a message that starts a command (a stop after a fault)
    // leaves the rest held, in order, for after it.
    while (!m_Held.empty()) {
        // Checked on every turn because Handle may have begun a wait. With A and B held and A
        // starting a command, B stays queued and a new callback is registered here, since Deliver
        // registers none while the queue is non-empty.
        if (m_Doc.IsInDeviceWait()) {
            AfterRecorderCommands([sink = weak_from_this()] {
                if (auto s = sink.lock()) s->DeliverHeld();
            });
            return;
        }
        // Copied, then erased before handling, because Handle can re-enter Deliver and change the
        // vector.
        const auto [acqNo, msg] = m_Held.front();
        m_Held.erase(m_Held.begin());
        // Tested again because the acquisition may have changed while the message was held.
        if (acqNo == 0 || m_Doc.GetAcqNumber() != acqNo) {
            ++m_Dropped;
            continue;
        }
        Handle(msg);
    }
}

void CAcqPoster::Post(SAcqMessage msg)
{
    // Captures copies and not this, so the closure may outlive the poster.
    Ui().CallAfter([sink = m_Sink, acqNo = m_nAcqNo, msg = std::move(msg)] {
        if (auto s = sink.lock()) s->Deliver(acqNo, msg);
    });
}

void CAcqPoster::MonitorData()
{
    // The atomic exchange lets just one of several simultaneous callers post.
    if (m_MonitorPending.exchange(true)) return;
    Post(SAcqMessage{AcqMsg::MonitorData});
}

void CAcqPoster::CurrentValues() { Post(SAcqMessage{AcqMsg::CurrentValues}); }

void CAcqPoster::HddProgress(std::uint64_t framesWritten)
{
    SAcqMessage m{AcqMsg::HddProgress};
    m.number = framesWritten;
    Post(std::move(m));
}

void CAcqPoster::HddStarted(std::uint64_t recording)
{
    SAcqMessage m{AcqMsg::HddStarted};
    m.number = recording;
    Post(std::move(m));
}

void CAcqPoster::StopHdd(std::uint64_t recording)
{
    SAcqMessage m{AcqMsg::StopHdd};
    m.number = recording;
    Post(std::move(m));
}

void CAcqPoster::Log(std::string text)
{
    SAcqMessage m{AcqMsg::Log};
    m.text = std::move(text);
    Post(std::move(m));
}

void CAcqPoster::PaneRefresh(std::vector<int> states)
{
    SAcqMessage m{AcqMsg::PaneRefresh};
    m.states = std::move(states);
    Post(std::move(m));
}

void CAcqPoster::FileError(std::uint64_t recording, std::string text)
{
    SAcqMessage m{AcqMsg::FileError};
    m.number = recording;
    m.text = std::move(text);
    Post(std::move(m));
}

void CAcqPoster::Ended(AcqEndReason reason, std::string text)
{
    SAcqMessage m{AcqMsg::Ended};
    m.reason = reason;
    m.text = std::move(text);
    Post(std::move(m));
}

void CAcqPoster::ExtInput(ExtInputAction action)
{
    SAcqMessage m{AcqMsg::ExtInput};
    m.number = static_cast<std::uint64_t>(action);
    Post(std::move(m));
}
