// Headers as the program's recording writes them, for a recording of three INT16
// channels at 100 Hz (rows of 6 bytes).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/HddHeader.h"
#include "model/CChCnd.h"
#include "model/CMPObject.h"
#include "model/CRecCnd.h"

namespace qvtest {

inline constexpr std::uint64_t kWriterRowBytes = 6;

// The condition the recordings were made with.
inline std::unique_ptr<CRecCnd> WriterCondition()
{
    auto cnd = std::make_unique<CRecCnd>();
    cnd->RATE = "100Hz";
    for (int i = 0; i < 3; ++i) {
        auto ch = std::make_unique<CChCnd>();
        ch->AMP_CODE = 1;
        ch->m_Slot = 1;
        ch->m_Ch = static_cast<std::int16_t>(i);
        ch->m_ChNo = static_cast<std::int16_t>(i + 1);
        ch->ON = 1;
        ch->RANGE = "10V";
        cnd->m_Channels.push_back(std::move(ch));
    }
    return cnd;
}

// The header of "<hdrName>" naming "<datName>" and rows, built at clock, with marks.
inline std::string WriterHeaderText(const std::string& hdrName, const std::string& datName, std::uint64_t rows = 0,
                                    std::time_t clock = 1700000000, std::vector<CMPObject> marks = {})
{
    static const std::unique_ptr<CRecCnd> cnd = WriterCondition();
    SHeaderInput in;
    in.conds = {cnd.get()};
    in.hdrFileName = hdrName;
    in.datFileName = datName;
    in.rows = rows;
    in.clock = clock;
    in.marks = std::move(marks);
    std::vector<std::string> lines;
    BuildHeaderLines(lines, in);
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

} // namespace qvtest
