// File and name rules of the document that need no window: the next
// recording name, the default-condition file names, the recorder-list text,
// and the HDD folder check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docfiles {

// The prefix of recording names: the base name reduced to its file name, cut
// at its last '.' (when it has one) and followed by "_" ("Test" -> "Test_",
// "dir/run.x" -> "run_").
std::string RecordingPrefix(const std::string& baseFileName);

// The next numbered base name for `prefix`, given the names of the files in
// the recording folder. A file counts when its name starts with the prefix
// (letter case ignored) and ".hdr" (else ".dat") follows five or more digits
// after the prefix. The result is prefix + the largest number plus one, at
// least five digits ("%05d"), prefix + "00001" when none counts; it never
// names a recording that exists.
std::string NextNumberedName(const std::string& prefix, const std::vector<std::string>& fileNames);

// The same over the files (not folders) of `folder`; a folder that cannot be
// listed holds no recordings.
std::string NextNumberedNameInFolder(const std::string& folder, const std::string& prefix);

// The placeholder shown for time-stamped naming.
std::string TimeStampedName(const std::string& prefix);

// The default-condition file of list position `index` in `folder`:
// folder/DefRecCnd.c2d for 0, folder/DefRecCnd_<index>.c2d after it.
std::string DefaultConditionFile(const std::string& folder, int index,
                                 const std::string& ext = ".c2d");

// Splits a document text into the leading run of "0123456789_," and the rest.
// A text whose rest is empty is a recorder list, otherwise a file path.
void SplitDocumentText(const std::string& text, std::string& run, std::string& rest);

// The entries of a recorder list ("192_168_1_20,192_168_1_21") with '_'
// written as '.', in order. Entries are not validated here.
std::vector<std::string> RecorderListAddresses(const std::string& run);

// The list text of addresses: '.' written as '_', joined by ",".
std::string RecorderListText(const std::vector<std::string>& addresses);

// True for a dotted IPv4 address of four decimal numbers 0..255.
bool IsValidIPv4(const std::string& text);

// The HDD folder as the document checks it: trailing separators removed.
std::string TrimFolder(const std::string& folder);

// True when `folder` is an existing directory this process can write into.
bool IsWritableDirectory(const std::string& folder);

} // namespace docfiles
