/*
 * Puts one length check before the link's command call; a command of exactly max_command_length
 * bytes is still sent.
 */
#include "devlink/link_access.h"

#include "devlink/trace.h"

std::string exchange(qv580ctrl& link, const std::string& command) {
    if (command.size() > qv580ctrl::max_command_length) {
        devlink::trace("command too long (%zu bytes), not sent.\n", command.size());
        return {};
    }
    return link.command_base_qv580(command);
}
