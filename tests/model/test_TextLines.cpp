// The one line splitter and line reader of the text files: the table of cases as one
// text, as reads cut anywhere, and through the file readers of CTextFile.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/CTextFile.h"
#include "model/TextLines.h"
#include "tests/support/CodePageScope.h"
#include "tests/support/TextLineCases.h"

namespace text_lines_test {

constexpr std::size_t kSmallMax = 4;

std::vector<std::string> SplitWhole(std::string_view text, std::size_t max)
{
    std::vector<std::string> lines;
    textlines::SplitLines(text, true, max, [&](std::string_view l) {
        lines.emplace_back(l);
        return true;
    });
    return lines;
}

// The lines textlines::ReadLines gives when its reads return the given pieces one by one
// (a datagram socket hands over one piece per read).
std::vector<std::string> ReadInPieces(const std::vector<std::string>& pieces, std::size_t max, int& error)
{
    std::vector<std::string> lines;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        error = errno;
        return lines;
    }
    error = 0;
    for (const std::string& p : pieces)
        if (!p.empty() && ::write(fds[1], p.data(), p.size()) != static_cast<ssize_t>(p.size())) error = errno;
    ::shutdown(fds[1], SHUT_WR);
    if (error == 0)
        error = textlines::ReadLines(fds[0], max, [&](std::string_view l) {
            lines.emplace_back(l);
            return true;
        });
    ::close(fds[0]);
    ::close(fds[1]);
    return lines;
}

} // namespace text_lines_test

TEST(TextLines, EveryCaseAsOneText)
{
    for (const qvtest::STextLineCase& c : qvtest::TextLineCases(text_lines_test::kSmallMax)) {
        qvtest::CodePageScope cp(c.codePage);
        EXPECT_EQ(text_lines_test::SplitWhole(c.bytes, text_lines_test::kSmallMax), c.lines) << c.name;
    }
}

// Reads that end anywhere (between CR and LF, inside a double-byte character, inside a
// run of CRs) give the same lines.
TEST(TextLines, EveryCaseReadInPiecesCutAnywhere)
{
    for (const qvtest::STextLineCase& c : qvtest::TextLineCases(text_lines_test::kSmallMax)) {
        qvtest::CodePageScope cp(c.codePage);
        int error = 0;
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            const std::vector<std::string> pieces{c.bytes.substr(0, cut), c.bytes.substr(cut)};
            EXPECT_EQ(text_lines_test::ReadInPieces(pieces, text_lines_test::kSmallMax, error), c.lines)
                << c.name << ", cut after " << cut;
            ASSERT_EQ(error, 0) << c.name;
        }
        std::vector<std::string> bytes;
        for (char ch : c.bytes) bytes.emplace_back(1, ch);
        EXPECT_EQ(text_lines_test::ReadInPieces(bytes, text_lines_test::kSmallMax, error), c.lines)
            << c.name << ", one byte per read";
        ASSERT_EQ(error, 0) << c.name;
    }
}

// A sink that says stop gets no further line, whole text or read.
TEST(TextLines, AStopEndsTheSplit)
{
    for (bool whole : {true, false}) {
        std::vector<std::string> lines;
        const auto sink = [&](std::string_view l) {
            lines.emplace_back(l);
            return lines.size() < 2;
        };
        if (whole) {
            const textlines::SSplit r = textlines::SplitLines("a\nxxxxxxx\nc", true, 3, sink);
            EXPECT_TRUE(r.stopped);
            EXPECT_EQ(r.used, 10u);   // the line of the stop is taken whole
        } else {
            int fds[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
            ASSERT_EQ(::write(fds[1], "a\nxxxxxxx\nc", 11), 11);
            ::shutdown(fds[1], SHUT_WR);
            EXPECT_EQ(textlines::ReadLines(fds[0], 3, sink), 0);
            ::close(fds[0]);
            ::close(fds[1]);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"a", "xxx"})) << whole;
    }
    // Without the end of the input the bytes after the last LF wait for more.
    std::vector<std::string> lines;
    const textlines::SSplit r = textlines::SplitLines("a\r\nb", false, 8, [&](std::string_view l) {
        lines.emplace_back(l);
        return true;
    });
    EXPECT_EQ(lines, std::vector<std::string>{"a"});
    EXPECT_EQ(r.used, 3u);
    EXPECT_FALSE(r.stopped);
}

// The file readers of CTextFile keep the same rules at their own maximum.
TEST(TextLines, ReadLinesAndForEachLineFollowTheCases)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qv_text_lines_" + std::to_string(::getpid()) + ".txt")).string();
    for (const qvtest::STextLineCase& c : qvtest::TextLineCases(CTextFile::MaxLineLength)) {
        qvtest::CodePageScope cp(c.codePage);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        std::vector<std::string> stored{"stale"};
        ASSERT_EQ(CTextFile::ReadLines(path, stored), "") << c.name;
        EXPECT_EQ(stored, c.lines) << c.name;
        std::vector<std::string> streamed;
        ASSERT_EQ(CTextFile::ForEachLine(path, [&](std::string_view l) {
            streamed.emplace_back(l);
            return true;
        }), "") << c.name;
        EXPECT_EQ(streamed, c.lines) << c.name;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

TEST(TextLines, JoinEndsEveryLineWithCrLfWhenAsked)
{
    EXPECT_EQ(textlines::Join({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(textlines::Join({"a", "", "b"}, false), "ab");
    EXPECT_EQ(textlines::Join({}), "");
    // What is joined splits back into the same lines.
    const std::vector<std::string> lines{"one", "", "\x83\x41", "last"};
    EXPECT_EQ(text_lines_test::SplitWhole(textlines::Join(lines), 16), lines);
}
