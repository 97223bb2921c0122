#!/usr/bin/env bash
# The orvgdb tool from several processes at once and on files it replaces: two shells adding towns
# and storing objects in one database store every acknowledged change exactly once and each object
# reads back its own bytes; a database in use is reported after --lock-timeout; objects from files
# of unknown size are read to their end; outputs written through a symbolic link replace the
# link's target and keep its mode.
# Usage: orvgdb_concurrent.sh ORVGDB WORKDIR
set -u
tool=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
rounds=25

"$tool" create db >/dev/null || { echo "FAIL: create" >&2; exit 1; }

# One shell: rounds of add-town and put, each change's acknowledgement appended to acks.P.
worker() {
  local p=$1 i
  for ((i = 1; i <= rounds; i++)); do
    if out=$("$tool" add-town db "p$p-$i" "$i" "$p" --lock-timeout 60000 2>&1); then
      echo "town p$p-$i" >>"acks.$p"
    else
      echo "add-town p$p-$i: $out" >>"errors.$p"
    fi
    # Objects of different lengths and contents per process and round.
    head -c $((100 + 37 * i + 500 * p)) /dev/urandom >"obj.$p.$i"
    if out=$("$tool" put db "obj.$p.$i" --lock-timeout 60000 2>&1); then
      entry=$(printf '%s\n' "$out" | sed -n 's/^stored as entry \([0-9]*\) .*/\1/p')
      echo "object $entry obj.$p.$i" >>"acks.$p"
    else
      echo "put obj.$p.$i: $out" >>"errors.$p"
    fi
  done
}
worker 1 &
w1=$!
worker 2 &
w2=$!
wait $w1 $w2
cat errors.* 2>/dev/null | sed 's/^/  /' >&2
[ ! -e errors.1 ] && [ ! -e errors.2 ] || fail "changes failed while another process used the database"
acked=$(cat acks.1 acks.2 | wc -l)
[ "$acked" -eq $((4 * rounds)) ] || fail "$acked changes acknowledged, expected $((4 * rounds))"
items=$("$tool" info db | sed -n 's/^items: *//p')
[ "$items" = "$acked" ] || fail "$acked changes acknowledged, $items items stored"
"$tool" list db >list.txt
ids=$(tail -n +2 list.txt | cut -f2 | sort | uniq -d)
[ -z "$ids" ] || fail "identifiers stored twice: $ids"
for p in 1 2; do
  for ((i = 1; i <= rounds; i++)); do
    n=$(cut -f4 list.txt | grep -cx "p$p-$i")
    [ "$n" = 1 ] || fail "town p$p-$i stored $n times"
  done
done
cat acks.1 acks.2 | grep '^object' | while read -r _ entry source; do
  "$tool" get db "$entry" back.bin >/dev/null 2>&1 || { echo "get $entry failed" >>mismatch; continue; }
  cmp -s back.bin "$source" || echo "object $entry does not read back $source" >>mismatch
done
[ ! -e mismatch ] || fail "$(cat mismatch)"

# A database in use: any holder of its lock file keeps it closed; --lock-timeout bounds the wait.
if command -v flock >/dev/null; then
  flock db.orvglock "$tool" info db --lock-timeout 0 >out.txt 2>err.txt
  status=$?
  [ $status -eq 1 ] || fail "info on a locked database: exit $status"
  grep -q 'database ".*db" is in use' err.txt || fail "no \"in use\" message: $(cat err.txt)"
  flock db.orvglock "$tool" add-town db locked 1 1 --lock-timeout 100 >/dev/null 2>&1 && fail "add-town on a locked database"
  "$tool" info db --lock-timeout 0 >/dev/null || fail "info after the lock was released"
fi
"$tool" info db --lock-timeout -1 >/dev/null 2>&1
[ $? -eq 2 ] || fail "a negative --lock-timeout is no usage error"
"$tool" --help | grep -q -- '--lock-timeout' || fail "--help does not document --lock-timeout"

# The lock file is one of the database's own files: no output replaces it.
if command -v flock >/dev/null; then
  flock db.orvglock true
  ln -s db.orvglock locklink
  "$tool" export db db.orvglock >/dev/null 2>err.txt && fail "export onto the lock file"
  grep -q "database's own file" err.txt || fail "export onto the lock file: $(cat err.txt)"
  "$tool" get db 2 locklink >/dev/null 2>err.txt && fail "get onto a link to the lock file"
  rm -f locklink db.orvglock
fi

# Files whose size the system reports as 0 are read to their end.
out=$("$tool" put db /proc/self/status 2>&1) || fail "put /proc/self/status: $out"
case $out in
  *"(0 bytes)"*) fail "put /proc/self/status stored nothing: $out" ;;
esac

# Outputs through a symbolic link replace the link's target, which keeps its mode.
printf 'old\n' >real.geojson
chmod 600 real.geojson
ln -s real.geojson link.geojson
"$tool" export db link.geojson >/dev/null 2>&1 || fail "export through a link"
[ -L link.geojson ] || fail "export replaced the symbolic link by a file"
grep -q FeatureCollection real.geojson || fail "export did not reach the link's target"
[ "$(stat -c %a real.geojson)" = 600 ] || fail "export changed the mode to $(stat -c %a real.geojson)"
printf 'old\n' >real.bin
chmod 640 real.bin
ln -s real.bin link.bin
entry=$(grep '^object' acks.1 | head -1 | cut -d' ' -f2)
source=$(grep '^object' acks.1 | head -1 | cut -d' ' -f3)
"$tool" get db "$entry" link.bin >/dev/null 2>&1 || fail "get through a link"
[ -L link.bin ] || fail "get replaced the symbolic link by a file"
cmp -s real.bin "$source" || fail "get did not reach the link's target"
[ "$(stat -c %a real.bin)" = 640 ] || fail "get changed the mode to $(stat -c %a real.bin)"
ls -A | grep -qE 'orvgdb-|\.tmp|orvglock' && fail "temporary or lock files left: $(ls -A | grep -E 'orvgdb-|\.tmp|orvglock')"

[ $failures -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
