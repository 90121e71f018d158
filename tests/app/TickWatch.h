// A timer of the window's event loop: counts its ticks, the longest time between two, and
// the ticks a progress window was up at (with the message it showed last); runs onTick at
// each. A wait that holds the window's thread shows as a long gap.
#pragma once

#include "app/CNestedProgress.h"
#include "model/ui/CProgressDlg.h"

#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

class CTickWatch : public wxTimer {
public:
    explicit CTickWatch(int periodMs) : m_Period(periodMs) { m_Last = std::chrono::steady_clock::now(); }
    void Begin()
    {
        m_Last = std::chrono::steady_clock::now();
        Start(m_Period);
    }
    void Notify() override
    {
        const auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - m_Last));
        m_Last = now;
        ++ticks;
        if (ActiveProgressWindow()) {
            ++progressTicks;
            progressText = ActiveProgressWindow()->GetMessageText().ToStdString();
        }
        if (onTick) onTick();
    }
    // The time since the last tick counts too.
    std::chrono::milliseconds LongestGap() const
    {
        return std::max(longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - m_Last));
    }
    int ticks = 0;
    int progressTicks = 0;
    std::string progressText;
    std::chrono::milliseconds longestGap{0};
    std::function<void()> onTick;

private:
    int m_Period;
    std::chrono::steady_clock::time_point m_Last;
};
