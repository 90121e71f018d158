// The acquisition worker's pass step: takes the same whole number of frames from every
// recorder, converts them to physical values, tests the start and stop triggers, computes
// the calculated channels, keeps minimum, maximum and current values, feeds the
// compression buffer and the pre-trigger ring, and writes the rows of an open recording.
//
// It also watches the streams. A stream the library reports ended without the program's
// disarm (connection closed or reset, no data within its time-out, an end block while
// armed, a block longer than the recorder can send) and a recorder whose state cannot be
// read (-99) end the acquisition as a stream error, with any number of recorders: the
// frames all recorders delivered before the fault are processed (and recorded) first.
// In remote mode an end block is the recorder going idle by its input, not a fault.
// Every recorder's frames are counted from its arming:
// frames read + frames waiting + frames the library dropped. A recorder that falls behind
// the others by more than max(2 s of frames, 2 blocks), a read that returns fewer bytes
// than were waiting, or dropped data that is not whole frames end the acquisition (stream
// error; an open recording is closed first). Data the library dropped because the worker
// fell more than a ring behind is a gap. The library drops whole blocks only while its ring
// is full, so what waited when the drop was first seen lies before the gap: those frames
// are still processed. At the gap, what is left is thrown away, the recorders are brought
// back to the same frame, and an open recording ends at the gap and goes on in a new file.
// The log names the gap.
//
// Worker thread only; the context's locks guard what the UI thread shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/logic/CAcqSink.h"
#include "model/CChCnd.h"

class CThreadInfo;
class CRecCnd;

class CAcqPass {
public:
    explicit CAcqPass(CThreadInfo& ctx);
    CAcqPass(const CAcqPass&) = delete;
    CAcqPass& operator=(const CAcqPass&) = delete;

    // Whether every buffer could be allocated.
    bool IsReady() const { return m_bReady; }
    // One pass. False when the acquisition has to end (GetEndReason, GetEndText).
    [[nodiscard]] bool Run();
    // Throws away what waits (whole frames) when it is less than a second on a recorder,
    // keeping the recorders on the same frame (remote mode while idle).
    void DiscardLeftovers();
    // Opens a recording from the HDD-record event, a start trigger or the remote state;
    // false when the acquisition has to end (the pre-trigger rows could not be written).
    enum class Origin { User, Trigger, Remote, AfterGap };
    [[nodiscard]] bool StartHddRecord(Origin origin);
    // The remote road: state 2 opens a recording unless the last attempt failed while the
    // state stayed 2.
    void SetRemoteState(int state);
    // The first recorder's state could not be read (-99): the acquisition ends after the
    // frames that wait now.
    void NoteStatusFault();
    // A fault was seen; the frames before it are being processed.
    bool IsDraining() const { return m_bDraining; }

    AcqEndReason GetEndReason() const { return m_EndReason; }
    const std::string& GetEndText() const { return m_EndText; }
    // Frames since arming of the next frame to process (the same on every recorder).
    std::uint64_t GetPosition() const { return m_nPosition; }
    // Frames lost in gaps so far.
    std::uint64_t GetLostFrames() const { return m_nLostFrames; }
    // Passes that processed frames.
    std::uint64_t GetPasses() const { return m_nPasses; }

private:
    struct SChannel {
        int wordOffset = 0;
        int type = 0;          // DataType (32-bit types only with two words)
        CRawConverter conv;
    };
    struct SUnit {
        std::uint32_t handle = 0;
        std::string address;
        CRecCnd* cnd = nullptr;        // the worker's copy
        int frameWords = 0;            // streamed words per frame
        int rowWords = 0;              // with the calculated channels' words
        int onCount = 0;               // values without calculated channels
        int valueCount = 0;            // with them
        bool calc = false;
        std::vector<SChannel> channels;
        std::vector<std::uint16_t> raw;    // max(o, E) frames
        std::uint64_t consumed = 0;    // frames read since arming
        std::uint64_t lostBytes = 0;   // LostBytes() when the streams were last in step
        std::uint64_t libraryLost = 0; // the library's count at the last look (since its arming)
        std::uint64_t lostBefore = 0;  // dropped in the recorder's earlier armings of this pass
        bool gapSeen = false;          // the library dropped data: frames up to gapAt precede it
        std::uint64_t gapAt = 0;       // frames read since arming at the gap
        std::uint64_t skip = 0;        // frames still to throw away to come back in step
        std::uint64_t delivered = 0;   // frames read + waiting + dropped at the last look
        std::uint64_t block = 0;       // smallest growth seen (about one block)
        std::uint64_t drainTo = 0;     // after a fault: frames read since arming to stop at
        std::uint64_t frameBytes() const { return 2ull * static_cast<std::uint64_t>(frameWords); }
    };

    bool Fail(AcqEndReason reason, std::string text);
    // Bytes the library dropped for the recorder since the acquisition began.
    std::uint64_t LostBytes(SUnit& u);
    // The text of a stream that ended without the program's disarm; empty while it runs
    // (or ended as it should).
    std::string StreamEndText(const SUnit& u) const;
    // From now on only the frames waiting now are processed, then the acquisition ends
    // with text.
    void StartDraining(const std::vector<std::uint64_t>& waiting, std::string text);
    // Reads and drops up to frames whole frames of unit u; returns how many.
    std::uint64_t Drop(SUnit& u, std::uint64_t frames);
    // Looks at the dropped and waiting counts: a new drop marks where the gap is, the lag
    // check, the growth estimate. False on a stream error; waiting gets the whole frames
    // waiting per recorder.
    bool LookAtStreams(std::vector<std::uint64_t>& waiting);
    // At a gap: throws away what waits until no more is dropped behind it, realigns, and
    // ends an open recording there. False when the acquisition has to end.
    bool HandleGap();
    // Sets the frames each recorder must skip so that all next frames are the same one.
    void Realign();
    void DecodeFrame(const SUnit& u, const std::uint16_t* frame, double* values) const;
    // Writes rows [first, first + count) of the row buffer to the open recording.
    bool WriteRows(std::int64_t first, std::int64_t count);
    void UpdateDisplay(const double* values, std::int64_t rows);

    CThreadInfo& m_Ctx;
    bool m_bReady = false;
    std::vector<SUnit> m_Units;
    std::int64_t m_nO = 1;             // frames per second at most per pass
    std::int64_t m_nMinFrames = 1;
    int m_nE = 1;
    int m_nRowWords = 0;
    int m_nValues = 0;
    std::int64_t m_nLimitRows = 0;     // 0: no limit
    std::int64_t m_nNotify = 1;        // compression cells that make a monitor notice
    std::vector<std::uint16_t> m_Rows; // one second of rows
    std::vector<double> m_Values;      // a chunk of value rows
    std::uint64_t m_nPosition = 0;
    std::uint64_t m_nLostFrames = 0;
    std::uint64_t m_nPasses = 0;
    std::uint64_t m_nChainRows = 0;    // rows of the recording's files before a gap
    bool m_bTrgOpenFailed = false;     // no new open by a trigger until it stops firing
    bool m_bRemoteOpenFailed = false;  // no new open by state 2 until the state changes
    std::uint64_t m_nStopPostedFor = 0; // the recording the stop trigger asked to stop
    bool m_bStatusFault = false;       // the status step read -99
    bool m_bDraining = false;          // a fault was seen: frames up to drainTo, then the end
    std::string m_FaultText;
    AcqEndReason m_EndReason = AcqEndReason::Stopped;
    std::string m_EndText;
};
