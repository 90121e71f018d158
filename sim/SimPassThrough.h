// Card commands that the program builds and passes through: CAN signal databases ("DBR",
// "DBW"), XCP ids ("CR<i>", "DT<i>"), XCP procedures ("XCR", "XCP", "XSN"), the CAN-Q
// settings ("ACK") and a card's BB information ("CAL"). What is written reads back. A database
// download ends with "XCR": the card then holds (and streams) as many channel items as the
// database occupies, which the slot inventory and "CRD 0" report from then on.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qvsim {

class SimState;
class SimRecorder;

// One signal record of a card database, fields in wire order after the record number.
struct SimCanRecord {
    int number = 0;          // channel or record number
    std::string msgId;
    std::string muxId;
    long long msgLen = 8;
    long long startByte = 0;
    long long sign = 0;
    long long bitLen = 16;
    long long byteOrder = 0;
    std::string factor = "1.000";
    std::string offset = "0.000";
    std::string name;
    std::string unit;
    long long dataType = 0;  // 0 INT16, 1 UINT16, 2 INT32, 3 UINT32, 4 FLOAT32
};

struct SimCardParams {
    int cardType = -1;                    // card the parameters were made for
    size_t items = 0;                     // and its channel items
    std::map<int, SimCanRecord> records;  // by record number; "DBR n" gives the n-th
    std::map<int, std::string> cro;       // CAN channel -> CRO id
    std::map<int, std::string> dto;       // CAN channel -> DTO id
    bool ack = true;
    std::string bitRate = "500K";
    bool termination = false;
    std::vector<std::string> xcpLines;    // "XCP" arguments since the last "XCR"
    bool dbWritten = false;               // a "DBW" since the last "XCR"
    int xcrCount = 0;
    int xsnCount = 0;
    std::string bbBlocks = "4";
    std::string bbMode = "1";
};

bool SimIsCanCard(int cardType);  // 10, 11, 12
bool SimIsCanQCard(int cardType); // 10, 12

// Parameters of the card at a slot position (a CAN card starts with a small database).
// Needs the state's mutex.
SimCardParams& SimCardParamsLocked(SimState& s, int slotPosition);
// Copy of the parameters of slot number n (1-based, in position order); locks the state.
SimCardParams SimCardParamsOf(SimRecorder& r, int slotNumber);
// Replaces the database of slot number n; locks the state. False when there is no CAN card.
bool SimSetCanDatabase(SimRecorder& r, int slotNumber, std::vector<SimCanRecord> records);

// Channel items a database occupies: 2 per 32-bit record (data types 2-4), else 1, at most 128.
size_t SimCanDatabaseItems(const SimCardParams& p);

}  // namespace qvsim
