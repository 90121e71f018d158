// Handle table: 32-bit handles (never 0, unique, from a monotonic counter) -> device links.
#pragma once

#include <memory>

#include "devlink/qv580ctrl.h"
#include "devlink/qv580dll.h"

namespace devlink {

QvHandle register_link(std::shared_ptr<qv580ctrldll> link);
// The link of an open handle; null for 0 or a handle that is not open. The returned pointer
// keeps the link alive for the caller even when another thread closes the handle meanwhile.
std::shared_ptr<qv580ctrldll> find_link(QvHandle handle);
// Takes the link out of the table (null when the handle is not open).
std::shared_ptr<qv580ctrldll> remove_link(QvHandle handle);
size_t open_link_count();

} // namespace devlink
