// What the common digit list and the monitor frame ask of the common waveform chart.
#pragma once

#include <memory>
#include <vector>

#include "monitor/logic/CCommonWaveChInfo.h"

class ICommonChart {
public:
    virtual ~ICommonChart() = default;
    // The traces in their list order (the monitor ring's column order).
    virtual std::vector<std::unique_ptr<CMyCommonWaveChInfo>>& GetTraces() = 0;
    // Shows changed trace settings.
    virtual void RepaintChart() = 0;
    virtual bool IsAutoScaleEnabled() const = 0;
    virtual void OnAutoScale() = 0;
};
