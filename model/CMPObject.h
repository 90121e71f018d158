// One mark or pause of a recording: where it is (frames since the recording
// started, without the pre-trigger frames), when, the file that belongs to it
// (a voice memo; empty when none) and a free memo text.
//
// The document keeps its marks and pauses as lists of these, the header writer
// turns them into MARK and PAUSE lines and the header reader fills them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class CMPObject {
public:
    CMPObject() = default;
    CMPObject(std::uint64_t position, std::string timeText, std::string file = {}, std::string memo = {},
              double time = 0.0)
        : m_Position(position), m_Time(time), m_TimeText(std::move(timeText)), m_File(std::move(file)),
          m_Memo(std::move(memo)) {}

    std::string GetFileText() const { return m_File; }
    std::string GetMemoText() const { return m_Memo; }

    std::uint64_t m_Position = 0;   // sample index of the entry
    double m_Time = 0.0;            // seconds from the start of the recording
    std::string m_TimeText;         // the entry's time as written in the header
    std::string m_File;             // path of the entry's file (voice memo), empty when none
    std::string m_Memo;             // free text
};
