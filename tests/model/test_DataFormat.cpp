// Value display formats.
#include <gtest/gtest.h>

#include <limits>

#include "model/CDataFormat.h"
#include "model/Helpers.h"

// For kind 1 the digits count decimals, for kind 2 significant figures: 1.5 with 3 gives "1.50".
// Kind 3 drops the fraction toward zero and wraps at a day, so 90000 s, which is 25 hours, shows
// as 01:00:00. Unknown kinds give an empty text.
TEST(DataFormat, Kinds) {
    struct Case {
        int kind, digits;
        double v;
        const char* want;
    } cases[] = {
        {1, 2, 3.14159, " 3.14"},
        {1, 2, -3.14159, "-3.14"},
        {0, 3, 1500, " 1.500E+003"},
        {0, 3, -1500, "-1.500E+003"},
        {0, 2, 0, " 0.00E+000"},
        {0, 1, 2.5e-120, " 2.5E-120"},
        {2, 3, 1.5, "1.50"},
        {2, 3, 0, "0"},
        {3, 0, 3725.9, "01:02:05"},
        {3, 0, 90000, "01:00:00"},
        {3, 0, -5, "-00:00:05"},
        {3, 0, -3725.9, "-01:02:05"},
        {3, 0, std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {4, 0, 3725, "01:02:05"}, // no start time: as an elapsed time
        {7, 3, 1.0, ""},
        {-1, 3, 1.0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDataFormat::FormatValue(c.kind, c.digits, c.v), c.want) << c.kind << " " << c.v;
    // Huge or infinite spans are clamped, never undefined.
    EXPECT_FALSE(CDataFormat::FormatValue(3, 0, 1e300).empty());
    EXPECT_FALSE(CDataFormat::FormatValue(3, 0, -std::numeric_limits<double>::infinity()).empty());
}

TEST(DataFormat, DefaultObjectFormatsFixedWithoutDecimals) {
    CDataFormat f;
    EXPECT_EQ(f.m_Kind, 1);
    EXPECT_EQ(f.m_Digits, 0);
    // The leading blank holds the place of a minus sign, so both signs take the same width.
    EXPECT_EQ(f.Format(42), " 42");
}

// TZ is pinned by the test registration.
TEST(DataFormat, ClockTimeFromAStartTime) {
    std::time_t start = 0;
    ASSERT_TRUE(MakeLocalTime(2024, 3, 5, 10, 0, 0, start));
    CDataFormat f(CDataFormat::KindClock, 0);
    EXPECT_EQ(f.Format(90, start), "10:01:30");
    EXPECT_EQ(f.Format(90.9, start, true), "24/03/05 10:01:30");
    EXPECT_EQ(f.Format(-30, start), "09:59:30"); // pre-trigger times move back
    // Fourteen hours after 10:00 is midnight, so the date must move on to the 6th as well.
    EXPECT_EQ(f.Format(14 * 3600, start, true), "24/03/06 00:00:00");
    EXPECT_EQ(f.Format(std::numeric_limits<double>::quiet_NaN(), start), "10:00:00");
}

TEST(DataFormat, ByteForm) {
    CDataFormat f(CDataFormat::KindExponent, 5);
    std::vector<std::uint8_t> bytes;
    f.Store(bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 5, 0, 0, 0}));
    CDataFormat g(-2, -1);
    // Store appends: the second format follows the first, six bytes each, which makes 12.
    g.Store(bytes);
    ASSERT_EQ(bytes.size(), 12u);
    CDataFormat a, b;
    std::size_t pos = 0;
    ASSERT_TRUE(a.Load(bytes, pos));
    // Load moves pos past what it read, so successive calls walk through the formats. At the end
    // it fails and leaves pos as it was.
    ASSERT_TRUE(b.Load(bytes, pos));
    EXPECT_EQ(pos, 12u);
    EXPECT_EQ(a.m_Kind, 0);
    EXPECT_EQ(a.m_Digits, 5);
    EXPECT_EQ(b.m_Digits, -1);
    EXPECT_FALSE(a.Load(bytes, pos)); // nothing left
    EXPECT_EQ(pos, 12u);
}
