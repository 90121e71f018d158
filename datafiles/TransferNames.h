// Names of the File Transfer: a card recording's name on the PC and on the card, the
// recordings of a PC folder, and PC paths.
//
// Card names come from the recorder. They become PC names only when they are plain
// file names, and their bytes are kept: letters are lowered (ASCII only, never the
// second byte of a double-byte character) and only the final ".dat" becomes ".hdr".
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A card file name that may name a PC file: not empty, no '/', no '\' (the second byte
// of a double-byte character is not one), no "..", no NUL or control byte, and ".dat" at
// its end (any case) after at least one character.
bool IsPlainCardName(std::string_view name);

// The PC name of a card recording: ASCII letters lowered, the final ".dat" replaced by
// ".hdr" ("TEST0001.DAT" -> "test0001.hdr").
std::string PcHeaderName(std::string_view cardFileName);

// folder + '/' + name, without doubling a '/' that ends the folder.
std::string JoinPcPath(std::string_view folder, std::string_view name);

struct STransferNames {
    std::string pcName;     // "test0001.hdr"
    std::string cardPath;   // folder path below the card root + pcName: "DATA\test0001.hdr"
    std::string pcHdrPath;  // target folder + '/' + pcName
    std::string pcDatName;  // "test0001.dat"
};
// The names of one card recording; nullopt when the card name is not plain.
std::optional<STransferNames> MapCardFile(std::string_view fileName, std::string_view cardFolder,
                                          std::string_view targetFolder);

// The header text with its data file named datName: the first FILENAME (or FILE_NAME)
// line with a value, as a reader takes it, gets datName as its value; every other byte
// stays. nullopt when that line names datName already, or the header has none.
std::optional<std::string> HeaderNamingDataFile(std::string_view header, std::string_view datName);

// Whether a file of the PC folder is listed as a recording file: ".hdr", ".dat" or
// ".wav" occurs in its lower-cased name after its first character ("X.HDR" and
// "a.hdr.txt" are, ".hdr" is not).
bool IsRecordingFileName(std::string_view name);
