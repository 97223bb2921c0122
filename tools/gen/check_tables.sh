#!/usr/bin/env bash
# Regenerates the constant tables of geobasics from their source data (tools/gen/data) into a
# temporary folder and compares them byte for byte with the committed sources, so that every
# figure of the country and datum tables is checked against the data it came from.
# Usage: check_tables.sh REPOSITORY_ROOT
set -euo pipefail
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
check() {  # GENERATOR CSV COMMITTED
  python3 "$root/tools/gen/$1" "$root/tools/gen/data/$2" "$tmp/$3"
  if cmp -s "$tmp/$3" "$root/geobasics/$3"; then
    echo "geobasics/$3 matches tools/gen/data/$2"
  else
    echo "geobasics/$3 differs from what tools/gen/$1 makes of tools/gen/data/$2:" >&2
    diff "$root/geobasics/$3" "$tmp/$3" | head -20 >&2
    status=1
  fi
}
check gen_datums.py datums.csv datumtable.cpp
check gen_countries.py countries.csv countries.cpp
exit $status
