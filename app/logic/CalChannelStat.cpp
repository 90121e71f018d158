/*
 * Keeps running minimum, maximum and mean values for calibration channels. InitCalTable sizes the
 * shared table, AddCalBlock folds blocks of raw frames into it, and ApplyCalMeans copies the means
 * into the channel conditions. InitCalTable and ClearCalTable take the lock themselves, and the
 * mutex is not recursive, so a caller that already holds it must not call them. The functions that
 * get the table as a parameter rely on the caller's lock instead.
 */
#include "app/logic/CalChannelStat.h"

#include <algorithm>
#include <cstddef>

#include "model/CChCnd.h"
#include "model/CRecCnd.h"

void CalChannelStat::Reset()
{
    // Opposite infinities let the first sample replace both limits without a special case; until
    // then the minimum is greater than the maximum.
    blockMin = std::numeric_limits<double>::infinity();
    blockMax = -std::numeric_limits<double>::infinity();
    min = std::numeric_limits<double>::infinity();
    max = -std::numeric_limits<double>::infinity();
    mean = 0.0;
    count = 0;
}

std::mutex& CalStatLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<CalChannelStat>& CalStatTable()
{
    static std::vector<CalChannelStat> table;
    return table;
}

void InitCalTable(const CRecCnd& cnd, const std::vector<CChCnd*>& channels)
{
    std::lock_guard<std::mutex> lock(CalStatLock());
    std::vector<CalChannelStat>& table = CalStatTable();
    table.assign(channels.size(), CalChannelStat{});
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (!channels[i]) {
            // The record stays in the table so that indexes keep matching the channel list.
            table[i].wordOffset = -1;
            continue;
        }
        table[i].range = channels[i]->GetRangeValue();
        table[i].wordOffset = cnd.GetChannelWordOffset(channels[i]->m_Slot, channels[i]->m_Ch);
    }
}

void ClearCalTable()
{
    std::lock_guard<std::mutex> lock(CalStatLock());
    CalStatTable().clear();
}

SCalChannel MakeCalChannel(const CChCnd& ch, int wordOffset)
{
    SCalChannel c;
    c.wordOffset = wordOffset;
    c.dataType = ch.DataType;
    // A range of 500 gives 0.02 per raw count, so a sample 25000 counts above the balance reads as
    // 500.
    c.gain = ch.IsCoeffCode() ? ch.m_Coeff : ch.GetRangeValue() * 0.00004;
    c.balance = ch.GetValidBalance();
    return c;
}

void AddCalBlock(std::vector<CalChannelStat>& table, const std::vector<SCalChannel>& channels,
                 const std::uint16_t* frames, std::int64_t frameCount, int frameWords)
{
    if (frameCount <= 0 || frameWords <= 0)
        return;
    const std::size_t n = std::min(table.size(), channels.size());
    for (std::size_t i = 0; i < n; ++i) {
        CalChannelStat& s = table[i];
        if (s.held)
            continue;
        const SCalChannel& c = channels[i];
        // Types 2 to 4 take two words per sample. With 8 words per frame, offset 7 fits a one-word
        // type but not these, and the channel is skipped rather than read past its frame.
        const int words = (c.dataType >= 2 && c.dataType <= 4) ? 2 : 1;
        if (c.wordOffset < 0 || c.wordOffset + words > frameWords)
            continue;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        double mean = s.mean;
        std::int64_t count = s.count;
        const std::uint16_t* p = frames + c.wordOffset;
        for (std::int64_t j = 0; j < frameCount; ++j, p += frameWords) {
            const double v = c.gain * (DecodeRawSample(c.dataType, p) - c.balance);
            hi = std::max(hi, v);
            lo = std::min(lo, v);
            ++count;
            // Updates the mean without a growing sum: after 2 and 4 it is 2 + (4 - 2) / 2 = 3. The
            // count is raised first, so the divisor is at least 1.
            mean += (v - mean) / static_cast<double>(count);
        }
        s.blockMin = lo;
        s.blockMax = hi;
        s.mean = mean;
        s.count = count;
        s.min = std::min(s.min, lo);
        s.max = std::max(s.max, hi);
    }
}

void CalResetRecords(std::vector<CalChannelStat>& table, int index, bool all)
{
    if (all) {
        for (CalChannelStat& s : table)
            s.Reset();
    } else if (index >= 0 && index < static_cast<int>(table.size())) {
        table[static_cast<std::size_t>(index)].Reset();
    }
}

void CalToggleRecords(std::vector<CalChannelStat>& table, int index, bool all)
{
    if (index < 0 || index >= static_cast<int>(table.size()))
        return;
    // The clicked record alone sets the direction, so with all set, mixed records end up in one
    // state.
    const bool start = table[static_cast<std::size_t>(index)].held != 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!all && static_cast<int>(i) != index)
            continue;
        CalChannelStat& s = table[i];
        if (start) {
            s.Reset();
            s.held = 0;
        } else {
            s.held = 1;
        }
    }
}

void ApplyCalMeans(const std::vector<CalChannelStat>& table, const std::vector<CChCnd*>& channels, int mode)
{
    const std::size_t n = std::min(table.size(), channels.size());
    for (std::size_t i = 0; i < n; ++i) {
        CChCnd* ch = channels[i];
        if (!ch)
            continue;
        // A record without samples writes 0 over the channel's earlier value.
        const double mean = table[i].count > 0 ? table[i].mean : 0.0;
        switch (mode) {
        case 0: ch->AmpVal1 = mean; break;
        case 2: ch->AmpOffset = mean; break;
        default: ch->AmpVal2 = mean; break;
        }
    }
}
