// How the command functions reach a link and its command connection.
#pragma once

#include <memory>
#include <string>

#include "devlink/link_table.h"
#include "devlink/qv580ctrl.h"

// The link of a handle; null for 0 or a handle that is not open.
inline std::shared_ptr<qv580ctrldll> link_of(QvHandle handle) {
    return handle == 0 ? nullptr : devlink::find_link(handle);
}

// One command exchange. A command longer than the recorder's command buffer is refused:
// nothing is sent and the reply is empty.
std::string exchange(qv580ctrl& link, const std::string& command);
