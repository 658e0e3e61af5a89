#!/usr/bin/env bash
# Runs a command in a network namespace of its own (own loopback), so that
# several end-to-end runs on one machine never fight over port 46123.
# A linked pair of private interfaces (no route out) makes the browser report
# a connection, as it does on a real machine; with only a loopback it would
# consider itself offline.
# Usage: tools/aislado.sh make test-e2e
exec unshare -n bash -c 'ip link set lo up &&
  { ip link add tmv0 type veth peer name tmv1 && ip addr add 10.254.0.1/30 dev tmv0 &&
    ip addr add 10.254.0.2/30 dev tmv1 && ip link set tmv0 up && ip link set tmv1 up; } 2>/dev/null
  exec "$@"' aislado "$@"
