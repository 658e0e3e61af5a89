#!/usr/bin/env bash
# Runs a command in a network namespace of its own (own loopback), so that
# several end-to-end runs on one machine never fight over port 46123.
# Usage: tools/aislado.sh make test-e2e
exec unshare -n bash -c 'ip link set lo up && exec "$@"' aislado "$@"
