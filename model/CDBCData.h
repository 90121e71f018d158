// CAN signal databases: the signals a CAN card decodes into channels.
// CDBCData / CDBCItem hold a CAN-P card's signals (factor and offset as
// numbers); CDBCData_Q / CDBCItem_Q those of a CAN-Q or CAN FD card (factor
// and offset as the texts written in the database). CDevice fills them from a
// card; the DBC reader (ParseLines, through CTextFile::Read) fills them from a
// DBC file, and the DCD files use the items' text forms.
//
// DBC reading takes BO_, SG_ and SIG_VALTYPE_ lines and ignores the rest.
// Signals the card cannot take are dropped without a message: bit lengths the
// variant does not support, a bit length below 1, a negative start bit, an
// unknown byte order or sign, control characters in a text, a "," in the
// signal name (a "," in the unit becomes a blank), and every signal of a
// message whose BO_ line is unusable (id not a decimal or "0x" hexadecimal
// whole number, no name, no length).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/CTextFile.h"

// Data type codes of a signal (the sample type codes of the recorder).
enum DbcValueType : int {
    DbcInt16 = 0,
    DbcUInt16 = 1,
    DbcInt32 = 2,
    DbcUInt32 = 3,
    DbcFloat32 = 4,
};

// Sample type names by data type code: "INT16", "UINT16", "INT32", "UINT32",
// "FLOAT32"; empty for any other code.
std::string GetDbcValueTypeName(int type);
// Recorder channels a signal of that data type occupies: 2 for the 32-bit
// types (2, 3, 4), else 1.
int DbcChannelStep(int type);
// True when text holds a control character (below 0x20, or 0x7F).
bool HasControlChars(std::string_view text);

class CDBCItem {
public:
    int m_Channel = 0;          // recorder channel (record) number
    std::string m_MsgId;        // message id
    std::string m_MuxId;        // multiplexer id
    int m_MsgLength = 0;        // message length
    std::string m_MsgName;      // message name
    int m_Start = 0;            // start byte
    int m_Sign = 1;             // 1 signed, 0 unsigned
    int m_BitLength = 0;
    int m_ByteOrder = 0;        // 1 Intel, 0 Motorola
    double m_Factor = 1.0;
    double m_Offset = 0.0;
    std::string m_Name;         // signal name
    std::string m_Unit;
    int m_DataType = 0;         // DbcValueType
    double m_Min = -10.0;
    double m_Max = 10.0;
    int m_Selected = 0;         // ticked in a CAN setting dialog

    void Copy(const CDBCItem& other) { *this = other; }

    // "Ch%d,%s,%s,%d,%d,%d,%d,%d,%5.3f,%5.3f,%s,%s,%d": channel, message id,
    // multiplexer id, message length, start byte, sign, bit length, byte order,
    // factor, offset, signal name, unit, data type (locale-independent).
    std::string GetText() const;
    // Reads that form: at least 13 ","-separated fields, else false and the
    // item is unchanged. The channel is the first number in field 1 ("Ch12").
    [[nodiscard]] bool SetText(std::string_view text);
    // True when every text of the item fits a ","-separated record: no ","
    // and no control character in the ids, name and unit.
    bool TextsFitRecord() const;
    // True when the factor is not 0 but its "%5.3f" form reads as 0.
    bool FactorRoundsToZero() const;
};

class CDBCItem_Q {
public:
    int m_Channel = 0;
    std::string m_MsgId;
    std::string m_MuxId = "-1";
    int m_MsgLength = 0;
    std::string m_MsgName;
    int m_Start = 0;            // start bit
    int m_Sign = 1;
    int m_BitLength = 0;
    int m_ByteOrder = 0;
    std::string m_Factor = "1.0";
    std::string m_Offset = "0.0";
    std::string m_Name;
    std::string m_Unit;
    int m_DataType = 0;
    double m_Min = -10.0;
    double m_Max = 10.0;
    int m_Selected = 0;

    void Copy(const CDBCItem_Q& other) { *this = other; }

    // "Ch%d,%s,%s,%d,%d,%d,%d,%d,%s,%s,%s,%s,%d": as CDBCItem with the start
    // bit and the factor and offset texts as held.
    std::string GetText() const;
    // Reads that form (factor and offset kept as texts); false with fewer
    // than 13 fields, the item unchanged.
    [[nodiscard]] bool SetText(std::string_view text);
    // As CDBCItem, the factor and offset texts included.
    bool TextsFitRecord() const;
};

class CDBCData : public CTextFile {
public:
    using Item = CDBCItem;

    int m_Slot = -1;            // the card's slot, -1 when cleared
    std::string m_CroId;
    std::string m_DtoId;
    std::vector<std::unique_ptr<CDBCItem>> m_Items;
    // Signals left out because a number of theirs (factor, offset or limit) is not
    // finite: one text per signal naming its line. Filled by a read.
    std::vector<std::string> m_Invalid;

    CDBCData() = default;
    CDBCData(const CDBCData&) = delete;
    CDBCData& operator=(const CDBCData&) = delete;
    ~CDBCData() override;

    void Clear();
    void Copy(const CDBCData& other);

    // DBC lines by the CAN-P rules (16- and 32-bit signals, start byte);
    // always true.
    bool ParseLines(std::vector<std::string>& lines) override;
    // As CTextFile::Read, reading the lines one by one instead of into an
    // array first; the database changes only when the whole file was read.
    std::string Read(const std::string& path, bool wait = false) override;
    // A DBC file is never written: no lines.
    void BuildLines(std::vector<std::string>& lines) const override;
};

class CDBCData_Q : public CTextFile {
public:
    using Item = CDBCItem_Q;

    int m_Slot = -1;
    std::string m_CroId;
    std::string m_DtoId;
    int m_Ack = 0;              // acknowledge on
    int m_Term = 0;             // termination on
    std::string m_BitRate = "1M";
    std::vector<std::unique_ptr<CDBCItem_Q>> m_Items;
    // Signals left out because a number of theirs (factor, offset or limit) is not
    // finite: one text per signal naming its line. Filled by a read.
    std::vector<std::string> m_Invalid;

    CDBCData_Q() = default;
    CDBCData_Q(const CDBCData_Q&) = delete;
    CDBCData_Q& operator=(const CDBCData_Q&) = delete;
    ~CDBCData_Q() override;

    void Clear();
    void Copy(const CDBCData_Q& other);

    // DBC lines by the CAN-Q / CAN FD rules (up to 32 bits, start bit, factor
    // and offset texts); always true.
    bool ParseLines(std::vector<std::string>& lines) override;
    std::string Read(const std::string& path, bool wait = false) override;
    void BuildLines(std::vector<std::string>& lines) const override;
};
