// Library trace lines. Silent by default; written to stderr when QV580DLL_TRACE=1; tests can
// capture them. The library writes no file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace devlink {

// Formats as printf (C locale, at most 255 characters), appends one line feed and hands the
// line to the sink.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every trace line is also given to the hook while one is installed (tests).
using trace_hook = std::function<void(const std::string& line)>;
void set_trace_hook(trace_hook hook);

// Collects the trace lines written while it lives.
class trace_capture {
public:
    trace_capture();
    ~trace_capture();
    trace_capture(const trace_capture&) = delete;
    trace_capture& operator=(const trace_capture&) = delete;

    std::vector<std::string> lines() const;
    // True when some line contains the text.
    bool contains(const std::string& text) const;
    size_t count(const std::string& text) const;
    void clear();

private:
    struct impl;
    impl* p;
};

} // namespace devlink
