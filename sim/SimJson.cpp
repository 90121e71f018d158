/*
 * Turns configuration text into a tree of SimJson values by recursive descent. Parse hands the
 * text to a Reader, whose methods share one cursor, i. Its value method looks at the next
 * character, picks the kind of value and calls itself for members and elements. A failing step
 * stores its message through fail and returns false, which the callers pass straight up to Parse.
 */
#include "sim/SimJson.h"

#include <cctype>
#include <charconv>

namespace qvsim {

// Searches in file order, so the first of several equal keys wins. The pointer aims into obj and
// goes stale when obj changes.
const SimJson* SimJson::get(const std::string& key) const {
    for (const auto& [k, v] : obj)
        if (k == key) return &v;
    return nullptr;
}

namespace {
class Reader {
public:
    explicit Reader(const std::string& t) : s(t) {}

    bool document(SimJson& out) {
        if (!value(out, 0)) return false;
        skip();
        if (i != s.size()) return fail("unexpected text after the value");
        return true;
    }
    std::string err;

private:
    // Only a reference: the text must outlive the Reader.
    const std::string& s;
    size_t i = 0;

    bool fail(const std::string& m) {
        int line = 1;
        for (size_t k = 0; k < i && k < s.size(); ++k)
            if (s[k] == '\n') ++line;
        err = "line " + std::to_string(line) + ": " + m;
        return false;
    }
    void skip() {
        // Blanks and comments can alternate, so after each comment the scan starts again with
        // blanks.
        for (;;) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            if (i < s.size() && (s[i] == '#' || (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/'))) {
                while (i < s.size() && s[i] != '\n') ++i;
                continue;
            }
            break;
        }
    }
    bool literal(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        // A prefix match that leaves the cursor alone on a mismatch, so value can try one word
        // after another. What follows the word is left to the caller's next check.
        if (s.compare(i, n, w) != 0) return false;
        i += n;
        return true;
    }
    bool string(std::string& out) {
        ++i;  // opening quote
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // A backslash at the very end has nothing to escape; leaving the loop here leads to
            // the "unterminated string" failure.
            if (i >= s.size()) break;
            char e = s[i++];
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'u': {
                    if (i + 4 > s.size()) return fail("short \\u escape");
                    unsigned v = 0;
                    auto r = std::from_chars(s.data() + i, s.data() + i + 4, v, 16);
                    // from_chars stops at the first character that is no hex digit, so all four
                    // must have been used.
                    if (r.ptr != s.data() + i + 4) return fail("bad \\u escape");
                    i += 4;
                    // Writes the code as one, two or three UTF-8 bytes: 00E9 becomes C3 A9, and
                    // 20AC becomes E2 82 AC.
                    if (v < 0x80) {
                        out.push_back(static_cast<char>(v));
                    } else if (v < 0x800) {
                        out.push_back(static_cast<char>(0xC0 | (v >> 6)));
                        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
                    } else {
                        out.push_back(static_cast<char>(0xE0 | (v >> 12)));
                        out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
                        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
                    }
                    break;
                }
                // Covers the quote, backslash and slash, which stand for themselves; an unknown
                // escape yields its own letter.
                default: out.push_back(e); break;
            }
        }
        if (i >= s.size()) return fail("unterminated string");
        ++i;
        return true;
    }
    bool value(SimJson& v, int depth) {
        // Bounds the recursion and so the stack use; the outermost value has depth 0.
        if (depth > 64) return fail("nested too deeply");
        skip();
        if (i >= s.size()) return fail("value expected");
        char c = s[i];
        if (c == '{') {
            v.type = SimJson::Type::Object;
            ++i;
            for (;;) {
                skip();
                // Testing for the brace before a key admits both the empty object and a comma
                // right before the brace.
                if (i < s.size() && s[i] == '}') { ++i; return true; }
                if (i >= s.size() || s[i] != '"') return fail("key expected");
                std::string key;
                if (!string(key)) return false;
                skip();
                if (i >= s.size() || s[i] != ':') return fail("':' expected");
                ++i;
                SimJson item;
                if (!value(item, depth + 1)) return false;
                v.obj.emplace_back(std::move(key), std::move(item));
                skip();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == '}') { ++i; return true; }
                return fail("',' or '}' expected");
            }
        }
        if (c == '[') {
            v.type = SimJson::Type::Array;
            ++i;
            for (;;) {
                skip();
                if (i < s.size() && s[i] == ']') { ++i; return true; }
                SimJson item;
                if (!value(item, depth + 1)) return false;
                v.arr.push_back(std::move(item));
                skip();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == ']') { ++i; return true; }
                return fail("',' or ']' expected");
            }
        }
        if (c == '"') {
            v.type = SimJson::Type::String;
            return string(v.str);
        }
        if (literal("true")) { v.type = SimJson::Type::Bool; v.b = true; return true; }
        if (literal("false")) { v.type = SimJson::Type::Bool; v.b = false; return true; }
        if (literal("null")) { v.type = SimJson::Type::Null; return true; }
        size_t start = i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' ||
                                s[i] == 'e' || s[i] == 'E' || s[i] == '-' || s[i] == '+'))
            ++i;
        if (start == i) return fail("value expected");
        const char* b = s.data() + start;
        // from_chars accepts a leading minus but no plus.
        if (*b == '+') ++b;
        auto r = std::from_chars(b, s.data() + i, v.num);
        // The scan above is loose: it takes all of "1-2", from_chars stops after the 1, and the
        // pointer test rejects it.
        if (r.ec != std::errc() || r.ptr != s.data() + i) {
            i = start;
            return fail("bad number");
        }
        v.type = SimJson::Type::Number;
        return true;
    }
};
}  // namespace

bool SimJson::Parse(const std::string& text, SimJson& out, std::string& err) {
    Reader r(text);
    // Clears old contents first; after a failure out holds what was read up to the error.
    out = SimJson{};
    if (!r.document(out)) {
        err = r.err;
        return false;
    }
    return true;
}

}  // namespace qvsim
