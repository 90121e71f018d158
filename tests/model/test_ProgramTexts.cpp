// The program's own texts: every string literal of the program that holds a
// character beyond ASCII is a u8 literal that goes through ProgramText where
// it is written, and reaches the screen (NarrowToUtf8, the message box's
// conversion) as the text it was written as.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/NumText.h"
#include "tests/support/CodePageScope.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

struct SLiteral {
    std::string file;
    int line = 0;
    std::string prefix;   // "", "u8", "L", "u", "U"
    bool raw = false;
    std::string body;     // as written between the quotes
    std::string before;   // the code just before the literal, blanks removed
};

bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The string literals of one C++ source (comments and character literals skipped).
std::vector<SLiteral> StringLiterals(const std::string& file, const std::string& src) {
    std::vector<SLiteral> out;
    std::string code; // code seen so far without blanks, for `before`
    int line = 1;
    std::size_t i = 0;
    auto advance = [&](std::size_t to) {
        for (; i < to && i < src.size(); ++i)
            if (src[i] == '\n')
                ++line;
    };
    while (i < src.size()) {
        const char c = src[i];
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            advance(src.find('\n', i) == std::string::npos ? src.size() : src.find('\n', i));
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const std::size_t end = src.find("*/", i + 2);
            advance(end == std::string::npos ? src.size() : end + 2);
            continue;
        }
        if (c == '\'' && !(i > 0 && IsIdentChar(src[i - 1]) && src[i - 1] >= '0' && src[i - 1] <= '9')) {
            std::size_t j = i + 1;
            while (j < src.size() && src[j] != '\'' && src[j] != '\n')
                j += src[j] == '\\' ? 2 : 1;
            advance(j + 1);
            code += "'c'";
            continue;
        }
        if (c == '"') {
            // The prefix is the identifier run just before the quote.
            std::size_t p = i;
            while (p > 0 && IsIdentChar(src[p - 1]))
                --p;
            std::string prefix = src.substr(p, i - p);
            bool raw = !prefix.empty() && prefix.back() == 'R';
            if (raw)
                prefix.pop_back();
            if (prefix != "" && prefix != "u8" && prefix != "L" && prefix != "u" && prefix != "U") {
                prefix.clear(); // an identifier before a quote, e.g. a macro
                raw = false;
            }
            SLiteral lit;
            lit.file = file;
            lit.line = line;
            lit.prefix = prefix;
            lit.raw = raw;
            const std::string pre = prefix + (raw ? "R" : "");
            lit.before = code.substr(0, code.size() >= pre.size() ? code.size() - pre.size() : 0);
            std::size_t j;
            if (raw) {
                const std::size_t open = src.find('(', i + 1);
                const std::string delim = ")" + src.substr(i + 1, open - i - 1) + "\"";
                const std::size_t end = src.find(delim, open);
                lit.body = src.substr(open + 1, end - open - 1);
                j = end + delim.size();
            } else {
                j = i + 1;
                while (j < src.size() && src[j] != '"' && src[j] != '\n')
                    j += src[j] == '\\' ? 2 : 1;
                lit.body = src.substr(i + 1, j - i - 1);
                ++j;
            }
            out.push_back(lit);
            advance(j);
            code += "\"s\"";
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            code += c;
        advance(i + 1);
    }
    return out;
}

// Whether a literal holds a character beyond ASCII: a byte of one, or an
// escape that writes one (\x80-\xFF, \200-\377, \u, \U).
bool HasNonAscii(const SLiteral& lit) {
    const std::string& b = lit.body;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if (c >= 0x80)
            return true;
        if (c != '\\' || lit.raw || i + 1 >= b.size())
            continue;
        const char e = b[i + 1];
        if (e == 'u' || e == 'U')
            return true;
        if (e == 'x') {
            std::size_t j = i + 2;
            unsigned value = 0;
            while (j < b.size() && std::isxdigit(static_cast<unsigned char>(b[j])))
                value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, b[j++]), nullptr, 16));
            if (value >= 0x80)
                return true;
        } else if (e >= '0' && e <= '7') {
            unsigned value = 0;
            for (std::size_t j = i + 1; j < b.size() && j < i + 4 && b[j] >= '0' && b[j] <= '7'; ++j)
                value = value * 8 + static_cast<unsigned>(b[j] - '0');
            if (value >= 0x80)
                return true;
        }
        ++i; // the escaped character
    }
    return false;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every string literal with a non-ASCII character in the program's sources.
std::vector<SLiteral> NonAsciiLiteralsOfTheProgram() {
    std::vector<SLiteral> found;
    const fs::path root(QV_SOURCE_ROOT);
    for (const char* folder : {"app", "model", "datafiles", "monitor", "editor", "res", "devlink", "sim"}) {
        if (!fs::exists(root / folder))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string rel = fs::relative(e.path(), root).string();
            for (const SLiteral& lit : StringLiterals(rel, ReadFile(e.path())))
                if (HasNonAscii(lit))
                    found.push_back(lit);
        }
    }
    return found;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(ProgramTexts, TheScannerSeesLiteralsAndTheirForm) {
    const auto lits = StringLiterals("x.cpp", "// \"no\"\nf(\"a\\\"b\"); g(ProgramText(u8\"\xC3\xBC\")); 'x';\n"
                                              "/* \"no\" */ h(R\"(r\"aw)\", L\"w\", \"\\xE9\");");
    ASSERT_EQ(lits.size(), 5u);
    EXPECT_EQ(lits[0].body, "a\\\"b");
    EXPECT_FALSE(HasNonAscii(lits[0]));
    EXPECT_EQ(lits[1].prefix, "u8");
    EXPECT_TRUE(EndsWith(lits[1].before, "ProgramText("));
    EXPECT_TRUE(HasNonAscii(lits[1]));
    EXPECT_EQ(lits[1].line, 2);
    EXPECT_TRUE(lits[2].raw);
    EXPECT_EQ(lits[2].body, "r\"aw");
    EXPECT_EQ(lits[3].prefix, "L");
    EXPECT_TRUE(HasNonAscii(lits[4]));
    EXPECT_EQ(lits[4].line, 3);
}

TEST(ProgramTexts, EveryNonAsciiLiteralGoesThroughProgramText) {
    const auto lits = NonAsciiLiteralsOfTheProgram();
    // The recorder object's Japanese message is one of them: the scan is not empty.
    bool sawDevice = false;
    for (const SLiteral& lit : lits) {
        sawDevice = sawDevice || lit.file == "model/CDevice.cpp";
        EXPECT_EQ(lit.prefix, "u8") << lit.file << ":" << lit.line << " \"" << lit.body << "\"";
        EXPECT_FALSE(lit.raw) << lit.file << ":" << lit.line;
        EXPECT_TRUE(EndsWith(lit.before, "ProgramText("))
            << lit.file << ":" << lit.line << " \"" << lit.body << "\" is not passed to ProgramText";
    }
    EXPECT_TRUE(sawDevice);
}

TEST(ProgramTexts, EveryNonAsciiLiteralReachesTheScreenAsWritten) {
    // The literals are written as UTF-8 in the sources; the bodies hold no
    // escapes (checked here), so a body is the literal's text.
    for (const SLiteral& lit : NonAsciiLiteralsOfTheProgram()) {
        ASSERT_EQ(lit.body.find('\\'), std::string::npos) << lit.file << ":" << lit.line;
        const std::u8string text(lit.body.begin(), lit.body.end());
        for (CodePage cp : {CodePage::Cp932, CodePage::Utf8}) {
            qvtest::CodePageScope scope(cp);
            EXPECT_EQ(NarrowToUtf8(ProgramText(text)), lit.body)
                << lit.file << ":" << lit.line << " in code page " << static_cast<int>(cp);
        }
    }
}

// The known texts, against their Unicode code points.
TEST(ProgramTexts, KnownTextsInEveryCodePageThatHoldsThem) {
    const std::u32string want = U"\u95A2\u6570\uFF1AKbtQv580Exist \u306B\u5931\u6557\u3057\u307E\u3057\u305F\uFF01";
    std::string utf8;
    for (char32_t c : want) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    qvtest::CodePageScope scope(CodePage::Cp932);
    const std::string narrow = ProgramText(u8"関数：KbtQv580Exist に失敗しました！");
    EXPECT_EQ(narrow.substr(0, 4), "\x8A\xD6\x90\x94"); // CP932 bytes of the first two characters
    EXPECT_EQ(NarrowToUtf8(narrow), utf8);
}
