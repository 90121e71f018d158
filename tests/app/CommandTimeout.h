// Sets the command time-out of the recorders opened in its scope.
#pragma once

#include "model/CDevice.h"

#include <cstdint>

class CCommandTimeout {
public:
    explicit CCommandTimeout(std::uint32_t seconds) : m_Saved(CDevice::GetOpenTimeout()) { CDevice::SetOpenTimeout(seconds); }
    ~CCommandTimeout() { CDevice::SetOpenTimeout(m_Saved); }
    CCommandTimeout(const CCommandTimeout&) = delete;
    CCommandTimeout& operator=(const CCommandTimeout&) = delete;

private:
    std::uint32_t m_Saved;
};
