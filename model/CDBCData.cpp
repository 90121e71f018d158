#include "model/CDBCData.h"

std::string GetDbcValueTypeName(int type)
{
    static const char* const kNames[] = {"INT16", "UINT16", "INT32", "UINT32", "FLOAT32"};
    if (type < 0 || type > 4) return {};
    return kNames[type];
}

void CDBCData::Clear()
{
    m_Slot = -1;
    m_CroId.clear();
    m_DtoId.clear();
    m_Items.clear();
}

void CDBCData::Copy(const CDBCData& other)
{
    if (this == &other) return;
    m_Slot = other.m_Slot;
    m_CroId = other.m_CroId;
    m_DtoId = other.m_DtoId;
    m_Items.clear();
    m_Items.reserve(other.m_Items.size());
    for (const auto& item : other.m_Items)
        m_Items.push_back(std::make_unique<CDBCItem>(*item));
}

void CDBCData_Q::Clear()
{
    m_Slot = -1;
    m_CroId.clear();
    m_DtoId.clear();
    m_Ack = 0;
    m_Term = 0;
    m_BitRate = "1M";
    m_Items.clear();
}

void CDBCData_Q::Copy(const CDBCData_Q& other)
{
    if (this == &other) return;
    m_Slot = other.m_Slot;
    m_CroId = other.m_CroId;
    m_DtoId = other.m_DtoId;
    m_Ack = other.m_Ack;
    m_Term = other.m_Term;
    m_BitRate = other.m_BitRate;
    m_Items.clear();
    m_Items.reserve(other.m_Items.size());
    for (const auto& item : other.m_Items)
        m_Items.push_back(std::make_unique<CDBCItem_Q>(*item));
}
