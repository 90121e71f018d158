// The model's fixture files (QV_MODEL_FIXTURES, set by the build).
#pragma once

#include <filesystem>

#include "tests/support/TestPaths.h"

inline std::filesystem::path FixturePath(const char* name)
{
    return std::filesystem::path(QV_MODEL_FIXTURES) / name;
}
