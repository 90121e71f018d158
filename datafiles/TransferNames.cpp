/*
 * Turns card recording names into PC names and paths, and points a header text at its data file.
 * MapCardFile is the gate: it has IsPlainCardName check the name before it builds anything, then
 * derives the other names from the lowered header name. The functions keep no state.
 */
#include "datafiles/TransferNames.h"

#include "model/NumText.h"

bool IsPlainCardName(std::string_view name)
{
    if (name.size() <= 4 || !MbEndsWithNoCase(name, ".dat")) return false;
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control bytes
        // without this cast, so double-byte names would be refused.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/') return false;
    }
    if (MbFindChar(name, '\\') != std::string_view::npos) return false;
    return name.find("..") == std::string_view::npos;
}

std::string PcHeaderName(std::string_view cardFileName)
{
    std::string n = MbToLowerAscii(cardFileName);
    if (n.size() >= 4 && n.compare(n.size() - 4, 4, ".dat") == 0) n.replace(n.size() - 4, 4, ".hdr");
    return n;
}

std::string JoinPcPath(std::string_view folder, std::string_view name)
{
    std::string p(folder);
    if (!p.empty() && p.back() != '/') p += '/';
    p += name;
    return p;
}

std::optional<STransferNames> MapCardFile(std::string_view fileName, std::string_view cardFolder,
                                          std::string_view targetFolder)
{
    if (!IsPlainCardName(fileName)) return std::nullopt;
    STransferNames n;
    n.pcName = PcHeaderName(fileName);
    // cardFolder is joined as given, so it must already end in its separator.
    n.cardPath = std::string(cardFolder) + n.pcName;
    n.pcHdrPath = JoinPcPath(targetFolder, n.pcName);
    // IsPlainCardName made sure of a four-byte extension, so the subtraction cannot wrap.
    n.pcDatName = n.pcName.substr(0, n.pcName.size() - 4) + ".dat";
    return n;
}

std::optional<std::string> HeaderNamingDataFile(std::string_view header, std::string_view datName)
{
    for (std::size_t at = 0; at < header.size();) {
        // A line ends at LF; the CRs before it are no part of it.
        const std::size_t lf = header.find('\n', at);
        const std::size_t next = lf == std::string_view::npos ? header.size() : lf + 1;
        std::string_view line = header.substr(at, (lf == std::string_view::npos ? header.size() : lf) - at);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view text = TrimLeft(line);
        for (const std::string_view key : {std::string_view("FILENAME "), std::string_view("FILE_NAME ")}) {
            if (text.substr(0, key.size()) != key) continue;
            const std::string_view value = TrimRight(TrimLeft(text.substr(key.size())));
            if (value.empty()) break;   // the reader looks further
            if (value == datName) return std::nullopt;
            // The pointer difference is an offset only because line, text and value are all views
            // into header's own bytes; a trimmed copy would break it.
            const std::size_t from = static_cast<std::size_t>(value.data() - header.data());
            std::string out(header.substr(0, from));
            out += datName;
            out += header.substr(from + value.size());
            return out;
        }
        at = next;
    }
    return std::nullopt;
}

bool IsRecordingFileName(std::string_view name)
{
    if (name.empty()) return false;
    const std::string lower = MbToLowerAscii(name);
    // The search starts after the first character, not the first byte, so a double-byte character
    // is skipped whole.
    const std::size_t second = MbCharLen(lower, 0);
    for (const char* ext : {".hdr", ".dat", ".wav"})
        if (MbFind(lower, ext, second) != std::string::npos) return true;
    return false;
}
