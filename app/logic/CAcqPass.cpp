/*
 * Moves sample frames from the recorders' library rings to the display tables, the pre-trigger
 * ring and the recording file, one bounded step per Run call. Each step looks at the streams,
 * works out how many frames all recorders have, reads that many from each, joins them into rows,
 * decodes them, checks the level triggers and writes the rows. The recorders are kept in step by
 * frame counts: consumed plus lost frames give each one's position. Data lost in a ring splits the
 * recording into two files (HandleGap), and a stream end or status fault first drains what still
 * waits. Methods that return bool give false when the acquisition has to end, with the reason kept
 * for GetEndReason and GetEndText.
 */
#include "app/logic/CAcqPass.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

#include <unistd.h>

#include "app/logic/CThreadInfo.h"
#include "app/logic/HddNames.h"
#include "model/CTextFile.h"
#include "model/Helpers.h"
#include "model/KbtApi.h"
#include "model/NumText.h"

namespace {

// Value rows handed to the display tables under one lock.
constexpr std::int64_t kChunkRows = 64;
// Rounds of "look, drop, look again" until no more data is dropped behind them.
constexpr int kResyncRounds = 50;
// Names tried before a recording cannot be opened.
constexpr int kNameTries = 100000;

} // namespace

// Sizes the buffers once for the largest pass, so that Run need not grow them. A failed allocation
// does not leave the constructor as an exception: it shows as IsReady false with the reason
// NoMemory.
CAcqPass::CAcqPass(CThreadInfo& ctx) : m_Ctx(ctx)
{
    const double rate = ctx.m_dRate > 0.0 ? ctx.m_dRate : 1.0;
    m_nO = std::max<std::int64_t>(ctx.m_nFramesPerSec, 1);
    m_nE = std::max(ctx.m_nSubSamp, 1);
    // The smallest amount a normal pass reads: a fifth of a second from 2000 Hz up, a tenth below,
    // at least one frame. With 5000 frames per second that is 1000 frames, with 100 it is 10, and
    // with 5 the division gives 0 and 1 is used.
    m_nMinFrames = std::max<std::int64_t>(rate >= 2000.0 ? m_nO / 5 : m_nO / 10, 1);
    if (ctx.m_nTimeLimit > 0) {
        // Rows come at rate / E: the limit counts rows.
        const double rows = ctx.m_nTimeLimit * rate / m_nE;
        // 60 seconds at 0.1 Hz with a factor of 3 give 60 x 0.1 / 3 = 2 rows. The cap of 9.0e18
        // keeps the conversion to 64 bits in range, and the lower bound keeps a very short limit
        // from turning into 0, which means no limit.
        m_nLimitRows = std::max<std::int64_t>(static_cast<std::int64_t>(std::min(rows, 9.0e18)), 1);
    }
    // A tenth of a second of display rows makes a monitor notice.
    m_nNotify = std::max<std::int64_t>(ctx.m_nCellsPerSecond / 10, 1);
    // A pass reads either up to m_nO frames or exactly m_nE, so the buffer must hold the larger:
    // with 1 frame per second and a factor of 3 it holds 3.
    const std::int64_t rawFrames = std::max<std::int64_t>(m_nO, m_nE);
    try {
        for (std::size_t i = 0; i < ctx.m_Devices.size(); ++i) {
            const SAcqDevice& d = ctx.m_Devices[i];
            SUnit u;
            u.handle = d.handle;
            u.address = d.address;
            u.frameWords = static_cast<int>(d.frameWords);
            if (i < ctx.m_Conds.size() && ctx.m_Conds[i]) {
                CRecCnd& c = *ctx.m_Conds[i];
                u.cnd = &c;
                u.frameWords = c.GetFrameWords(false);
                u.rowWords = c.GetFrameWords(true);
                u.onCount = c.CountOnChannels(false);
                u.valueCount = c.CountOnChannels(true);
                u.calc = c.CALC != 0 && u.valueCount > u.onCount;
                // Word offsets run over the channels that are ON, because those that are off take
                // no words in a frame. The order must stay that of m_Channels, since DecodeFrame
                // puts its values out in the same order.
                int offset = 0;
                for (const auto& ch : c.m_Channels) {
                    if (!ch->ON) continue;
                    SChannel sc;
                    sc.wordOffset = offset;
                    sc.type = ch->m_Words >= 2 ? ch->DataType : (ch->DataType == 1 ? 1 : 0);
                    // Prepared once per channel, so that decoding a sample is a single call.
                    sc.conv = ch->PrepareRawToPhysical();
                    u.channels.push_back(sc);
                    offset += std::max<int>(ch->m_Words, 1);
                }
            } else {
                u.rowWords = u.frameWords;
            }
            u.raw.assign(static_cast<std::size_t>(rawFrames) * static_cast<std::size_t>(std::max(u.frameWords, 1)), 0);
            m_nRowWords += u.rowWords;
            m_nValues += u.valueCount;
            m_Units.push_back(std::move(u));
        }
        m_Rows.assign(static_cast<std::size_t>(m_nO) * static_cast<std::size_t>(std::max(m_nRowWords, 1)), 0);
        m_Values.assign(static_cast<std::size_t>(kChunkRows) * static_cast<std::size_t>(std::max(m_nValues, 1)), 0.0);
        m_bReady = !m_Units.empty();
        // Frame sizes are divisors in nearly every count below, so a recorder without words per
        // frame makes the whole pass unusable.
        for (const SUnit& u : m_Units) m_bReady = m_bReady && u.frameWords > 0;
    } catch (const std::bad_alloc&) {
        m_bReady = false;
    }
    if (!m_bReady) {
        m_EndReason = AcqEndReason::NoMemory;
        m_EndText = "Not enough memory for the acquisition buffers!";
    }
}

// Returns false so that callers can record the reason and end the pass in one statement.
bool CAcqPass::Fail(AcqEndReason reason, std::string text)
{
    m_EndReason = reason;
    m_EndText = std::move(text);
    return false;
}

// An empty text means that the stream has not ended, or that its end is accepted; LookAtStreams
// starts draining on any other text.
std::string CAcqPass::StreamEndText(const SUnit& u) const
{
    char why[256] = "";
    const int state = Kbt().GetStreamStatus(u.handle, why, static_cast<int>(sizeof why));
    if (state < QV_STREAM_CLOSED) return {};
    // In remote mode the recorders' inputs may end an arming.
    if (state == QV_STREAM_END_WHILE_ARMED && m_Ctx.m_Mode == AcqMode::Remote) return {};
    return "Data stream of " + u.address + " ended: " + (why[0] ? std::string(why) : "state " + std::to_string(state)) +
           ".";
}

// Fixes for each recorder the frame count up to which data is still processed: with 5000 consumed
// and 120 waiting, drainTo is 5120. The first fault wins; a later call changes neither the targets
// nor the text.
void CAcqPass::StartDraining(const std::vector<std::uint64_t>& waiting, std::string text)
{
    if (m_bDraining) return;
    m_bDraining = true;
    m_FaultText = std::move(text);
    for (std::size_t i = 0; i < m_Units.size(); ++i) m_Units[i].drainTo = m_Units[i].consumed + waiting[i];
}

void CAcqPass::NoteStatusFault()
{
    // Only noted here; the next LookAtStreams starts the draining, because it has the waiting
    // counts that the targets need.
    m_bStatusFault = true;
}

// Reads frames into the raw buffer and forgets them, so it must not run between Run's read and the
// decoding of those frames. With room for 1000 frames, dropping 2500 takes reads of 1000, 1000 and
// 500. Dropped frames count as consumed, which keeps the recorder's position right, and the result
// may be less than asked for when a read comes up short.
std::uint64_t CAcqPass::Drop(SUnit& u, std::uint64_t frames)
{
    const std::uint64_t fb = u.frameBytes();
    const std::uint64_t room = u.raw.size() * 2 / fb;
    std::uint64_t done = 0;
    while (done < frames && room > 0) {
        const std::uint64_t k = std::min(frames - done, room);
        const int got = Kbt().GetRealData(u.handle, reinterpret_cast<char*>(u.raw.data()), static_cast<int>(k * fb));
        if (got <= 0) break;
        const std::uint64_t whole = static_cast<std::uint64_t>(got) / fb;
        u.consumed += whole;
        done += whole;
        if (whole < k) break;
    }
    return done;
}

// Fills waiting with the whole frames each recorder has ready, notes new gaps, starts draining
// after a fault and checks that no recorder has fallen silent. False means that the pass has
// failed.
bool CAcqPass::LookAtStreams(std::vector<std::uint64_t>& waiting)
{
    waiting.assign(m_Units.size(), 0);
    std::uint64_t top = 0;
    std::uint64_t block = 0;
    // The streams' ends first: every byte of a stream that ended is counted below.
    std::string ended;
    if (!m_bDraining)
        for (const SUnit& u : m_Units)
            if (ended.empty()) ended = StreamEndText(u);
    for (std::size_t i = 0; i < m_Units.size(); ++i) {
        SUnit& u = m_Units[i];
        // The dropped count first: a drop since the last read froze the ring (nothing was
        // read since), so everything counted next lies before the gap.
        const std::uint64_t lostNow = LostBytes(u);
        const int count = Kbt().GetRealDataCount(u.handle);
        if (count < 0)
            return Fail(AcqEndReason::StreamError, "Data stream of " + u.address + " is not available.");
        const std::uint64_t fb = u.frameBytes();
        waiting[i] = static_cast<std::uint64_t>(count) / fb;
        if (lostNow > u.lostBytes && !u.gapSeen) {
            // The gap's place is kept as a count of consumed frames: with 1000 consumed and 300
            // waiting it lies at 1300. It is set once per gap, so further drops don't move it.
            u.gapSeen = true;
            u.gapAt = u.consumed + waiting[i];
        }
        // All frames the recorder has sent so far, whether read, waiting or lost. Lost ones must
        // be included, or a recorder with a gap would look slower than the others.
        const std::uint64_t delivered = u.consumed + waiting[i] + lostNow / fb;
        if (delivered > u.delivered) {
            const std::uint64_t growth = delivered - u.delivered;
            // The smallest growth seen between two looks stands for the size of the recorder's
            // deliveries.
            if (u.block == 0 || growth < u.block) u.block = growth;
        }
        u.delivered = delivered;
        top = std::max(top, delivered);
        block = std::max(block, u.block);
    }
    if (!ended.empty()) {
        StartDraining(waiting, std::move(ended));
    } else if (m_bStatusFault && !m_bDraining) {
        StartDraining(waiting, "Recorder " + (m_Units.empty() ? std::string() : m_Units.front().address) +
                                   " reports MZERROR: no answer to its status request, or an error status.");
    }
    if (m_bDraining || m_Units.size() < 2) return true;
    // A recorder may lag by two seconds or by two of the largest deliveries, whichever is more.
    // With 100 frames per second and deliveries of 500 the limit is 1000 frames, so data that
    // comes in large blocks isn't taken for a stopped stream.
    const std::uint64_t limit = std::max<std::uint64_t>(2 * static_cast<std::uint64_t>(m_nO), 2 * block);
    for (const SUnit& u : m_Units)
        if (top - u.delivered > limit)
            return Fail(AcqEndReason::StreamError,
                        "Data stream of " + u.address + " stopped: " + std::to_string(top - u.delivered) +
                            " frames behind the other recorders.");
    return true;
}

// Gives the bytes lost over all armings and updates the unit's counters on the way. Library counts
// of 400, 0 and 100 give 400, 400 and 500. A result that differs from u.lostBytes means a gap that
// HandleGap has not dealt with yet.
std::uint64_t CAcqPass::LostBytes(SUnit& u)
{
    // The library counts from its latest arming: a count that goes down is a new arming
    // (remote inputs arm the recorders again within one session); the earlier drops stay.
    const std::uint64_t raw = static_cast<std::uint64_t>(std::max(Kbt().GetRealDataLost(u.handle), 0));
    if (raw < u.libraryLost) u.lostBefore += u.libraryLost;
    u.libraryLost = raw;
    return u.lostBefore + raw;
}

// Brings the recorders back to one common position, that of the furthest one. If one has 1000
// consumed and 200 lost frames and another 1150 consumed, the target is 1200 and the second must
// skip 50; Run drops those as they arrive. Needs lostBytes to be up to date.
void CAcqPass::Realign()
{
    std::uint64_t target = 0;
    for (const SUnit& u : m_Units) target = std::max(target, u.consumed + u.lostBytes / u.frameBytes());
    for (SUnit& u : m_Units) u.skip = target - (u.consumed + u.lostBytes / u.frameBytes());
    m_nPosition = target;
}

// Throws away the data around a loss, realigns the recorders, closes an open recording before the
// gap and goes on in a new file. Without an open recording the loss is just logged.
bool CAcqPass::HandleGap()
{
    // Where in the waiting data the gap lies is unknown: everything read or waiting now
    // is thrown away, until no more is dropped behind it.
    std::vector<std::uint64_t> before(m_Units.size()), after(m_Units.size());
    for (int round = 0; round < kResyncRounds; ++round) {
        for (std::size_t i = 0; i < m_Units.size(); ++i)
            before[i] = LostBytes(m_Units[i]);
        for (SUnit& u : m_Units) {
            const int count = Kbt().GetRealDataCount(u.handle);
            if (count > 0) Drop(u, static_cast<std::uint64_t>(count) / u.frameBytes());
        }
        for (std::size_t i = 0; i < m_Units.size(); ++i)
            after[i] = LostBytes(m_Units[i]);
        // Equal counts mean that nothing was lost while the rings were being emptied, so what
        // comes next follows without a break.
        if (before == after) break;
    }
    for (std::size_t i = 0; i < m_Units.size(); ++i) {
        SUnit& u = m_Units[i];
        // A loss that is not a whole number of frames would shift the words within every later
        // frame, and the recorder's position could no longer be told.
        if (after[i] % u.frameBytes() != 0)
            return Fail(AcqEndReason::StreamError,
                        "Data stream of " + u.address + " lost data that is not whole frames.");
        u.lostBytes = after[i];
        u.gapSeen = false;
    }
    const std::uint64_t from = m_nPosition;
    Realign();
    // The distance between the last processed frame and the new common position, so it includes
    // the frames thrown away here as well as those the library lost.
    const std::uint64_t gap = m_nPosition - from;
    m_nLostFrames += gap;
    // The pre-trigger rows must run on into the recording: the ones before the gap go.
    m_Ctx.m_PreTrgRing.Clear();
    const double rate = m_Ctx.m_dRate > 0.0 ? m_Ctx.m_dRate : 1.0;
    std::string line = "DATA LOST: " + std::to_string(gap) + " frames (" +
                       FormatC("%.3f", static_cast<double>(gap) / rate) + " s) after " +
                       FormatC("%.3f", static_cast<double>(from) / rate) + " s, at " + GetNowTimeText();

    std::optional<SHddRecording> ended;
    {
        std::lock_guard<std::mutex> lock(m_Ctx.m_FileLock);
        if (m_Ctx.m_DatFile.IsOpen()) {
            // The recording is copied under the lock, with its marks and pauses, so that its
            // header can be written after the lock is released. The copy needs its own entries
            // because StartHddRecord clears the shared list.
            SHddRecording rec = m_Ctx.m_Rec;
            rec.rows = m_Ctx.m_DatFile.GetBytesWritten() / std::max<std::uint64_t>(rec.rowBytes, 1);
            rec.entriesTaken = true;
            rec.marks = m_Ctx.m_pMarks->GetMarks();
            rec.pauses = m_Ctx.m_pMarks->GetPauses();
            m_Ctx.m_DatFile.Close();
            if (m_Ctx.m_bNumbered) m_Ctx.m_NextBaseName = hddnames::NextNumbered(hddnames::FileName(rec.basePath));
            ended = rec;
        }
    }
    if (!ended) {
        m_Ctx.m_Poster.Log(line);
        return true;
    }
    const std::string error = m_Ctx.WriteHeader(*ended);
    if (!error.empty()) m_Ctx.m_Poster.Log("Header not written: " + error);
    // Must come before StartHddRecord, which sets m_SamplesWritten to 0. The limit and the
    // progress go on over the files of one chain: with a limit of 1000 rows and 600 written before
    // the gap, the next file gets 400.
    m_nChainRows += m_Ctx.m_SamplesWritten.load();
    m_Ctx.m_Poster.Log(line + "; " + hddnames::FileName(ended->DataPath()) + " ends before the gap");
    return StartHddRecord(Origin::AfterGap);
}

// Drops what is waiting when it is less than one second per recorder. With 1000 frames per second,
// 999 waiting frames go and 1000 stay for the following passes. A gap found before or during the
// dropping is left to HandleGap, which empties the rings itself.
void CAcqPass::DiscardLeftovers()
{
    for (SUnit& u : m_Units)
        if (u.gapSeen || LostBytes(u) != u.lostBytes) {
            (void)HandleGap();
            return;
        }
    bool dropped = false;
    for (SUnit& u : m_Units) {
        const int count = Kbt().GetRealDataCount(u.handle);
        // In the test below Drop stands before the "or", so that it runs for each recorder even
        // when an earlier one has already dropped something.
        const std::uint64_t second = u.frameBytes() * static_cast<std::uint64_t>(m_nO);
        if (count > 0 && static_cast<std::uint64_t>(count) < second)
            dropped = Drop(u, static_cast<std::uint64_t>(count) / u.frameBytes()) > 0 || dropped;
    }
    for (SUnit& u : m_Units)
        if (LostBytes(u) != u.lostBytes) {
            (void)HandleGap();
            return;
        }
    // The recorders may have dropped different amounts, so their positions have to be matched
    // again.
    if (dropped) Realign();
}

void CAcqPass::SetRemoteState(int state)
{
    // A failed open is not tried again while state 2 lasts; otherwise each status step would
    // report the same error. Leaving state 2 permits a new try.
    if (state != 2) m_bRemoteOpenFailed = false;
}

// Fills the places of the measured channels. Calculated channels come after them and are filled by
// CalcChannels in Run.
void CAcqPass::DecodeFrame(const SUnit& u, const std::uint16_t* frame, double* values) const
{
    const std::size_t n = u.channels.size();
    for (std::size_t j = 0; j < n; ++j) {
        const SChannel& ch = u.channels[j];
        const double raw = DecodeRawSample(ch.type, frame + ch.wordOffset);
        values[j] = ch.conv(raw);
    }
}

// Takes the two display locks one after the other, not nested, and posts the message with both
// released. Run calls it for 64 rows at most, which keeps the time under each lock short.
void CAcqPass::UpdateDisplay(const double* values, std::int64_t rows)
{
    const std::size_t v = static_cast<std::size_t>(m_nValues);
    {
        std::lock_guard<std::mutex> lock(m_Ctx.m_MinMaxLock);
        // A table of another size does not match the channels of this pass and is left alone.
        if (m_Ctx.m_MinMax.size() == v) {
            SCurValue* table = m_Ctx.m_MinMax.data();
            for (std::int64_t r = 0; r < rows; ++r) {
                const double* row = values + static_cast<std::size_t>(r) * v;
                for (std::size_t i = 0; i < v; ++i) {
                    const double x = row[i];
                    if (x < table[i].min) table[i].min = x;
                    if (x > table[i].max) table[i].max = x;
                    table[i].cur = x;
                }
            }
        }
    }
    bool full = false;
    std::int64_t filled = 0;
    {
        std::lock_guard<std::mutex> lock(m_Ctx.m_CpsLock);
        for (std::int64_t r = 0; r < rows; ++r)
            if (m_Ctx.m_CpsBuf.Add(values + static_cast<std::size_t>(r) * v, m_nValues) == 0) full = true;
        filled = m_Ctx.m_CpsBuf.GetFilledCells();
    }
    // Also within a long pass (up to a second of frames after the worker fell behind): the
    // UI takes the cells while the rest is decoded, before the buffer runs full.
    if (full || filled >= m_nNotify) m_Ctx.m_Poster.MonitorData();
}

// Writes rows of m_Rows to the open recording and keeps the time limit. Rows that come during a
// pause, after the limit or with no file open are passed over, and that counts as success.
bool CAcqPass::WriteRows(std::int64_t first, std::int64_t count)
{
    if (count <= 0 || m_Ctx.m_bPaused.load()) return true;
    const std::uint64_t before = m_nChainRows + m_Ctx.m_SamplesWritten.load();
    if (m_nLimitRows > 0) {
        if (before >= static_cast<std::uint64_t>(m_nLimitRows)) return true;
        // With a limit of 1000 and 950 rows written, 50 of the next 100 are taken. That reaches
        // the limit and posts the stop below; until the file is closed, later calls leave at the
        // check above.
        count = std::min<std::int64_t>(count, m_nLimitRows - static_cast<std::int64_t>(before));
    }
    const std::size_t m = static_cast<std::size_t>(m_nRowWords);
    const HddWrite r = m_Ctx.WriteData(m_Rows.data() + static_cast<std::size_t>(first) * m,
                                       static_cast<std::size_t>(count) * m * 2);
    if (r == HddWrite::NotOpen) return true;
    if (r == HddWrite::Failed) {
        std::string path;
        std::uint64_t seq;
        int err;
        {
            std::lock_guard<std::mutex> lock(m_Ctx.m_FileLock);
            // Path, number and error are copied before CloseAfterFailure, while they still
            // describe the failed write.
            path = m_Ctx.m_Rec.DataPath();
            seq = m_Ctx.m_Rec.seq;
            err = m_Ctx.m_nLastErrno;
        }
        m_Ctx.CloseAfterFailure();
        const std::string text = CTextFile::GetFileErrorText(path, err, true, CTextFile::kFailedToSave);
        m_Ctx.m_Poster.FileError(seq, text);
        return Fail(AcqEndReason::WriteError, text);
    }
    // fetch_add returns the count before the addition, so the rows are added once more to get the
    // new total.
    const std::uint64_t written = m_Ctx.m_SamplesWritten.fetch_add(static_cast<std::uint64_t>(count)) +
                                  static_cast<std::uint64_t>(count);
    m_Ctx.m_Poster.HddProgress(m_nChainRows + written);
    if (m_nLimitRows > 0 && m_nChainRows + written >= static_cast<std::uint64_t>(m_nLimitRows))
        m_Ctx.m_Poster.StopHdd(m_Ctx.m_RecordingSeq.load());
    return true;
}

// Opens a recording for the user, a trigger, the remote state or the continuation after a gap. A
// file that cannot be created is reported and gives true, since the acquisition can go on without
// it; only a failed write of the pre-trigger rows gives false. An already open recording is left
// as it is.
bool CAcqPass::StartHddRecord(Origin origin)
{
    if (origin == Origin::Remote && m_bRemoteOpenFailed) return true;
    std::string failedPath;
    int err = 0;
    std::uint64_t seq = 0;
    std::int64_t pre = 0;
    {
        std::lock_guard<std::mutex> lock(m_Ctx.m_FileLock);
        if (m_Ctx.m_DatFile.IsOpen()) return true;
        const std::string folder = m_Ctx.m_HddFolder;
        std::string base;
        SHddRecording rec;
        rec.seq = m_Ctx.m_Rec.seq + 1;
        rec.rowBytes = 2ull * static_cast<std::uint64_t>(std::max(m_nRowWords, 1));
        // Kept so that m_Rec can be put back after each failed try; its number and path are then
        // those of the last real recording.
        const SHddRecording last = m_Ctx.m_Rec;
        // Makes the recording of the first name no file has taken: its header (no rows
        // yet), then its ".dat". A name another program took in between moves on to the
        // next one, any other error ends the search.
        const auto createFirstFree = [&](const auto& nameAt) {
            for (int t = 0; t < kNameTries; ++t) {
                base = nameAt(t);
                if (hddnames::IsTaken(base)) continue;
                rec.basePath = base;
                m_Ctx.m_Rec = rec;
                // The first header names none of the last recording's marks.
                m_Ctx.m_Rec.entriesTaken = true;
                std::string failed;
                err = m_Ctx.CreatePartLocked(&failed);
                m_Ctx.m_Rec.entriesTaken = false;
                if (err == 0) return true;
                m_Ctx.m_Rec = last;
                if (err != EEXIST) {
                    failedPath = failed;
                    return false;
                }
            }
            return false;
        };
        pre = origin == Origin::AfterGap ? 0 : m_Ctx.m_PreTrgRing.GetRowCount();
        rec.preCount = pre;
        bool opened = false;
        if (m_Ctx.m_bNumbered) {
            std::string name = m_Ctx.m_NextBaseName.empty() ? m_Ctx.m_Prefix + "00001" : m_Ctx.m_NextBaseName;
            opened = createFirstFree([&](int t) {
                // The name moves on from the previous try, so this relies on t counting up from 0
                // one by one.
                if (t > 0) name = hddnames::NextNumbered(name);
                return folder + name;
            });
        } else {
            const std::string stamped = folder + hddnames::TimeStamped(m_Ctx.m_Prefix, std::time(nullptr));
            opened = createFirstFree([&](int t) { return t == 0 ? stamped : hddnames::Alternative(stamped, t); });
        }
        if (!opened) {
            // No error and no file means that every name tried was taken. Below, failedPath gets a
            // value in any case, because a non-empty path is what marks the failure once the lock
            // is released.
            if (err == 0) err = EEXIST;
            m_Ctx.m_nLastErrno = err;
            if (failedPath.empty()) failedPath = base + ".dat";
        } else {
            // The entries of the last recording are in its header already.
            m_Ctx.m_pMarks->Clear();
            seq = m_Ctx.m_Rec.seq;
            m_Ctx.m_RecordingSeq = seq;
            m_Ctx.m_SamplesWritten = 0;
            m_Ctx.m_PreTrgCount = pre;
            // A recording continued after a gap stays paused if it was; any other start begins
            // unpaused.
            if (origin != Origin::AfterGap) m_Ctx.m_bPaused = false;
        }
    }
    if (!failedPath.empty()) {
        // Holds back further trigger starts until a trigger check in Run does not fire; otherwise
        // a lasting trigger would report the error again and again.
        if (origin == Origin::Trigger) m_bTrgOpenFailed = true;
        if (origin == Origin::Remote) m_bRemoteOpenFailed = true;
        m_Ctx.m_Poster.FileError(0, CTextFile::GetFileErrorText(failedPath, err, true, CTextFile::kFailedToSave));
        return true;
    }
    // Any other start begins a new chain, with the full time limit ahead of it.
    if (origin != Origin::AfterGap) m_nChainRows = 0;
    m_nStopPostedFor = 0;
    // The pre-trigger rows first, oldest first, in at most two pieces of the ring.
    if (pre > 0) {
        bool ok = true;
        m_Ctx.m_PreTrgRing.ForEachSpan([&](const std::uint16_t* words, std::int64_t rows) {
            if (!ok || rows <= 0) return;
            const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(m_nRowWords) * 2;
            // Written directly and not through WriteRows: this loop adds nothing to
            // m_SamplesWritten, the count on which the time limit rests. After a failure the
            // remaining piece is skipped by the check of ok.
            ok = m_Ctx.WriteData(words, bytes) != HddWrite::Failed;
        });
        if (!ok) {
            std::string path;
            {
                std::lock_guard<std::mutex> lock(m_Ctx.m_FileLock);
                path = m_Ctx.m_Rec.DataPath();
                err = m_Ctx.m_nLastErrno;
            }
            m_Ctx.CloseAfterFailure();
            const std::string text = CTextFile::GetFileErrorText(path, err, true, CTextFile::kFailedToSave);
            m_Ctx.m_Poster.FileError(seq, text);
            return Fail(AcqEndReason::WriteError, text);
        }
    }
    m_Ctx.m_Poster.HddStarted(seq);
    m_Ctx.m_Poster.Log("Start HDD Record");
    return true;
}

// Processes at most one second of frames, or one group of m_nE. True also covers passes with
// nothing to do, so the caller's loop just calls again. The order matters: skipping first, then
// the look at the streams, then reading.
bool CAcqPass::Run()
{
    if (!m_bReady) return false;
    if (m_Ctx.m_PassHook) m_Ctx.m_PassHook();

    bool skipping = false;
    for (SUnit& u : m_Units)
        if (u.skip > 0) {
            const int count = Kbt().GetRealDataCount(u.handle);
            // Takes off what is there now; the rest of the skip waits for later passes, and no
            // rows are made until every recorder has finished.
            if (count > 0) u.skip -= Drop(u, std::min<std::uint64_t>(u.skip, static_cast<std::uint64_t>(count) / u.frameBytes()));
            skipping = skipping || u.skip > 0;
        }
    if (skipping) {
        // Frames thrown away to come back in step: a drop meanwhile cannot be placed.
        for (SUnit& u : m_Units)
            if (LostBytes(u) != u.lostBytes)
                return HandleGap();
    }

    std::vector<std::uint64_t> waiting;
    if (!LookAtStreams(waiting)) return false;
    // Frames thrown away to come back in step cannot be finished after a fault.
    if (skipping && m_bDraining) return Fail(AcqEndReason::StreamError, m_FaultText);
    if (skipping) return true;

    // Frames every recorder has; before a gap only those that precede it.
    bool beforeGap = false;
    std::uint64_t n = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < m_Units.size(); ++i) {
        const SUnit& u = m_Units[i];
        std::uint64_t avail = waiting[i];
        if (u.gapSeen) {
            beforeGap = true;
            // With 1000 frames consumed, 300 waiting and the gap at 1200, just 200 may be used.
            avail = std::min(avail, u.gapAt > u.consumed ? u.gapAt - u.consumed : 0);
        }
        if (m_bDraining) avail = std::min(avail, u.drainTo > u.consumed ? u.drainTo - u.consumed : 0);
        n = std::min(n, avail);
    }
    if (m_bDraining) {
        // Everything before the fault, however little; then the end.
        if (n < static_cast<std::uint64_t>(m_nE)) return Fail(AcqEndReason::StreamError, m_FaultText);
    } else {
        // Frames before the gap are processed first, even if they are fewer than m_nMinFrames.
        // When no full group is left before it, the gap itself is handled.
        if (beforeGap && n < static_cast<std::uint64_t>(m_nE)) return HandleGap();
        if (!beforeGap && static_cast<std::int64_t>(n) < m_nMinFrames) n = 0;
    }
    // With sub-sampling a pass reads exactly one group and makes one row of its first frame: of 3
    // frames, frame 0 is kept and the other two are read and left out.
    if (m_nE >= 2)
        n = n < static_cast<std::uint64_t>(m_nE) ? 0 : static_cast<std::uint64_t>(m_nE);
    else
        n = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(m_nO));
    if (n == 0) return true;

    for (std::size_t i = 0; i < m_Units.size(); ++i) {
        SUnit& u = m_Units[i];
        const int want = static_cast<int>(n * u.frameBytes());
        const int got = Kbt().GetRealData(u.handle, reinterpret_cast<char*>(u.raw.data()), want);
        // The bytes were counted as waiting just before, so a short read can't be put down to slow
        // data and ends the acquisition.
        if (got != want)
            return Fail(AcqEndReason::StreamError, "Data stream of " + u.address + ": " + std::to_string(got) + " of " +
                                                       std::to_string(want) + " bytes read.");
        u.consumed += n;
        // A drop after the count above: what was counted (and just read) lies before it.
        if (!u.gapSeen && LostBytes(u) != u.lostBytes) {
            u.gapSeen = true;
            u.gapAt = u.consumed + (waiting[i] - n);
        }
    }

    const std::int64_t frames = m_nE >= 2 ? 1 : static_cast<std::int64_t>(n);
    const std::size_t m = static_cast<std::size_t>(m_nRowWords);
    const std::size_t vCount = static_cast<std::size_t>(m_nValues);
    std::int64_t trgFrame = -1;
    std::int64_t openedAt = -1;
    bool stopFlag = false;
    // Decoded values are kept for one chunk only and overwritten by the next, while m_Rows keeps
    // the rows of the whole pass for WriteRows at the end.
    for (std::int64_t k0 = 0; k0 < frames; k0 += kChunkRows) {
        const std::int64_t kn = std::min(kChunkRows, frames - k0);
        for (std::int64_t k = k0; k < k0 + kn; ++k) {
            std::uint16_t* row = m_Rows.data() + static_cast<std::size_t>(k) * m;
            double* values = m_Values.data() + static_cast<std::size_t>(k - k0) * vCount;
            std::size_t rowOff = 0;
            std::size_t valOff = 0;
            for (SUnit& u : m_Units) {
                const std::uint16_t* frame = u.raw.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(u.frameWords);
                // A row holds the recorders side by side, each with its measured words followed by
                // its calculated ones. A first recorder with 4 measured and 2 calculated words
                // puts the second at word 6.
                std::memcpy(row + rowOff, frame, static_cast<std::size_t>(u.frameWords) * 2);
                double* v = values + valOff;
                DecodeFrame(u, frame, v);
                // Triggers look at the recorder's own measured values, before the calculated ones
                // exist. With no file open the start conditions are checked, otherwise the stop
                // condition.
                if (u.cnd && u.cnd->HDD_LVL_TRG) {
                    std::lock_guard<std::mutex> lock(m_Ctx.m_FileLock);
                    if (!m_Ctx.m_DatFile.IsOpen()) {
                        if (trgFrame < 0) {
                            bool fired = false;
                            for (auto& t : u.cnd->m_TrgList)
                                if (t->Check(v, u.onCount)) {
                                    fired = true;
                                    break;
                                }
                            if (!fired) fired = u.cnd->CheckTrgStart(v, u.onCount);
                            if (fired && !m_bTrgOpenFailed) trgFrame = k;
                            if (!fired) m_bTrgOpenFailed = false;
                        }
                    } else if (!stopFlag && u.cnd->CheckTrgStop(v, u.onCount)) {
                        stopFlag = true;
                    }
                }
                if (m_Ctx.IsRelayAttached()) {
                    std::lock_guard<std::mutex> relay(m_Ctx.m_RelayLock);
                }
                if (u.calc)
                    u.cnd->CalcChannels(v, u.onCount, u.valueCount,
                                        reinterpret_cast<std::int16_t*>(row + rowOff + static_cast<std::size_t>(u.frameWords)));
                rowOff += static_cast<std::size_t>(u.rowWords);
                valOff += static_cast<std::size_t>(u.valueCount);
            }
            // Must come before the trigger start below: the ring then ends with the trigger row,
            // and StartHddRecord writes it with the other pre-trigger rows.
            m_Ctx.m_PreTrgRing.AppendRow(row, m_nRowWords);
            if (trgFrame == k && openedAt < 0) {
                const bool wasOpen = m_Ctx.IsDataFileOpen();
                if (!StartHddRecord(Origin::Trigger)) return false;
                if (!wasOpen && m_Ctx.IsDataFileOpen()) openedAt = k;
                else trgFrame = -1;
            }
        }
        UpdateDisplay(m_Values.data(), kn);
    }
    m_Ctx.m_Poster.CurrentValues();

    std::int64_t first = 0;
    // With the trigger at frame 70 and a ring, row 70 is already in the file, so writing goes on
    // at 71. Without a ring it starts at 70, so the trigger row is neither lost nor doubled.
    if (openedAt >= 0) first = m_Ctx.m_PreTrgRing.IsAllocated() ? openedAt + 1 : openedAt;
    if (!WriteRows(first, frames - first)) return false;
    // Posted after the write, so the file holds all rows of this pass, including those after the
    // stop condition. The number kept in m_nStopPostedFor limits this to one request per
    // recording.
    if (stopFlag) {
        const std::uint64_t seq = m_Ctx.m_RecordingSeq.load();
        if (m_nStopPostedFor != seq) {
            m_nStopPostedFor = seq;
            m_Ctx.m_Poster.StopHdd(seq);
        }
    }
    std::int64_t filled;
    {
        std::lock_guard<std::mutex> lock(m_Ctx.m_CpsLock);
        filled = m_Ctx.m_CpsBuf.GetFilledCells();
    }
    if (filled >= m_nNotify) m_Ctx.m_Poster.MonitorData();
    // Counts frames and not rows: a group of 3 adds 3, so HandleGap can divide by the rate to get
    // seconds.
    m_nPosition += n;
    ++m_nPasses;
    return true;
}
