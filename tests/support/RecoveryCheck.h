// What a kill left in a folder, recovered as the next runs of the program would: in the
// folder itself, and in a copy of it made before (cp -a: every file a new inode number,
// hard links kept), as a backup restored or a card mounted again gives it.
//
//   killstep::ForEachKillPoint(op, [&](int n, killstep::EOutcome r) {
//       const auto got = qvtest::RecoverInPlaceAndInACopy(dir, verdict);
//       ...
//   });
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/CFileChange.h"
#include "tests/support/PlantedFiles.h"

namespace qvtest {

// What the visible files of a folder are: the old ones, the new ones, or anything else.
enum class ERecovered { Other, Old, New };

struct SRecoveredBoth {
    ERecovered inPlace = ERecovered::Other;
    ERecovered inCopy = ERecovered::Other;   // Other where the copy was left as it was
    bool copyLeft = false;                   // the copy's record could not tell: nothing changed
};

// The names in dir that start with '.' (the program's own files among them).
inline std::vector<std::string> HiddenEntries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

// The names in dir that do not start with '.', sorted.
inline std::vector<std::string> VisibleEntries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Copies dir beside itself, recovers dir twice (the first look may leave what an undo put
// back under a temporary name; the second leaves nothing of the program's), then the copy
// twice: the old or the new files, or, where its record cannot tell, everything as it
// was with that record named once in the log. Nothing is ever a mix, nothing of the
// user's is lost.
inline SRecoveredBoth RecoverInPlaceAndInACopy(
    const std::filesystem::path& dir, const std::function<ERecovered(const std::filesystem::path&)>& verdict,
    const std::function<void(const std::string&)>& recover = [](const std::string& d) { RecoverFolder(d); })
{
    namespace fs = std::filesystem;
    SRecoveredBoth got;
    const fs::path copy = dir.string() + ".copy";
    std::error_code ec;
    fs::remove_all(copy, ec);
    EXPECT_EQ(std::system(("cp -a '" + dir.string() + "' '" + copy.string() + "'").c_str()), 0);
    const auto copied = TreeSnapshot(copy);
    std::mutex lock;
    std::vector<std::string> reports;
    SetFileRecoveryReport([&](const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        reports.push_back(text);
    });

    recover(dir.string());
    EXPECT_NE(verdict(dir), ERecovered::Other) << ::testing::PrintToString(VisibleEntries(dir));
    recover(dir.string());
    got.inPlace = verdict(dir);
    EXPECT_NE(got.inPlace, ERecovered::Other) << ::testing::PrintToString(VisibleEntries(dir));
    EXPECT_TRUE(HiddenEntries(dir).empty()) << ::testing::PrintToString(HiddenEntries(dir));
    EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);

    recover(copy.string());
    recover(copy.string());
    std::vector<std::string> records;
    for (const std::string& n : HiddenEntries(copy))
        if (n.rfind(".qv580-change.", 0) == 0) records.push_back(n);
    if (!records.empty() && TreeSnapshot(copy) == copied) {
        got.copyLeft = true;
        EXPECT_EQ(records.size(), 1u);
        int named = 0;
        for (const std::string& r : reports) named += r.find(copy.string() + "/" + records.front()) != std::string::npos;
        EXPECT_EQ(named, 1) << ::testing::PrintToString(reports);
        EXPECT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
    } else {
        got.inCopy = verdict(copy);
        EXPECT_NE(got.inCopy, ERecovered::Other) << ::testing::PrintToString(VisibleEntries(copy));
        EXPECT_TRUE(HiddenEntries(copy).empty()) << ::testing::PrintToString(HiddenEntries(copy));
        EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
    }
    SetFileRecoveryReport({});
    fs::remove_all(copy, ec);
    return got;
}

} // namespace qvtest
