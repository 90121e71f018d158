/*
 * Turns a condition's channels into tab-separated calibration lines and applies such lines back to
 * channels. The import runs in two passes: the first parses the data rows and returns on a short
 * one, the second changes channels, so a rejected file leaves the condition untouched. Both
 * directions skip channels with coefficient amplifier codes.
 */
#include "app/logic/CalFile.h"

#include <cstdint>

#include "datafiles/CCalData.h"
#include "model/CRecCnd.h"
#include "model/Helpers.h"
#include "model/NumText.h"

namespace {

// The number of the first run of number characters (0 when none).
int LeadingNumber(std::string_view text) { return AtoI(ExtractNumber(text)); }

int ChannelNumber(const CChCnd& ch)
{
    // Without a positive m_ChNo, slot 1 and channel 2 form the text "12" and so the number 12.
    return ch.m_ChNo > 0 ? ch.m_ChNo : AtoI(FormatC("%d%d", ch.m_Slot, ch.m_Ch));
}

} // namespace

std::vector<std::string> BuildCalExport(const CRecCnd& cnd)
{
    std::vector<std::string> lines;
    std::string title = "TITLE:" + cnd.MEMO + " , " + cnd.MEMO2;
    // A line break inside a memo would split the title and shift the lines that the import finds
    // by position.
    for (char& c : title)
        if (c == '\r' || c == '\n') c = ' ';
    lines.push_back(title);
    lines.push_back("INTERVAL:\tVER3");
    lines.push_back("XUNIT:");
    lines.push_back(CCalData::MakeColumnHeader("\t") + "\tPHY1\tCAL1\tPHY2\tCAL2");
    for (const auto& ch : cnd.m_Channels)
        if (ch && !CChCnd::IsCoeffCode(ch->AMP_CODE))
            lines.push_back(ch->FormatCalLine("\t"));
    return lines;
}

SCalImportResult ImportCalLines(const std::vector<std::string>& lines, CRecCnd& cnd)
{
    SCalImportResult result;
    if (lines.size() < 3 || lines[0].find("TITLE:") == std::string::npos ||
        lines[1].find("INTERVAL:") == std::string::npos || lines[2].find("XUNIT:") == std::string::npos) {
        result.error = ECalImportError::NotCalFile;
        return result;
    }
    // Kind 1 stands when the INTERVAL line has no second field; "VER3" gives 3.
    int kind = 1;
    StringArray head;
    SplitByChar(head, '\t', lines[1]);
    if (head.size() > 1)
        kind = LeadingNumber(head[1]);

    struct SRow {
        std::vector<std::string> fields;
        std::uint16_t number;
        std::string unit;
    };
    std::vector<SRow> rows;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        StringArray fields;
        SplitByChar(fields, '\t', lines[i]);
        if (fields.size() < 6) {
            result.error = ECalImportError::ShortRow;
            result.line = static_cast<int>(i + 1);
            return result;
        }
        const auto number = static_cast<std::uint16_t>(LeadingNumber(fields[0]));
        std::string unit(Trim(fields[5]));
        rows.push_back({std::move(fields), number, std::move(unit)});
    }
    for (const SRow& row : rows) {
        // The search goes on after a match, so one row can serve several channels, and applied
        // counts each pairing.
        for (const auto& ch : cnd.m_Channels) {
            if (!ch || CChCnd::IsCoeffCode(ch->AMP_CODE))
                continue;
            if (static_cast<std::uint16_t>(ChannelNumber(*ch)) != row.number || ch->GetRangeUnit() != row.unit)
                continue;
            (void)ch->ParseCalLine(row.fields, kind);
            ++result.applied;
        }
    }
    return result;
}

std::string CalShortRowText(int line)
{
    return FormatC("Import CAL: line %d has fewer than 6 fields; nothing applied.", line);
}
