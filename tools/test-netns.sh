#!/bin/sh
# Runs one test program in a network namespace of its own that holds only loopback, so
# tests that serve simulated recorders on the fixed ports of 127.0.0.x never meet each
# other, whatever runs beside them. Where the system refuses a namespace the program
# runs as it is (discovery stays restricted by QV580_NET_INTERFACES=lo).
if [ "${QV_TEST_NETNS:-1}" != "0" ]; then
  if unshare --net true 2>/dev/null; then
    exec unshare --net sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "$@"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "$@"
  fi
fi
exec "$@"
