/*
 * Rewrites recordings whose rows mix 16-bit and 32-bit samples so that each value has one common
 * type. UnifyDataFormatWith runs the steps: StripFmtCodes takes the type codes out of the header,
 * ChooseUnifyTarget picks the type, ConvertData writes the converted rows to a temporary file, and
 * ThinHeaderLines cuts the per-word header lists down to one item per channel. The list of codes,
 * one per channel in row order, ties these steps together. The original files are not changed
 * here; putting the temporary in their place is left to the caller.
 */
#include "datafiles/DataConversion.h"
#include "model/Helpers.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "model/CTextFile.h"
#include "model/IUiServices.h"
#include "model/NumText.h"

namespace {

constexpr const char* kCantConvert = "Can't convert file types";
constexpr const char* kIoError = "I/O Error!";

void ShowError(const std::string& text) { (void)Ui().MessageBox(text, MsgIcon::Error, MsgButtons::Ok); }

// The items of the first SERIES line: how many, and how many are "(2)" items.
bool CountSeriesItems(const StringArray& lines, std::size_t& items, std::size_t& second) {
    for (const std::string& raw : lines) {
        std::string_view line = TrimLeft(raw);
        if (!StartsWith(line, "SERIES "))
            continue;
        std::string_view value = TrimLeft(line.substr(7));
        StringArray parts;
        if (!value.empty()) {
            SplitString(parts, ",", value, false);
            // A trailing comma does not start another item. "SERIES CH1,CH2,CH2(2)" gives items 3
            // and second 1: three words per row, one of them the second half of a 32-bit channel.
            if (value.back() == ',' && !parts.empty())
                parts.pop_back();
        }
        items = parts.size();
        second = 0;
        for (const std::string& p : parts)
            if (MbFind(p, "(2)") != std::string::npos)
                ++second;
        return true;
    }
    return false;
}

// Whether a channel line is the second-word line of channel `number`:
// "CH<number>(2)..." (or with "CH_").
bool IsSecondWordLine(std::string_view line, std::uint16_t number) {
    if (ChannelLineNumber(line) != number)
        return false;
    // Starts behind the two letters of "CH". For "CH_12(2),V" the index goes from 2 over the
    // underscore to 3 and over the digits to 5, where "(2)" must follow.
    std::size_t i = 2;
    if (i < line.size() && line[i] == '_')
        ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    return StartsWith(line.substr(i), "(2)");
}

inline std::uint16_t Word(const std::uint8_t* p) {
    // Low byte first, put together from single bytes, so neither the host's byte order nor the
    // alignment of p matters: the bytes 34 12 (hex) give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (static_cast<unsigned>(p[1]) << 8));
}

inline std::uint32_t DWord(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(Word(p)) | (static_cast<std::uint32_t>(Word(p + 2)) << 16);
}

inline void Put32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void Put64(std::uint8_t* out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out + 4, static_cast<std::uint32_t>(v >> 32));
}

inline float FloatOfBits(std::uint32_t bits) {
    float f;
    // Copying the bits avoids reading an integer object through a float pointer, which the
    // language does not allow.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline std::uint32_t BitsOfFloat(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline std::uint64_t BitsOfDouble(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Where a channel starts in an input row and how its sample is coded; the index in the slot vector
// is its column in the output row.
struct SSlot {
    std::size_t byteOffset; // in the input row
    std::uint16_t code;
};

std::vector<SSlot> MakeSlots(const std::vector<std::uint16_t>& codes) {
    std::vector<SSlot> slots;
    slots.reserve(codes.size());
    std::size_t word = 0;
    for (std::uint16_t c : codes) {
        // The offset is the sum of the words before it, times two. Codes 0, 2 and 1 take one, two
        // and one words, so their offsets are 0, 2 and 6.
        slots.push_back({word * 2, c});
        word += WordsOfCode(c);
    }
    return slots;
}

// One channel of every row of a block: the code is looked at once per block,
// not per value.
template <EFileType T, std::uint16_t Code>
void ConvertColumn(const std::uint8_t* in, std::size_t rows, std::size_t rowBytes, std::uint8_t* out,
                   std::size_t outStride) {
    // in and out already point at this channel's first value; each step moves them on by one whole
    // row, past the values of the other channels.
    for (std::size_t r = 0; r < rows; ++r, in += rowBytes, out += outStride) {
        if constexpr (T == EFileType::Double) {
            // A double holds each 16-bit and 32-bit integer and each float exactly, so nothing is
            // rounded here.
            double v;
            if constexpr (Code == 0)
                v = static_cast<std::int16_t>(Word(in));
            else if constexpr (Code == 1)
                v = Word(in);
            else if constexpr (Code == 2)
                v = static_cast<std::int32_t>(DWord(in));
            else if constexpr (Code == 3)
                v = DWord(in);
            else
                v = static_cast<double>(FloatOfBits(DWord(in)));
            Put64(out, BitsOfDouble(v));
        } else if constexpr (T == EFileType::Float) {
            // Float samples pass as raw bits. 16-bit values fit a float exactly, but 32-bit
            // integers above 2^24 may be rounded (16777217 becomes 16777216), which is why
            // ChooseUnifyTarget does not pick Float when there are such channels.
            std::uint32_t bits;
            if constexpr (Code == 0)
                bits = BitsOfFloat(static_cast<float>(static_cast<std::int16_t>(Word(in))));
            else if constexpr (Code == 1)
                bits = BitsOfFloat(static_cast<float>(Word(in)));
            else if constexpr (Code == 2)
                bits = BitsOfFloat(static_cast<float>(static_cast<std::int32_t>(DWord(in))));
            else if constexpr (Code == 3)
                bits = BitsOfFloat(static_cast<float>(DWord(in)));
            else
                bits = DWord(in);
            Put32(out, bits);
        } else {
            // A signed word is sign-extended and an unsigned one is zero-extended: 0xFFFF becomes
            // -1 with code 0 and 65535 with code 1. The 32-bit codes pass as raw bits;
            // ChooseUnifyTarget picks Long only without UInt32 and Float32 channels.
            std::uint32_t bits;
            if constexpr (Code == 0)
                bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(Word(in))));
            else if constexpr (Code == 1)
                bits = Word(in);
            else
                bits = DWord(in);
            Put32(out, bits);
        }
    }
}

template <EFileType T>
void ConvertRowsOf(const std::uint8_t* in, std::size_t rows, std::size_t rowBytes, const std::vector<SSlot>& slots,
                   std::uint8_t* out) {
    constexpr std::size_t size = T == EFileType::Double ? 8 : 4;
    const std::size_t outStride = slots.size() * size;
    // Goes channel by channel over the whole block, so the output rows are complete only after the
    // last pass.
    for (std::size_t j = 0; j < slots.size(); ++j) {
        const std::uint8_t* src = in + slots[j].byteOffset;
        std::uint8_t* dst = out + j * size;
        switch (slots[j].code) {
        case 0: ConvertColumn<T, 0>(src, rows, rowBytes, dst, outStride); break;
        case 1: ConvertColumn<T, 1>(src, rows, rowBytes, dst, outStride); break;
        case 2: ConvertColumn<T, 2>(src, rows, rowBytes, dst, outStride); break;
        case 3: ConvertColumn<T, 3>(src, rows, rowBytes, dst, outStride); break;
        default: ConvertColumn<T, 4>(src, rows, rowBytes, dst, outStride); break;
        }
    }
}

void ConvertRowsTo(EFileType target, const std::uint8_t* in, std::size_t rows, std::size_t words,
                   const std::vector<SSlot>& slots, std::uint8_t* out) {
    switch (target) {
    case EFileType::Double: ConvertRowsOf<EFileType::Double>(in, rows, words * 2, slots, out); break;
    case EFileType::Float: ConvertRowsOf<EFileType::Float>(in, rows, words * 2, slots, out); break;
    default: ConvertRowsOf<EFileType::Long>(in, rows, words * 2, slots, out); break;
    }
}


// Reads up to size bytes (less only at the end of the file). Returns 0 or errno.
int ReadBlock(int fd, const std::string& path, std::uint8_t* buf, std::size_t size, std::size_t& got) {
    got = 0;
    if (int err = InjectFault(EFileStep::Read, path))
        return err;
    // read may return less than asked before the end of the file. Looping until the buffer is full
    // lets ConvertData take a short block as the end of the data.
    while (got < size) {
        ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// Progress updates at most every 100 ms.
class CThrottledProgress {
public:
    explicit CThrottledProgress(IProgress& p) : m_Progress(p) {}
    void Set(int pos, bool force) {
        // The steady clock does not jump when the system time is set, so the interval cannot stall
        // the display.
        auto now = std::chrono::steady_clock::now();
        if (!force && pos == m_Last)
            return;
        if (!force && m_Shown && now - m_When < std::chrono::milliseconds(100))
            return;
        m_Progress.SetPos(pos);
        m_Last = pos;
        m_When = now;
        m_Shown = true;
    }

private:
    IProgress& m_Progress;
    int m_Last = -1;
    bool m_Shown = false;
    std::chrono::steady_clock::time_point m_When{};
};

// A caller's progress (a command's window) as a conversion runs: its events run at most
// every 50 ms, the percent follows its message (the window keeps its size, so its Cancel
// stays under the pointer), and a Cancel once seen is kept.
class CPacedProgress {
public:
    explicit CPacedProgress(IProgress& progress) : m_Progress(progress), m_Base(progress.ShownMessage()) {}
    ~CPacedProgress() {
        // m_Shown is still -1 if no percent was ever appended, and then there is no message to
        // restore.
        if (m_Shown >= 0)
            m_Progress.SetMessage(m_Base);
    }
    CPacedProgress(const CPacedProgress&) = delete;
    CPacedProgress& operator=(const CPacedProgress&) = delete;
    // True once Cancel was pressed; now: whatever the time since the last look.
    bool Cancelled(int percent, bool now) {
        // Once seen, a Cancel is answered from the flag without asking the window again.
        if (m_Cancelled)
            return true;
        const auto t = std::chrono::steady_clock::now();
        // The first call always gets through, since m_Looked is still false.
        if (!now && m_Looked && t - m_Last < std::chrono::milliseconds(50))
            return false;
        m_Looked = true;
        m_Last = t;
        if (percent != m_Shown) {
            m_Shown = percent;
            m_Progress.SetMessage(m_Base + " (" + std::to_string(percent) + " %)");
        }
        m_Cancelled = m_Progress.CheckCancel();
        return m_Cancelled;
    }

private:
    IProgress& m_Progress;
    const std::string m_Base;
    std::chrono::steady_clock::time_point m_Last{};
    bool m_Looked = false;
    bool m_Cancelled = false;
    int m_Shown = -1;
};

// The converted data is handed to the disk every so many bytes, so that the flush before
// the commit does not wait for all of it.
constexpr std::uint64_t kWriteBackBytes = 32u << 20;

} // namespace

// Reads blocks of whole rows, converts them and appends them to out, which is created here and
// removed again on a read or write error or a Cancel. With pacing, the caller's window shows the
// percent and can cancel; without it, an own window without a Cancel button is used. On Done, out
// has not been flushed yet; that is up to the caller.
EConvert ConvertData(const Attribute& a, const std::vector<std::uint16_t>& codes, EFileType target, CTempFile& out,
                     IProgress* pacing) {
    const std::size_t words = a.GetChCount();
    const std::size_t n = codes.size();
    const std::size_t size = ElementSize(target);
    std::size_t need = 0;
    for (std::uint16_t c : codes)
        need += WordsOfCode(c);
    // The codes must fill a row exactly, or the slots would point outside it; a zero word count
    // would also divide by zero below. No message is shown for this case.
    if (words == 0 || n == 0 || need != words)
        return EConvert::Failed;
    // Rounded down to whole rows so that no row is split between blocks: a limit of 1000 words
    // with 3 words per row would give 999 words, or 333 rows. A row longer than the limit gets a
    // block of its own.
    const std::size_t blockWords = words > kConvertBlockWords ? words : kConvertBlockWords / words * words;
    const std::size_t blockRows = blockWords / words;
    std::unique_ptr<std::uint8_t[]> inBuf, outBuf;
    try {
        inBuf.reset(new std::uint8_t[blockWords * 2]);
        outBuf.reset(new std::uint8_t[blockRows * n * size]);
    } catch (const std::bad_alloc&) {
        ShowError(CTextFile::kNoMemory);
        return EConvert::Failed;
    }

    const std::string& path = a.GetDataFilePath();
    if (int err = InjectFault(EFileStep::Open, path)) {
        ShowError(CTextFile::GetFileErrorText(path, err, false, CTextFile::kFailedToOpen));
        return EConvert::Failed;
    }
    CUniqueFd fd;
    struct stat st {};
    if (int err = OpenRegularPath(path, O_RDONLY, fd, st)) {
        ShowError(CTextFile::GetFileErrorText(path, err == EINVAL || err == EAGAIN ? EIO : err, false,
                                              CTextFile::kFailedToOpen));
        return EConvert::Failed;
    }
    // Created in the data file's folder and with its mode, so that it can later be renamed over
    // the original.
    if (int err = out.Create(FolderOf(path), "FMT", st.st_mode)) {
        ShowError(CTextFile::GetFileErrorText(path, err, true, CTextFile::kFailedToSave));
        return EConvert::Failed;
    }

    std::unique_ptr<IProgress> own;
    std::optional<CThrottledProgress> bar;
    std::optional<CPacedProgress> paced;
    // Exactly one of bar and paced is set here; goOn relies on it and uses paced whenever bar is
    // empty.
    if (pacing) {
        paced.emplace(*pacing);
    } else {
        own = Ui().MakeProgress({}, nullptr);
        own->ShowCancel(false);
        own->SetMessage("Processing FMT ... ");
        bar.emplace(*own);
    }
    const std::vector<SSlot> slots = MakeSlots(codes);
    const std::size_t blockBytes = blockWords * 2;
    // The header's sample count serves the percent only; the loop itself runs to the end of the
    // file. With 1000 samples, 250 rows show 25; a count of 0 keeps the percent at 0, and surplus
    // rows stop at 100.
    const double total = a.m_SampleCount > 0 ? static_cast<double>(a.m_SampleCount) : 0.0;
    std::uint64_t count = 0;
    std::uint64_t handedToDisk = 0;
    auto percent = [&] {
        if (total <= 0.0)
            return 0;
        double p = static_cast<double>(count) * 100.0 / total;
        return p >= 100.0 ? 100 : static_cast<int>(p);
    };
    // Whether the conversion goes on: the progress shown, a Cancel taken.
    auto goOn = [&](bool now) {
        if (bar) {
            bar->Set(percent(), now);
            return true;
        }
        if (!paced->Cancelled(percent(), now))
            return true;
        out.Remove();
        return false;
    };
    for (;;) {
        std::size_t got = 0;
        int err = ReadBlock(fd.Get(), path, inBuf.get(), blockBytes, got);
        // The division drops an incomplete last row: 20 bytes with 3 words (6 bytes) per row give
        // 3 rows, and the last 2 bytes are not converted.
        std::size_t rows = got / (words * 2);
        if (err == 0 && rows > 0) {
            ConvertRowsTo(target, inBuf.get(), rows, words, slots, outBuf.get());
            err = out.Write(outBuf.get(), rows * n * size);
        }
        if (err != 0) {
            out.Remove();
            // The own window is closed, or the caller's message restored, before the error box
            // opens. bar still refers to the destroyed progress, so it must not be used between
            // here and the return.
            own.reset();
            paced.reset();
            ShowError(kIoError);
            return EConvert::Failed;
        }
        count += rows;
        if (out.BytesWritten() - handedToDisk >= kWriteBackBytes) {
            handedToDisk = out.BytesWritten();
            out.StartWriteBack();
        }
        if (!goOn(false))
            return EConvert::Cancelled;
        // A file that ends exactly with a block takes one more round, which reads 0 bytes, writes
        // nothing and stops here.
        if (got < blockBytes)
            break;
    }
    // The forced look shows the final percent and still catches a Cancel pressed since the last
    // paced look.
    return goOn(true) ? EConvert::Done : EConvert::Cancelled;
}


// Takes the first field that starts with "FMT=" after leading blanks: "CH2,V,FMT=3" gives code 3
// and index 2. Without such a field code keeps its value, so callers set it to 0 beforehand and a
// channel without FMT counts as INT16.
bool FindFmtField(std::string_view line, long long& code, std::size_t* fieldIndex) {
    StringArray fields;
    SplitByChar(fields, ',', line);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string_view f = TrimLeft(fields[i]);
        if (StartsWith(f, "FMT=")) {
            code = AtoI64(TrimLeft(f.substr(4)));
            if (fieldIndex)
                *fieldIndex = i;
            return true;
        }
    }
    return false;
}

bool NeedsUnifying(const StringArray& lines) {
    for (const std::string& raw : lines) {
        std::string_view line = TrimLeft(raw);
        long long code = 0;
        // A written "FMT=0" is treated like a missing field, since both mean INT16.
        if (ChannelLineNumber(line) != 0 && FindFmtField(line, code) && code != 0)
            return true;
    }
    return false;
}

// Picks a type that holds the values of each channel exactly. The order of the tests matters, as
// each one relies on the types before it being absent.
std::optional<EFileType> ChooseUnifyTarget(const std::vector<std::uint16_t>& codes) {
    auto has = [&](ESampleCode c) {
        for (std::uint16_t x : codes)
            if (x == static_cast<std::uint16_t>(c))
                return true;
        return false;
    };
    // Unsigned values reach 4294967295, beyond a signed 32-bit integer and beyond the 24
    // significant bits of a float.
    if (has(ESampleCode::UInt32))
        return EFileType::Double;
    // A 32-bit integer does not fit a float exactly, and a float does not fit an integer, so a mix
    // of the two needs double.
    if (has(ESampleCode::Int32))
        return has(ESampleCode::Float32) ? EFileType::Double : EFileType::Long;
    // Only 16-bit integers can be left beside the floats, and a float holds those exactly.
    if (has(ESampleCode::Float32))
        return EFileType::Float;
    if (has(ESampleCode::UInt16))
        return EFileType::Long;
    // Just INT16 channels, or none: there is nothing to unify, and UnifyDataFormatWith reports
    // that as a failure.
    return std::nullopt;
}

// Removes the FMT fields and the second-word lines from the header and collects one code per
// channel. The work is done on out and found, so lines and codes are unchanged when false is
// returned.
bool StripFmtCodes(StringArray& lines, std::vector<std::uint16_t>& codes) {
    std::size_t items = 0, second = 0;
    if (!CountSeriesItems(lines, items, second))
        return false;
    StringArray out;
    out.reserve(lines.size());
    std::vector<std::uint16_t> found;
    // Is 1 when the next channel line must start a channel and 2 when it must be the second-word
    // line of the one before.
    int toDrop = 1;
    std::uint16_t previous = 0;
    for (const std::string& raw : lines) {
        std::string_view line = TrimLeft(raw);
        std::uint16_t number = ChannelLineNumber(line);
        if (number == 0) {
            out.push_back(raw);
            continue;
        }
        // After a 32-bit channel toDrop goes from 2 to 1, so this line is checked and dropped; the
        // next channel line brings it to 0 and is read as a new channel.
        if (--toDrop > 0) {
            // The second-word line of the channel before.
            if (!IsSecondWordLine(line, previous))
                return false;
            continue;
        }
        long long code = 0;
        std::size_t field = 0;
        if (FindFmtField(line, code, &field)) {
            StringArray fields;
            SplitByChar(fields, ',', line);
            // Takes out the field together with one comma: "CH2,V,FMT=2,x" becomes "CH2,V,x".
            fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(field));
            out.push_back(JoinStringArray(fields, ","));
        } else {
            out.push_back(raw);
        }
        // Tested before the cast to 16 bits, where 65536 would turn into a valid looking 0.
        if (code < 0 || code > 4)
            return false;
        found.push_back(static_cast<std::uint16_t>(code));
        toDrop = code > 1 ? 2 : 1;
        previous = number;
    }
    std::size_t words = 0;
    for (std::uint16_t c : found)
        words += WordsOfCode(c);
    // The channel lines must agree with the SERIES line. Codes 0 and 2 need 3 words, so SERIES
    // must have 3 items, one of them with "(2)", leaving 2 channels. A toDrop of 2 means that the
    // header ended before an expected second-word line.
    if (toDrop > 1 || words != items || found.size() != items - second)
        return false;
    lines.swap(out);
    codes.swap(found);
    return true;
}

// Fits the header to the converted rows, where each channel is a single value. Needs the codes
// from StripFmtCodes, as they tell how many list items belong to each channel.
void ThinHeaderLines(StringArray& lines, const std::vector<std::uint16_t>& codes, EFileType target) {
    static const std::string_view keys[] = {"SERIES ", "VERT_UNITS ", "SLOPE ", "Y_OFFSET "};
    const std::size_t n = codes.size();
    for (std::string& raw : lines) {
        std::string_view line = TrimLeft(raw);
        bool done = false;
        for (std::string_view key : keys) {
            if (!StartsWith(line, key))
                continue;
            StringArray items, kept;
            SplitByChar(items, ',', line.substr(key.size()));
            // k walks over the words and j over the channels, so the item of a channel's first
            // word is kept. With codes 0, 2, 1 the items a, b, b(2), c are taken at k = 0, 1 and
            // 3, giving a, b, c. A list that is too short just ends early.
            for (std::size_t j = 0, k = 0; j < n && k < items.size(); k += WordsOfCode(codes[j]), ++j)
                kept.push_back(items[k]);
            raw = std::string(key) + JoinStringArray(kept, ",");
            done = true;
            break;
        }
        if (done)
            continue;
        if (StartsWith(line, "NUM_SERIES "))
            raw = FormatC("NUM_SERIES %d", static_cast<int>(n));
        else if (StartsWith(line, "FILE_TYPE "))
            raw = std::string("FILE_TYPE ") + FileTypeText(target);
    }
}

void ConvertRows(const std::uint8_t* in, std::size_t rows, std::size_t words, const std::vector<std::uint16_t>& codes,
                 EFileType target, std::uint8_t* out) {
    // Nothing is checked here: the codes must add up to words, in must hold rows * words * 2
    // bytes, and out must have room for one target value per code and row.
    ConvertRowsTo(target, in, rows, words, MakeSlots(codes), out);
}

bool ConvertDataToDouble(const Attribute& a, const std::vector<std::uint16_t>& codes, CTempFile& out) {
    // Without a pacing progress there is no Cancel, so anything but Done is a failure; the same
    // goes for the two functions below.
    return ConvertData(a, codes, EFileType::Double, out) == EConvert::Done;
}

bool ConvertDataToFloat(const Attribute& a, const std::vector<std::uint16_t>& codes, CTempFile& out) {
    return ConvertData(a, codes, EFileType::Float, out) == EConvert::Done;
}

bool ConvertDataToLong(const Attribute& a, const std::vector<std::uint16_t>& codes, CTempFile& out) {
    return ConvertData(a, codes, EFileType::Long, out) == EConvert::Done;
}

EConvert UnifyDataFormatWith(Attribute& a, StringArray& lines, CTempFile& converted, IProgress* progress) {
    StringArray work = lines;
    std::vector<std::uint16_t> codes;
    if (!StripFmtCodes(work, codes)) {
        ShowError(kCantConvert);
        return EConvert::Failed;
    }
    std::optional<EFileType> target = ChooseUnifyTarget(codes);
    if (!target) {
        ShowError(kCantConvert);
        return EConvert::Failed;
    }
    // a must still describe the original layout here, because ConvertData takes the row width and
    // the sample count from it. This is why the new header is parsed only afterwards.
    const EConvert step = ConvertData(a, codes, *target, converted, progress);
    if (step != EConvert::Done) {
        converted.Remove();
        // The general message follows any specific one from ConvertData. A Cancel stays silent
        // here and is left to the caller to report.
        if (step == EConvert::Failed)
            ShowError(kCantConvert);
        return step;
    }
    ThinHeaderLines(work, codes, *target);
    (void)a.ParseLines(work); // tested against the converted file below
    // Last check that the new header and the size of the converted data agree. If it fails, a
    // already holds the new header's values while lines is still the old text, so a should not be
    // used further.
    if (!a.IsValidForDataSize(converted.BytesWritten())) {
        converted.Remove();
        ShowError(kCantConvert);
        return EConvert::Failed;
    }
    // The caller's lines change only on success, together with a and the finished temporary.
    lines.swap(work);
    return EConvert::Done;
}

bool UnifyDataFormat(Attribute& a, StringArray& lines, CTempFile& converted) {
    return UnifyDataFormatWith(a, lines, converted, nullptr) == EConvert::Done;
}
