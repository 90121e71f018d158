/*
 * Gives each waveform trace its display settings and its value range over the plot. The bound
 * trace looks its channel condition up again on every access, reading and writing there while it
 * exists and using the base class fields otherwise. BuildTraceList walks the recorders and creates
 * one bound trace per enabled channel, whose settings then feed MakeChScale through the virtual
 * getters.
 */
#include "monitor/logic/CCommonWaveChInfo.h"

#include <cmath>

#include "model/CRecCnd.h"
#include "monitor/logic/MoniChartLogic.h"

// The zero position sits on grid line g counted from the top. With 10 divisions, g = 3, d = 2 and
// z = 1, the bottom is 1 - 2 x 7 = -13 and the top 1 + 2 x 3 = 7.
std::optional<CScale> CCommonWaveChInfo::MakeChScale(int gridCount) const
{
    const double d = GetDivision();
    const double z = GetZeroPos();
    const int g = GetGridNo();
    // Written as !(d > 0.0) so that a NaN division is refused too.
    if (!(d > 0.0) || !std::isfinite(d) || !std::isfinite(z))
        return std::nullopt;
    const double bottom = z - d * (gridCount - g);
    const double top = z + d * g;
    // Finite inputs can still overflow here, and a grid count of 0 or a division too small beside
    // the zero position leaves no range.
    if (!std::isfinite(bottom) || !std::isfinite(top) || !(top > bottom))
        return std::nullopt;
    return CScale(bottom, top, 0.0, 0);
}

// The pointer is for immediate use: callers here fetch it afresh each time, since a kept one could
// outlive the channel.
CChCnd* CMyCommonWaveChInfo::GetChannel() const
{
    return m_Conds ? ResolveChannel(*m_Conds, m_Ref) : nullptr;
}

// This setter and those below write to one place, not both. A value set while the channel is gone
// stays in the base field and is not copied to the channel if it resolves again.
void CMyCommonWaveChInfo::SetVisible(int visible)
{
    if (CChCnd* ch = GetChannel())
        ch->GRP = visible;
    else
        CCommonWaveChInfo::SetVisible(visible);
}

void CMyCommonWaveChInfo::SetGridNo(std::int16_t gridNo)
{
    if (CChCnd* ch = GetChannel())
        ch->GRID2 = gridNo;
    else
        CCommonWaveChInfo::SetGridNo(gridNo);
}

void CMyCommonWaveChInfo::SetDivision(double division)
{
    if (CChCnd* ch = GetChannel())
        ch->GRID1 = division;
    else
        CCommonWaveChInfo::SetDivision(division);
}

void CMyCommonWaveChInfo::SetZeroPos(double zeroPos)
{
    if (CChCnd* ch = GetChannel())
        ch->GRID4 = zeroPos;
    else
        CCommonWaveChInfo::SetZeroPos(zeroPos);
}

void CMyCommonWaveChInfo::SetColor(std::uint32_t colour)
{
    if (CChCnd* ch = GetChannel())
        ch->GRID3 = colour;
    else
        CCommonWaveChInfo::SetColor(colour);
}

// Without a channel the getters return the base fields, which start at their defaults and not at
// the channel's last values.
int CMyCommonWaveChInfo::GetVisible() const
{
    const CChCnd* ch = GetChannel();
    return ch ? ch->GRP : CCommonWaveChInfo::GetVisible();
}

std::int16_t CMyCommonWaveChInfo::GetGridNo() const
{
    const CChCnd* ch = GetChannel();
    return ch ? ch->GRID2 : CCommonWaveChInfo::GetGridNo();
}

double CMyCommonWaveChInfo::GetDivision() const
{
    const CChCnd* ch = GetChannel();
    return ch ? ch->GRID1 : CCommonWaveChInfo::GetDivision();
}

double CMyCommonWaveChInfo::GetZeroPos() const
{
    const CChCnd* ch = GetChannel();
    return ch ? ch->GRID4 : CCommonWaveChInfo::GetZeroPos();
}

std::uint32_t CMyCommonWaveChInfo::GetColor() const
{
    const CChCnd* ch = GetChannel();
    return ch ? ch->GRID3 : CCommonWaveChInfo::GetColor();
}

std::vector<std::unique_ptr<CMyCommonWaveChInfo>> BuildTraceList(const CondList* conds)
{
    std::vector<std::unique_ptr<CMyCommonWaveChInfo>> out;
    if (!conds)
        return out;
    int number = 0;
    for (std::size_t r = 0; r < conds->size(); ++r) {
        const CRecCnd* cnd = (*conds)[r].get();
        // A skipped entry still uses up its index r, so each SChRef keeps pointing at the right
        // place in the list.
        if (!cnd)
            continue;
        const std::string prefix = RecorderPrefix(*conds, static_cast<int>(r));
        auto add = [&](const CChCnd& ch, const SChRef& ref) {
            // The number rises only for traces actually added, so numbers have no gaps and match
            // positions in the result.
            auto trace = std::make_unique<CMyCommonWaveChInfo>(number++, conds, ref);
            trace->SetName(prefix + ch.GetChName());
            out.push_back(std::move(trace));
        };
        for (std::size_t i = 0; i < cnd->m_Channels.size(); ++i)
            if (cnd->m_Channels[i]->ON)
                add(*cnd->m_Channels[i], SChRef{static_cast<int>(r), static_cast<int>(i), false});
        if (cnd->CALC)
            for (std::size_t k = 0; k < cnd->m_CalcCh.size(); ++k)
                if (cnd->m_CalcCh[k].ON)
                    add(cnd->m_CalcCh[k], SChRef{static_cast<int>(r), static_cast<int>(k), true});
    }
    return out;
}
