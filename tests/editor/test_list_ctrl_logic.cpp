#include "editor/logic/ListCtrlLogic.h"

#include <gtest/gtest.h>

using namespace listctrl;

namespace {
// Every character is 5 pixels wide.
int Fixed5(const std::string& s) { return static_cast<int>(s.size()) * 5; }
} // namespace

TEST(ShortenToFit, ExactFitIsKeptOnePixelLessIsCut)
{
    bool cut = true;
    // "abcdefgh" is 40 px; a cell of 52 px with 12 px margin fits it exactly.
    EXPECT_EQ(ShortenToFit("abcdefgh", 52, 12, Fixed5, &cut), "abcdefgh");
    EXPECT_FALSE(cut);
    EXPECT_EQ(ShortenToFit("abcdefgh", 51, 12, Fixed5, &cut), "abcd...");
    EXPECT_TRUE(cut);
    // Column 0 margin of 4.
    EXPECT_EQ(ShortenToFit("abcdefgh", 44, 4, Fixed5, &cut), "abcdefgh");
    // Nothing fits: one character stays.
    EXPECT_EQ(ShortenToFit("abcdefgh", 3, 4, Fixed5, &cut), "a...");
    EXPECT_TRUE(cut);
}

TEST(EditFilters, NumAndDigit)
{
    for (char c : std::string("0123456789.\b"))
        EXPECT_TRUE(IsNumEditChar(c)) << int(c);
    for (char c : std::string("-+eE,a "))
        EXPECT_FALSE(IsNumEditChar(c)) << c;
    for (char c : std::string("0123456789\b"))
        EXPECT_TRUE(IsDigitEditChar(c)) << int(c);
    for (char c : std::string(".-a"))
        EXPECT_FALSE(IsDigitEditChar(c)) << c;
}
