/*
 * Looks up a channel by position on each call, so the pointer fits the list as it is now.
 */
#include "monitor/logic/SChRef.h"

#include "model/CRecCnd.h"

CChCnd* ResolveChannel(const CondList& conds, const SChRef& ref)
{
    // Signs are tested before the casts, where -1 would become a huge index.
    if (ref.rec < 0 || ref.rec >= static_cast<int>(conds.size()) || ref.index < 0)
        return nullptr;
    CRecCnd* cnd = conds[static_cast<std::size_t>(ref.rec)].get();
    if (!cnd)
        return nullptr;
    if (ref.calc)
        return ref.index < CRecCnd::kCalcCount ? &cnd->m_CalcCh[static_cast<std::size_t>(ref.index)] : nullptr;
    if (ref.index >= static_cast<int>(cnd->m_Channels.size()))
        return nullptr;
    return cnd->m_Channels[static_cast<std::size_t>(ref.index)].get();
}
