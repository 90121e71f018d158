// Base of the text files that are parsed as a whole, and the line transport
// that the other text files use directly.
//
// Lines are held without terminators; written lines end with CR LF; readers
// split as model/TextLines.h says (CR LF, LF and extra CRs before the LF; a
// physical line longer than MaxLineLength bytes arrives as several entries cut
// at character boundaries). Every operation returns an error text, empty on success.
// Write and non-append WriteLines replace the file through an own temporary file
// in the same folder (OwnFiles.h), so a failure or a kill leaves the previous file
// intact; stale temporaries of the folder are removed first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CTextFile {
public:
    static constexpr std::size_t MaxLineLength = 16383;

    // Default messages of GetFileErrorText.
    static constexpr const char* kInvalidFilename = "Invalid filename.";
    static constexpr const char* kFailedToOpen = "Failed to open document.";
    static constexpr const char* kFailedToSave = "Failed to save document.";
    static constexpr const char* kNoMemory = "Insufficient memory to perform operation.";
    static constexpr const char* kUnexpectedFormat = "Unexpected file format.";
    // Error code for GetFileErrorText: the content is not in the expected format.
    static constexpr int kFormatError = -1;

    virtual ~CTextFile() = default;

    // True when the lines form a valid file of the derived format.
    virtual bool ParseLines(std::vector<std::string>& lines) = 0;
    // Fills lines with the file's lines.
    virtual void BuildLines(std::vector<std::string>& lines) const = 0;

    // Reads the file and parses it; "<full path>:Unexpected file format." when
    // ParseLines fails. `wait` shows the busy cursor meanwhile.
    virtual std::string Read(const std::string& path, bool wait = false);
    // Builds the lines and writes them (replacing the file).
    virtual std::string Write(const std::string& path, bool wait = false) const;

    // Fills lines from index 0 (shrinking it to the count read); max > 0 reads
    // at most max lines. On a read error lines keeps what was read.
    static std::string ReadLines(const std::string& path, std::vector<std::string>& lines,
                                 bool wait = false, int max = 0);
    // Passes every line, as ReadLines would store it, to sink without keeping
    // the lines (the view is valid during the call); sink returns false to stop
    // reading. Same error texts as ReadLines.
    static std::string ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& sink,
                                   bool wait = false);
    // Writes the entries, each followed by CR LF when newline is set. append on
    // an existing file adds at its end in one write, and a write that does not go
    // through whole is cut back. Otherwise the file is replaced. error, when given,
    // gets the errno of a failure (0 on success).
    static std::string WriteLines(const std::string& path, const std::vector<std::string>& lines,
                                  bool append = false, bool newline = true, bool wait = false,
                                  int* error = nullptr);
    // Writes a new file of the entries, each followed by CR LF, as WriteLines replaces
    // one, but never over an entry of that name (error EEXIST then).
    static std::string CreateLines(const std::string& path, const std::vector<std::string>& lines,
                                   int* error = nullptr);
    // Message for a failed file operation: error is an errno value or
    // kFormatError; defaultMsg is used for causes without a message of their own.
    // "%1" in the message becomes the full path (as narrow text, PathText).
    static std::string GetFileErrorText(const std::string& path, int error, bool writing,
                                        const char* defaultMsg);
    // The absolute form of path used in messages.
    static std::string FullPath(const std::string& path);
};
