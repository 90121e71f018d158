#include "model/KbtApi.h"

namespace {

const SKbtApi kReal = {
    KbtOpenQv580,       KbtCloseQv580,       KbtGetStatus,       KbtQv580Exist,
    KbtGetINQ,          KbtGetScCondition,   KbtSetScCondition,  KbtGetAcqCondition,
    KbtSetAcqCondition, KbtGetSyncMode,      KbtSetSyncMode,     KbtCardExist,
    KbtGetDataStatus,   KbtDoBalanceAll,     KbtDoBalanceSpecifyCh, KbtGetBalanceAll,
    KbtSetRtc,          KbtGetRtc,           KbtSetCommand,      KbtGetCommand,
    KbtGotoArmed,       KbtStopArmed,        KbtStartAcq,        KbtStopAcq,
    KbtSetOnlineCtrl,   KbtGetRealDataCount, KbtGetRealData,     KbtGetRealDataLost,
    KbtGetUnlistedCardEntry,
    KbtGetStreamStatus,
};

const SKbtApi* g_Installed = &kReal;

} // namespace

const SKbtApi& RealKbtApi() { return kReal; }

const SKbtApi& Kbt() { return *g_Installed; }

const SKbtApi* SetKbtApi(const SKbtApi* api)
{
    const SKbtApi* previous = g_Installed;
    g_Installed = api ? api : &kReal;
    return previous;
}
