/*
 * Packs the source of a material drag into a short text and forwards the toolkit's drop callbacks
 * to CMyGridCtrl. OnEnter, OnDragOver and OnDrop test the position with g_RunningSource; OnData
 * then reads the source from the transferred data and lets the grid apply the drop.
 */
#include "editor/CMaterialDropTarget.h"

#include "editor/CMyGridCtrl.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const void* g_RunningSource = nullptr;

} // namespace

const wxDataFormat& CMaterialDataObject::Format()
{
    static const wxDataFormat format("application/x-qv580ctl-materials");
    return format;
}

CMaterialDataObject::CMaterialDataObject(const void* source) : wxCustomDataObject(Format())
{
    if (source) {
        // Process 1234 and address 0x7f10 give "1234:7f10". Source() parses the same format, so
        // the two must change together.
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%ld:%" PRIxPTR, static_cast<long>(::getpid()),
                                    reinterpret_cast<std::uintptr_t>(source));
        // The length leaves out the terminating zero; Source() rebuilds the string from the stored
        // size.
        SetData(static_cast<std::size_t>(n), text);
    }
}

const void* CMaterialDataObject::Source() const
{
    const std::string text(static_cast<const char*>(GetData()), GetSize());
    long pid = 0;
    std::uintptr_t address = 0;
    if (std::sscanf(text.c_str(), "%ld:%" SCNxPTR, &pid, &address) != 2 || pid != static_cast<long>(::getpid()))
        return nullptr;
    return reinterpret_cast<const void*>(address);
}

// The base class takes ownership of the data object.
CMaterialDropTarget::CMaterialDropTarget(CMyGridCtrl* grid)
    : wxDropTarget(new CMaterialDataObject), m_grid(grid)
{
    SetDefaultAction(wxDragCopy);
}

const void* CMaterialDropTarget::RunningDragSource()
{
    return g_RunningSource;
}

void CMaterialDropTarget::SetRunningDragSource(const void* source)
{
    g_RunningSource = source;
}

wxDragResult CMaterialDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def)
{
    return OnDragOver(x, y, def);
}

wxDragResult CMaterialDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult)
{
    return m_grid->MaterialDragOver(wxPoint(x, y), g_RunningSource) ? wxDragCopy : wxDragNone;
}

void CMaterialDropTarget::OnLeave()
{
    m_grid->MaterialDragLeave();
}

bool CMaterialDropTarget::OnDrop(wxCoord x, wxCoord y)
{
    // Accepting leaves the highlight on until DropMaterials removes it; a refusal has to remove it
    // here.
    if (m_grid->MaterialDragOver(wxPoint(x, y), g_RunningSource))
        return true;
    m_grid->MaterialDragLeave();
    return false;
}

wxDragResult CMaterialDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult)
{
    // GetData fills the data object, so Source() must not be read before it.
    if (!GetData()) {
        m_grid->MaterialDragLeave();
        return wxDragNone;
    }
    const auto* data = static_cast<CMaterialDataObject*>(GetDataObject());
    return m_grid->DropMaterials(wxPoint(x, y), data->Source()) ? wxDragCopy : wxDragNone;
}
