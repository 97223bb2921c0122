#!/usr/bin/env bash
# The database's kill campaign at length: N kills (default 500) of a child process that changes a
# database at random, each followed by a check that the reopened database is consistent and holds
# every change the child had acknowledged. Not part of CI (CTest runs 20 kills).
# Usage: scripts/kill-campaign.sh [N] [--seed S] [--dir FOLDER]
#   BUILD_DIR (default build/release) is configured first if it does not exist yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
kills=${1:-500}
[ $# -gt 0 ] && shift
build=${BUILD_DIR:-build/release}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" --target geodb_killcampaign -j 2 > /dev/null
exec "$build/tests/geodb/geodb_killcampaign" --kills "$kills" "$@"
