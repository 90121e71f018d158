// Live calibration statistics: one record per channel of the calibration dialog, in one
// process-wide table under one process-wide lock (the calibration lock). The worker adds
// blocks of frames; the dialog paints, resets and holds records. Every access to the
// table or a record takes the lock.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

class CChCnd;
class CRecCnd;

struct CalChannelStat {
    int wordOffset = 0;     // first 16-bit word of the channel in a frame
    double blockMin = std::numeric_limits<double>::infinity();
    double blockMax = -std::numeric_limits<double>::infinity();
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double mean = 0.0;
    std::int64_t count = 0;
    int held = 0;           // 1: ignores new data, its button reads "Start"
    double range = 0.0;     // the panel's scale runs from -range to +range

    // Back to no values; word offset, held and range stay.
    void Reset();
};

// The calibration lock and the table it guards.
std::mutex& CalStatLock();
std::vector<CalChannelStat>& CalStatTable();

// Sizes the table to the channels and fills every record with reset values, held 0, the
// channel's range (CChCnd::GetRangeValue) and its word offset in cnd's frames.
void InitCalTable(const CRecCnd& cnd, const std::vector<CChCnd*>& channels);
// Empties the table (the dialog is gone).
void ClearCalTable();

// How the worker reads one channel: where, what type, and its amplifier-unit gain.
struct SCalChannel {
    int wordOffset = 0;
    int dataType = 0;       // CChCnd::DataType
    double gain = 0.0;      // coefficient (codes 8, 10-12) or range x 0.00004
    double balance = 0.0;   // CChCnd::GetValidBalance
};
SCalChannel MakeCalChannel(const CChCnd& ch, int wordOffset);

// Adds frames [0, frameCount) of frameWords words each to the records of the channels
// that are not held (caller holds the calibration lock). Records and channels pair by
// index; a frame count of 0 changes nothing.
void AddCalBlock(std::vector<CalChannelStat>& table, const std::vector<SCalChannel>& channels,
                 const std::uint16_t* frames, std::int64_t frameCount, int frameWords);

// Reset button i: every record with all, else record i (caller holds the lock).
void CalResetRecords(std::vector<CalChannelStat>& table, int index, bool all);
// Start/Stop button i: with all, a held record i resets and starts every record, else
// every record is held; without, record i toggles the same way (caller holds the lock).
void CalToggleRecords(std::vector<CalChannelStat>& table, int index, bool all);

// Writes each record's mean into the calibration value of the dialog's mode:
// 0 AmpVal1, 1 AmpVal2, 2 AmpOffset (caller holds the lock). Records and channels pair
// by index.
void ApplyCalMeans(const std::vector<CalChannelStat>& table, const std::vector<CChCnd*>& channels, int mode);
