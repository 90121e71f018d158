// Update hints a document sends to its views. A view's OnUpdate receives a CHint as
// the hint object; its code says what changed and its object carries the data.
#pragma once

#include <wx/object.h>

#include "monitor/logic/CUpdateDataInfo.h"

enum UpdateHint : int {
    HINT_NONE = 0,
    HINT_COND_CHANGED = 1,
    HINT_NEW_MONITOR_DATA = 2,
    HINT_CHANNEL_DISPLAY = 3,
    HINT_CHART_WIDTH = 4,
    HINT_CHART_GRID = 5,
    HINT_DIGIT_WAVE = 6,
    HINT_BALANCE_READ = 7,
    HINT_MONITOR_CHANNELS_BUILT = 8,
    HINT_WAVE_CHANNEL_CHANGED = 9,
    HINT_RESET_TIME_AXIS = 10,
    HINT_Y_GRID_COUNT = 11,
    HINT_NEXT_FILE_NAME = 12,
    HINT_TEST_INFO = 13,
    HINT_LAST_FILE_NAME = 14,
    HINT_LOG_LINE = 15,
    HINT_DECIMAL_DIGIT = 16,
    HINT_CURRENT_VALUES = 17,
};

class CHint : public wxObject {
public:
    explicit CHint(int code, wxObject* object = nullptr) : m_code(code), m_object(object) {}
    int m_code;
    wxObject* m_object;
};

// The object of HINT_NEW_MONITOR_DATA; lives only during the update call.
class CUpdateDataHint : public wxObject {
public:
    explicit CUpdateDataHint(const CUpdateDataInfo& info) : m_info(info) {}
    CUpdateDataInfo m_info;
};

// The code of a hint object (HINT_NONE for none or another kind) and its data.
inline int HintCode(const wxObject* hint, wxObject** object = nullptr)
{
    const CHint* h = dynamic_cast<const CHint*>(hint);
    if (object)
        *object = h ? h->m_object : nullptr;
    return h ? h->m_code : HINT_NONE;
}
