/*
 * Builds a recording's text header from its conditions, and refreshes the few lines that change as
 * the recording grows. BuildHeaderLines first gathers every enabled channel into an SSeries,
 * because the comma-separated lists and the word count stand ahead of the per-channel lines. Free
 * text passes through HeaderText on its way in, so one field cannot split a line.
 * UpdateHeaderCounts later rewrites lines in place and depends on the order and key words
 * BuildHeaderLines used.
 */
#include "app/logic/HddHeader.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/logic/AcqSizing.h"
#include "model/CRecCnd.h"
#include "model/Helpers.h"
#include "model/NumText.h"

namespace {

// Whole rates as "%5.0f"; the fractional table rates (12.8, 25.6, 51.2 Hz) keep a decimal.
std::string RateLine(double rate, int subSamp)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative rates.
    if (!(rate > 0.0) || !std::isfinite(rate)) return "INTERVAL 1.000";
    if (rate >= 1.0) {
        if (rate == std::floor(rate)) return FormatC("RATE %5.0f", rate);
        return FormatC("RATE %5.1f", rate);
    }
    // Seconds per stored row: at 0.5 Hz a sub-sampling factor of 1 gives 1 / 0.5, written as
    // "INTERVAL 2.000".
    return FormatC("INTERVAL %5.3f", SubSamplingFactor(rate, subSamp) / rate);
}

// Seconds between rows: the sub-sampled interval below 1 Hz; 1 for an external clock.
double RowInterval(double rate, int subSamp)
{
    // The same one-second fallback as RateLine, so X_OFFSET agrees with the INTERVAL line.
    if (!(rate > 0.0) || !std::isfinite(rate)) return 1.0;
    return SubSamplingFactor(rate, subSamp) / rate;
}

// Collects the channels of all conditions. The four lists run in parallel with one item per
// channel, but a two-word channel's item holds two comma-separated fields. Such a channel also
// adds two channel lines but only one entry in numbers, so its second word is not reported as a
// duplicate.
struct SSeries {
    std::vector<std::string> names, slopes, offsets, units;
    std::vector<std::string> chLines;
    std::vector<int> numbers;   // one per channel line
    int words = 0;
};

// Adds one measured channel. A second word gets slope 1 and offset 0, which keeps the number of
// fields in SERIES, SLOPE, Y_OFFSET and VERT_UNITS equal to the words of a row.
void AddChannel(SSeries& s, const CChCnd& ch, const std::string& prefix)
{
    const int n = ch.GetDispChNo();
    const bool two = ch.m_Words >= 2;
    const std::string unit = HeaderText(ch.GetPhyUnit());
    // With offset 2, scale ratio 1, gain 0.5 and balance 4 this is -(2 * 1 + 0.5 * 4) = -4.
    const double yOffset = -(ch.GetOffset() * ch.GetScaleRatio() + ch.GetGain() * ch.GetValidBalance());
    s.names.push_back(FormatC("CH_%d", n) + (two ? FormatC(",CH_%d(2)", n) : std::string()));
    s.slopes.push_back(FormatC("%e", ch.GetGain()) + (two ? ",1" : ""));
    s.offsets.push_back(FormatC("%e", yOffset) + (two ? ",0" : ""));
    // A channel without a unit gets a blank, so its field in the list is not empty.
    s.units.push_back((unit.empty() ? std::string(" ") : unit) + (two ? ", " : ""));
    s.words += two ? 2 : 1;

    const std::string range = HeaderText(ch.GetRangeText());
    const std::string filter = HeaderText(ch.GetFilterText());
    const std::string name = HeaderText(prefix + ch.GetChName());
    std::string line = FormatC("CH%d RANGE=%s,FILTER=%s,NAME=%s,MIN=%5.3f,MAX=%5.3f,FMT=%d", n, range.c_str(),
                               filter.c_str(), name.c_str(), ch.SEPCHART.m_Min, ch.SEPCHART.m_Max, ch.DataType);
    if (ch.AmpVal2 != 0.0) {
        const double den = std::fabs(ch.AmpVal2 - ch.GetOffset());
        // Physical value per amplifier step above the offset: PhyVal2 = 100, AmpVal2 = 5 and
        // offset 1 give 100 / 4 = 25. It stays 1.0 when either value is zero, which also avoids
        // dividing by zero.
        const double k2 = (ch.PhyVal2 != 0.0 && den != 0.0) ? std::fabs(ch.PhyVal2) / den : 1.0;
        line += FormatC(",PCAL=%5.3f,MCAL=%e", ch.AmpVal1, ch.GetRangeValue() * 0.00004 * k2);
    }
    s.chLines.push_back(line);
    s.numbers.push_back(n);
    if (two) {
        s.chLines.push_back(FormatC("CH%d(2) RANGE=%s,FILTER=%s,NAME=%s", n, range.c_str(), filter.c_str(), name.c_str()));
    }
}

// A calculated channel takes one word. Its physical zero goes in as the offset unchanged, without
// the negation AddChannel applies, and its line has no FILTER field.
void AddCalcChannel(SSeries& s, const CCalcChCnd& ch, const std::string& prefix)
{
    const int n = ch.GetDispChNo();
    const std::string unit = HeaderText(ch.GetPhyUnit());
    s.names.push_back(FormatC("CH_%d", n));
    s.slopes.push_back(FormatC("%e", ch.GetGain()));
    s.offsets.push_back(FormatC("%e", ch.GetPhyZero()));
    s.units.push_back(unit.empty() ? std::string(" ") : unit);
    s.words += 1;
    const std::string range = HeaderText(ch.GetRangeText());
    const std::string name = HeaderText(prefix + ch.GetChName());
    s.chLines.push_back(FormatC("CH%d RANGE=%s,NAME=%s,MIN=%5.3f,MAX=%5.3f", n, range.c_str(), name.c_str(),
                                ch.SEPCHART.m_Min, ch.SEPCHART.m_Max));
    s.numbers.push_back(n);
}

std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += items[i];
    }
    return out;
}

std::string EntryLine(const char* key, const CMPObject& e, std::int64_t preCount)
{
    // Marks count from the recording's start, while the data begins with the pre-trigger rows:
    // position 100 with 50 of those becomes 150. A negative count adds nothing.
    const std::uint64_t pos = e.m_Position + static_cast<std::uint64_t>(std::max<std::int64_t>(preCount, 0));
    return std::string(key) + " " + std::to_string(pos) + "," + HeaderText(e.m_TimeText) + "," +
           HeaderText(e.m_File) + "," + HeaderText(e.m_Memo);
}

// The lines that change while a part grows.
std::string DateLine(std::time_t clock) { return "DATE " + FormatDateMDY(clock); }
std::string TimeLine(std::time_t clock) { return "TIME " + FormatLocalTime(clock, "%H:%M:%S"); }
// UpdateHeaderCounts finds this line by its key and blank, and crash recovery parses it, so the
// spelling must stay the same in all three places.
std::string NumSampsLine(std::uint64_t rows) { return "NUM_SAMPS " + std::to_string(rows); }
std::string EndLine(std::uint64_t rows) { return "END " + std::to_string(rows); }

} // namespace

void UpdateHeaderCounts(std::vector<std::string>& lines, std::uint64_t rows, std::time_t clock)
{
    // The fixed lines DATE and TIME come third and fourth; NUM_SAMPS and END are the first
    // of their kind (the channel lines after END start with "CH").
    if (lines.size() > 3) {
        lines[2] = DateLine(clock);
        lines[3] = TimeLine(clock);
    }
    bool samps = false;
    for (std::string& line : lines) {
        if (!samps && line.rfind("NUM_SAMPS ", 0) == 0) {
            line = NumSampsLine(rows);
            samps = true;
        } else if (samps && line.rfind("END ", 0) == 0) {
            // END is looked for only after NUM_SAMPS, and the search stops at the first one. No
            // line is added or removed, and a list lacking these lines keeps its counts as they
            // were.
            line = EndLine(rows);
            break;
        }
    }
}

std::string HeaderText(const std::string& text)
{
    std::string out = MbWholeText(text);
    // Each character is replaced on its own, so a CR LF pair becomes two blanks.
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string DuplicateChannelWarning(const std::vector<int>& numbers)
{
    std::string out = "Warning: channel number used twice in the header:";
    for (int n : numbers) out += " " + std::to_string(n);
    return out;
}

void BuildHeaderLines(std::vector<std::string>& lines, const SHeaderInput& in, std::vector<int>* duplicates)
{
    lines.clear();
    // An index out of range falls back to the first condition. With no conditions master is null,
    // and the header gets a rate of 1 and empty comments.
    const CRecCnd* master = (in.master >= 0 && in.master < static_cast<int>(in.conds.size()))
                                ? in.conds[static_cast<std::size_t>(in.master)]
                                : (in.conds.empty() ? nullptr : in.conds.front());
    const double rate = master ? master->GetRateHz() : 1.0;
    const int subSamp = master ? master->SUB_SAMP : 0;

    SSeries s;
    const bool several = in.conds.size() > 1;
    for (const CRecCnd* c : in.conds) {
        if (!c) continue;
        // The master or slave mark goes in front of channel names only when several conditions
        // share the header.
        const std::string prefix = several ? (c->SYNC == CRecCnd::SyncMaster ? "(M)" : "(S)") : "";
        for (const auto& ch : c->m_Channels)
            if (ch->ON) AddChannel(s, *ch, prefix);
        if (c->CALC)
            for (const CCalcChCnd& calc : c->m_CalcCh)
                if (calc.ON) AddCalcChannel(s, calc, prefix);
    }

    std::string dataset = HeaderText(in.hdrFileName);
    // "Test_00008.hdr" becomes "Test_00008_hdr". Crash recovery rebuilds this text to recognise a
    // header, so both must change together.
    std::replace(dataset.begin(), dataset.end(), '.', '_');
    lines.push_back("DATASET " + dataset);
    lines.push_back("VERSION 1");
    // DATE and TIME must stay at indexes 2 and 3, where UpdateHeaderCounts overwrites them without
    // looking at their keys.
    lines.push_back(DateLine(in.clock));
    lines.push_back(TimeLine(in.clock));
    lines.push_back(RateLine(rate, subSamp));
    lines.push_back("COMMENT1 " + HeaderText(master ? master->MEMO : std::string()));
    lines.push_back("COMMENT2 " + HeaderText(master ? master->MEMO2 : std::string()));
    lines.push_back("COMMENT3 " + (master ? HeaderText(master->TESTINFO1) + "," + HeaderText(master->TESTINFO2) + "," +
                                                HeaderText(master->TESTINFO3)
                                          : std::string(",,")));
    lines.push_back("SERIES " + Join(s.names));
    lines.push_back("SLOPE " + Join(s.slopes));
    lines.push_back("Y_OFFSET " + Join(s.offsets));
    lines.push_back("VERT_UNITS " + Join(s.units));
    lines.push_back(FormatC("NUM_SERIES %i", s.words));
    lines.push_back("HORZ_UNITS Sec");
    lines.push_back("STORAGE_MODE INTERLACED");
    lines.push_back("FILE_TYPE INTEGER");
    // The first row lies preCount - 1 intervals before the trigger: 101 rows at 0.01 s give
    // "X_OFFSET -1.000,100".
    if (in.preCount > 0)
        lines.push_back(FormatC("X_OFFSET -%5.3f,", static_cast<double>(in.preCount - 1) * RowInterval(rate, subSamp)) +
                        std::to_string(in.preCount - 1));
    else
        lines.push_back("X_OFFSET 0");
    lines.push_back(NumSampsLine(in.rows));
    lines.push_back("FILENAME " + HeaderText(in.datFileName));
    for (const CMPObject& m : in.marks) lines.push_back(EntryLine("MARK", m, in.preCount));
    for (const CMPObject& p : in.pauses) lines.push_back(EntryLine("PAUSE", p, in.preCount));
    // Crash recovery searches for DATA, DEVICE and END in this order, with DEVICE directly after
    // DATA.
    lines.push_back("DATA");
    lines.push_back("DEVICE QV580");
    lines.push_back(EndLine(in.rows));
    lines.insert(lines.end(), s.chLines.begin(), s.chLines.end());

    if (duplicates) {
        duplicates->clear();
        std::map<int, int> seen;
        // Reports a number at its second appearance only, so 3, 5, 3, 3 yields a single 3.
        for (int n : s.numbers)
            if (++seen[n] == 2) duplicates->push_back(n);
    }
}
