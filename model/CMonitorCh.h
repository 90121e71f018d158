// An advanced start or stop trigger, or a monitor condition, on one channel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CMonitorCh {
public:
    static constexpr int KindCount = 8;
    // Texts of the condition kinds (kinds 2 and 3 end with a blank).
    static const char* const kCondTexts[KindCount];

    CMonitorCh() = default;
    CMonitorCh(std::uint16_t chNo, const std::string& name, int dataIndex, int kind, double x,
               double y, int andFlag, std::uint8_t flag)
        : m_ChNo(chNo), m_Name(name), m_Kind(kind), m_X(x), m_Y(y), m_And(andFlag), m_Flag(flag),
          m_DataIndex(dataIndex) {}
    // Copies settings and data index; the evaluation state starts fresh.
    CMonitorCh(const CMonitorCh& o);
    CMonitorCh& operator=(const CMonitorCh& o);

    // run: consecutive holds needed after the first (0: none). Kinds 6 and 7
    // latch and ignore run.
    bool Evaluate(const double* values, int count, int run);
    // Clears latch and run counter.
    void ResetState() { m_Latch = 0; m_RunCount = -1; }

    std::string GetXText() const; // "%5.3f"
    std::string GetYText() const;
    std::string GetCondText() const; // "" for a kind outside 0-7
    // Exact match against kCondTexts: sets the kind and returns 1, else 0.
    int SetCondText(std::string_view text);

    std::uint16_t m_ChNo = 0;
    std::string m_Name;
    int m_Kind = 0;
    double m_X = 0.0;
    double m_Y = 0.0;
    int m_And = 0;
    std::uint8_t m_Flag = 0;
    int m_Latch = 0;
    int m_RunCount = -1;
    int m_DataIndex = -1;
};
