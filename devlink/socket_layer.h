// Internal helpers shared by the socket classes.
#pragma once

namespace devlink {

void count_socket_object();
void uncount_socket_object();
// How often the layer came up (first live object) and went down (last object gone).
int socket_layer_startups();
int socket_layer_cleanups();

// Waits until fd is readable (data, end of stream or an error to report) for at most
// timeout_s seconds. 1: readable; 0: time-out; -1: poll failed; -2: woke without a readable
// state (invalid socket).
int wait_readable(int fd, int timeout_s);

} // namespace devlink
