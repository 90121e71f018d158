// Helpers of the data-file tests: a scratch folder per test, whole-file bytes
// and the environment's locale (the suite also runs under LC_ALL=de_DE.UTF-8).
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include "tests/support/TestLocale.h"
#include "tests/support/TestPaths.h"

namespace dftest {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string Fixture(const char* name) { return (fs::path(QV_DATAFILES_FIXTURES) / name).string(); }
inline std::string Sample(const char* name) { return (fs::path(QV_SAMPLES_DIR) / name).string(); }

// A scratch folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Dir = fs::temp_directory_path() / (std::string("qv_df_") + info->test_suite_name() + "_" +
                                             info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    std::string Path(const std::string& name) const { return (m_Dir / name).string(); }

    fs::path m_Dir;
};

} // namespace dftest
