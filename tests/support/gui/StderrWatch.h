// Reads what the test program writes to stderr (GTK and GLib write their warnings
// there, the wx log target too) and passes it on unchanged, keeping the lines that tell
// of a toolkit problem so that the test during which they came can fail.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace guitest {

// A GLib or GTK warning or critical ("Gtk-CRITICAL **: ...", "GLib-GObject-WARNING **:
// ..."), a wx warning or error ("...: Warning: ...", "...: Error: ...") or a failed wx
// assertion, as written to stderr.
bool IsToolkitWarning(const std::string& line);

class CStderrWatch {
public:
    CStderrWatch() = default;
    CStderrWatch(const CStderrWatch&) = delete;
    CStderrWatch& operator=(const CStderrWatch&) = delete;

    // Puts a pipe in place of stderr; a thread reads it and writes everything to the
    // old stderr. False (and stderr as it was) when that is not possible.
    bool Start();
    // stderr as it was; later lines are no longer read.
    void Stop();
    // The warnings read since the last call, once everything written to stderr before
    // this call has been read (at most a few seconds' wait).
    std::vector<std::string> Take();

private:
    void Read();

    int m_saved = -1;      // the old stderr
    int m_read = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_warnings;
    std::uint64_t m_marksSent = 0;
    std::uint64_t m_marksSeen = 0;
};

} // namespace guitest
