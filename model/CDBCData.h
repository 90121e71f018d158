// CAN signal databases: the signals a CAN card decodes into channels.
// CDBCData / CDBCItem hold a CAN-P card's signals (factor and offset as
// numbers); CDBCData_Q / CDBCItem_Q those of a CAN-Q or CAN FD card (factor
// and offset as the texts written in the database). CDevice fills them from a
// card; the DBC file reader and the DCD files fill them from files.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Sample type names by data type code: "INT16", "UINT16", "INT32", "UINT32",
// "FLOAT32"; empty for any other code.
std::string GetDbcValueTypeName(int type);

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
    int m_DataType = 0;         // 0 INT16, 1 UINT16, 2 INT32, 3 UINT32, 4 FLOAT32
    double m_Min = -10.0;
    double m_Max = 10.0;
    int m_Selected = 0;         // ticked in a CAN setting dialog

    void Copy(const CDBCItem& other) { *this = other; }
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
};

class CDBCData {
public:
    int m_Slot = -1;            // the card's slot, -1 when cleared
    std::string m_CroId;
    std::string m_DtoId;
    std::vector<std::unique_ptr<CDBCItem>> m_Items;

    void Clear();
    void Copy(const CDBCData& other);
};

class CDBCData_Q {
public:
    int m_Slot = -1;
    std::string m_CroId;
    std::string m_DtoId;
    int m_Ack = 0;              // acknowledge on
    int m_Term = 0;             // termination on
    std::string m_BitRate = "1M";
    std::vector<std::unique_ptr<CDBCItem_Q>> m_Items;

    void Clear();
    void Copy(const CDBCData_Q& other);
};
