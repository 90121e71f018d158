/*
 * Checks a recording on disk frame by frame against the words the simulated frame source gives for
 * the same frame number k. VerifyRecording walks the numbered parts, reads each header, then reads
 * the data in blocks and takes k from the first words of each recorder's frame. The last k, the
 * row number and the hash ids found carry over from part to part, so a break between two parts
 * counts like one inside a part. VerifyRecorderOf describes one recorder from its conditions and
 * can recompute its calculated words. It works on a copy of those conditions, so ResolveCalcInputs
 * has to run on them first if it is needed.
 */
#include "tests/support/RecordingVerifier.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "model/CRecCnd.h"
#include "sim/SimFrames.h"

namespace {

// The defaults of series and samples are values that fail the final check in ReadHeader, so a
// header lacking either line is not ok. markLines keeps MARK and PAUSE lines as raw text in file
// order, for comparing parts; marks and pauses hold their numbers.
struct SPartHeader {
    bool ok = false;
    int series = -1;
    std::int64_t samples = -1;
    std::string xOffset;
    std::int64_t preRows = 0;
    std::string fileName;
    std::vector<std::string> markLines;
    std::vector<std::uint64_t> marks, pauses;
};

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Lines with other keywords are skipped, and a repeated single-value keyword overwrites the
// earlier value. The file is opened as binary, so the CR of a CR LF line end is removed by hand.
SPartHeader ReadHeader(const std::string& path)
{
    SPartHeader h;
    std::ifstream f(path, std::ios::binary);
    if (!f) return h;
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (StartsWith(line, "NUM_SERIES ")) h.series = std::stoi(line.substr(11));
        else if (StartsWith(line, "NUM_SAMPS ")) h.samples = std::stoll(line.substr(10));
        else if (StartsWith(line, "X_OFFSET ")) {
            h.xOffset = Trimmed(line.substr(9));
            // The number after the comma is the zero-based index of the last pre-trigger row,
            // hence the + 1: "0.5,99" gives 100 rows. Without a comma there are none.
            const std::size_t comma = h.xOffset.find(',');
            h.preRows = comma == std::string::npos ? 0 : std::stoll(h.xOffset.substr(comma + 1)) + 1;
        } else if (StartsWith(line, "FILENAME ")) h.fileName = Trimmed(line.substr(9));
        else if (StartsWith(line, "MARK ")) {
            h.markLines.push_back(line);
            h.marks.push_back(std::stoull(line.substr(5)));
        } else if (StartsWith(line, "PAUSE ")) {
            h.markLines.push_back(line);
            h.pauses.push_back(std::stoull(line.substr(6)));
        }
    }
    h.ok = h.series > 0 && h.samples >= 0 && !h.fileName.empty();
    return h;
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Keeps the first 20 notes only, so a thoroughly broken file does not flood the output; the
// counters go on counting.
void Note(SVerifyResult& r, const std::string& text)
{
    if (r.notes.size() < 20) r.notes.push_back(text);
}

} // namespace

// One line of the counters for test messages. Whether the files were readable, the undescribed
// rows, the honoured pauses and the notes are not in it.
std::string SVerifyResult::Line() const
{
    std::ostringstream s;
    s << "rows " << rows << ", parts " << parts << ", pre-trigger rows " << preRows << ", first k " << firstK
      << ", last k " << lastK << ", gaps " << gaps << ", mismatches " << mismatches << ", skipped " << skipped
      << ", repeated " << repeated;
    return s.str();
}

// A row holds the recorders in the order of in.recorders, each with its frame words followed by
// its calculated words. An unreadable header, a wrong series count or a missing data file ends the
// check, with readable false and the counts so far kept.
SVerifyResult VerifyRecording(const SVerifyInput& in)
{
    SVerifyResult r;
    const std::string hdr0 = in.headerPath;
    const std::string base = hdr0.size() > 4 ? hdr0.substr(0, hdr0.size() - 4) : hdr0;
    int words = 0;
    for (const SVerifyRecorder& rec : in.recorders) words += rec.frameWords + rec.calcWords;
    std::vector<int> hashIds;
    for (const SVerifyRecorder& rec : in.recorders) hashIds.push_back(rec.hashId);
    // At least 1, because the gap count divides by it.
    const std::uint64_t step = static_cast<std::uint64_t>(std::max(in.step, 1));

    SPartHeader first;
    bool haveK = false;
    std::uint64_t prevK = 0;
    // Pause positions are compared with this number, so it must not restart with a new part.
    std::uint64_t rowIndex = 0;   // over all parts, the pre-trigger rows included
    std::vector<std::int16_t> calc;
    r.readable = true;
    for (int part = 0;; ++part) {
        // From "run.hdr" the next parts are "run_1.hdr", "run_2.hdr" and so on; the first number
        // without a header ends the recording.
        const std::string hdr = part == 0 ? hdr0 : base + "_" + std::to_string(part) + ".hdr";
        if (part > 0 && !Exists(hdr)) break;
        const SPartHeader h = ReadHeader(hdr);
        if (!h.ok) {
            r.readable = false;
            ++r.mismatches;
            Note(r, hdr + ": header not readable");
            break;
        }
        ++r.parts;
        if (part == 0) {
            first = h;
            r.preRows = h.preRows;
            r.marks = h.marks;
            r.pauses = h.pauses;
        } else if (h.xOffset != first.xOffset || h.markLines != first.markLines) {
            ++r.mismatches;
            Note(r, hdr + ": X_OFFSET or marks differ from the first part's");
        }
        // A readable header has a positive series count, so passing this test also means words is
        // above zero and rowBytes can be divided by.
        if (h.series != words) {
            ++r.mismatches;
            Note(r, hdr + ": NUM_SERIES " + std::to_string(h.series) + ", expected " + std::to_string(words));
            r.readable = false;
            break;
        }
        // Opened at the end so that tellg gives the file size. The name in the header is taken
        // relative to the header's own folder.
        std::ifstream dat(Folder(hdr) + h.fileName, std::ios::binary | std::ios::ate);
        if (!dat) {
            r.readable = false;
            ++r.mismatches;
            Note(r, h.fileName + ": missing");
            break;
        }
        std::uint64_t bytes = static_cast<std::uint64_t>(dat.tellg());
        const std::uint64_t rowBytes = 2ull * static_cast<std::uint64_t>(words);
        const std::uint64_t named = static_cast<std::uint64_t>(h.samples) * rowBytes;
        // Rows beyond NUM_SAMPS are then counted apart and left unchecked instead of being a
        // mismatch. A file that is too short still is one.
        if (in.describedRowsOnly && bytes > named) {
            r.undescribed += (bytes - named) / rowBytes;
            bytes = named;
        }
        if (bytes != named) {
            ++r.mismatches;
            Note(r, h.fileName + ": " + std::to_string(bytes) + " bytes for NUM_SAMPS " + std::to_string(h.samples));
        }
        dat.seekg(0);
        std::vector<std::uint16_t> buf;
        // Blocks of up to 1 MiB, but at least one row: with 10 words a row has 20 bytes and a
        // block 52428 rows.
        const std::uint64_t rowsPerRead = std::max<std::uint64_t>(1, (1u << 20) / rowBytes);
        // Bytes of an incomplete last row are dropped by the division.
        std::uint64_t left = bytes / rowBytes;
        while (left > 0) {
            const std::uint64_t n = std::min(left, rowsPerRead);
            buf.resize(static_cast<std::size_t>(n * static_cast<std::uint64_t>(words)));
            dat.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(n * rowBytes));
            if (!dat) {
                r.readable = false;
                ++r.mismatches;
                break;
            }
            for (std::uint64_t i = 0; i < n; ++i, ++rowIndex) {
                const std::uint16_t* row = buf.data() + i * static_cast<std::uint64_t>(words);
                bool bad = false;
                std::string why;   // the first recorder whose words are wrong, and how
                bool haveRowK = false;
                std::uint64_t rowK = 0;
                int off = 0;
                for (std::size_t u = 0; u < in.recorders.size(); ++u) {
                    const SVerifyRecorder& rec = in.recorders[u];
                    const std::uint16_t* w = row + off;
                    std::uint64_t k;
                    if (rec.frameWords >= 2) {
                        k = static_cast<std::uint64_t>(w[0]) | static_cast<std::uint64_t>(w[1]) << 16;
                    } else {
                        // Only the low half: the high half follows from the previous row.
                        const std::uint64_t want = haveK ? prevK + step : w[0];
                        // Takes the lowest k at or above the expected one that has this low half.
                        // With 0x1FFFF expected and 0x0001 read, 0x10001 is too low, so k becomes
                        // 0x20001. On the very first row k is the word itself.
                        k = (want & ~0xFFFFull) | w[0];
                        if (k < want && haveK) k += 0x10000;
                    }
                    // A negative id means unknown: the first of 0 to 255 that explains all hash
                    // words of this frame is taken and kept for the later rows. If none fits, the
                    // id stays negative and the next row tries again.
                    if (hashIds[u] < 0 && rec.frameWords > 2) {
                        for (int id = 0; id < 256 && hashIds[u] < 0; ++id) {
                            bool all = true;
                            for (int j = 2; j < rec.frameWords && all; ++j)
                                all = w[j] == qvsim::SimFrameSource::HashWord(id, j, k);
                            if (all) hashIds[u] = id;
                        }
                    }
                    const std::string who = "recorder " + std::to_string(u + 1);
                    // Keeps the first reason only; however many recorders are wrong, the row
                    // counts as one mismatch.
                    auto wrong = [&](const std::string& how) {
                        if (!bad) why = who + " " + how;
                        bad = true;
                    };
                    for (int j = 2; j < rec.frameWords; ++j)
                        if (w[j] != qvsim::SimFrameSource::HashWord(hashIds[u], j, k)) {
                            wrong("has word " + std::to_string(j) + " not of its frame k " + std::to_string(k));
                            break;
                        }
                    if (rec.calc && rec.calcWords > 0) {
                        // The recalculation sees only the recorded frame words, and its result
                        // must equal the words stored right behind them. A result that is too
                        // short counts as wrong.
                        rec.calc(w, calc);
                        for (int j = 0; j < rec.calcWords; ++j)
                            if (j >= static_cast<int>(calc.size()) ||
                                static_cast<std::uint16_t>(calc[static_cast<std::size_t>(j)]) != w[rec.frameWords + j]) {
                                wrong("has calculated word " + std::to_string(j) + " wrong");
                                break;
                            }
                    }
                    // All recorders of a row must be at the same k; the first one sets it.
                    if (haveRowK && k != rowK) wrong("is at k " + std::to_string(k));
                    if (!haveRowK) {
                        rowK = k;
                        haveRowK = true;
                    }
                    off += rec.frameWords + rec.calcWords;
                }
                if (bad) {
                    ++r.mismatches;
                    Note(r, "row " + std::to_string(rowIndex) + " (k " + std::to_string(rowK) + ") is not that frame: " + why);
                }
                if (!haveK) {
                    r.firstK = rowK;
                } else if (rowK != prevK + step) {
                    // A pause listed at this row number allows a jump forward of any size, but not
                    // a step back.
                    bool paused = false;
                    for (std::uint64_t p : first.pauses) paused = paused || p == rowIndex;
                    if (paused && rowK > prevK) {
                        ++r.pausesHonoured;
                    } else if (rowK > prevK + step) {
                        ++r.gaps;
                        // Counts the frames missing between the two rows: from k 10 to 16 with
                        // step 2, 6 / 2 - 1 = 2, namely 12 and 14.
                        r.skipped += (rowK - prevK) / step - 1;
                        Note(r, "gap before row " + std::to_string(rowIndex) + ": k " + std::to_string(prevK) + " -> " +
                                    std::to_string(rowK));
                    } else {
                        r.repeated += (prevK - rowK) / step + 1;
                        Note(r, "frames again at row " + std::to_string(rowIndex) + ": k " + std::to_string(prevK) +
                                    " -> " + std::to_string(rowK));
                    }
                }
                // Moves on even after a bad row or a jump, so one break is not counted again at
                // each following row.
                prevK = rowK;
                haveK = true;
                r.lastK = rowK;
            }
            left -= n;
        }
        r.rows += bytes / rowBytes;
    }
    return r;
}

// Without calculated words calc stays empty and VerifyRecording skips that comparison. Otherwise
// the function shares ownership of the channel list and the copied conditions, so it stays usable
// after cnd is gone.
SVerifyRecorder VerifyRecorderOf(const CRecCnd& cnd, int hashId)
{
    SVerifyRecorder rec;
    rec.frameWords = cnd.GetFrameWords(false);
    rec.calcWords = cnd.GetFrameWords(true) - rec.frameWords;
    rec.hashId = hashId;
    if (rec.calcWords <= 0) return rec;
    // The values of the ON channels as the worker gets them, then its calculation.
    struct SChannel {
        int offset;
        int type;
        CRawConverter conv;
    };
    auto channels = std::make_shared<std::vector<SChannel>>();
    int offset = 0;
    for (const auto& ch : cnd.m_Channels) {
        if (!ch->ON) continue;
        // A one-word channel is either unsigned (1) or signed (0), whatever else its DataType
        // says; this keeps the conversion below from reading a second word that belongs to the
        // next channel.
        channels->push_back({offset, ch->m_Words >= 2 ? ch->DataType : (ch->DataType == 1 ? 1 : 0),
                             ch->PrepareRawToPhysical()});
        offset += std::max<int>(ch->m_Words, 1);
    }
    auto copy = std::make_shared<CRecCnd>();
    copy->Copy(cnd);
    const int onCount = cnd.CountOnChannels(false);
    const int valueCount = cnd.CountOnChannels(true);
    const int calcWords = rec.calcWords;
    rec.calc = [channels, copy, onCount, valueCount, calcWords](const std::uint16_t* w, std::vector<std::int16_t>& out) {
        // One slot for each ON channel in order, then the slots of the calculated ones, which
        // start at 0.
        std::vector<double> values(static_cast<std::size_t>(valueCount), 0.0);
        for (std::size_t j = 0; j < channels->size(); ++j) {
            const SChannel& c = (*channels)[j];
            const std::uint16_t* p = w + c.offset;
            // The low word comes first: 0x0000, 0x3F80 join to 0x3F800000, which as type 4 is the
            // float 1.0.
            const std::uint32_t both = static_cast<std::uint32_t>(p[0]) | (c.type >= 2 ? static_cast<std::uint32_t>(p[1]) << 16 : 0u);
            double raw;
            switch (c.type) {
            case 1: raw = p[0]; break;
            case 2: raw = static_cast<std::int32_t>(both); break;
            case 3: raw = both; break;
            case 4: {
                float f;
                std::memcpy(&f, &both, sizeof f);
                raw = f;
                break;
            }
            default: raw = static_cast<std::int16_t>(p[0]); break;
            }
            values[j] = c.conv(raw);
        }
        out.assign(static_cast<std::size_t>(calcWords), 0);
        copy->CalcChannels(values.data(), onCount, valueCount, out.data());
    };
    return rec;
}

// Turns the channel positions in PARAM into the data indexes of the calculated channels that are
// ON; the others are left as they are.
void ResolveCalcInputs(CRecCnd& cnd)
{
    auto input = [&cnd](std::uint32_t position) -> std::int16_t {
        // Positions count from 1 over all channels, ON or not. Position 0, one past the end, or a
        // channel that is off gives -1.
        if (position >= 1 && position <= cnd.m_Channels.size()) {
            const CChCnd& ch = *cnd.m_Channels[position - 1];
            if (ch.ON) return static_cast<std::int16_t>(cnd.FindOnChannel(ch.m_Slot, ch.m_Ch).first);
        }
        return static_cast<std::int16_t>(-1);
    };
    for (CCalcChCnd& calc : cnd.m_CalcCh) {
        if (!calc.ON) continue;
        calc.m_DataIndex1 = input(calc.PARAM[0]);
        calc.m_DataIndex2 = input(calc.PARAM[1]);
    }
}
