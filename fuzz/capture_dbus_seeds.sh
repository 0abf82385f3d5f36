#!/bin/bash
# Writes the seeds of fuzz_dbuswire: what a real session bus sends, captured by a monitor on a
# bus of its own with the real accessibility bus launcher: the whole stream ("session"), and
# cut from it the answer to GetAll ("reply"), the PropertiesChanged signal ("changed"), the
# launcher's NameOwnerChanged ("owner") and an error ("error"); and a published bus address.
#
#   fuzz/capture_dbus_seeds.sh fuzz/corpus/dbuswire      (needs dbus-daemon, at-spi2-core, python3)
set -euo pipefail
out=$(realpath "$1")
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/session.sh" <<'INNER'
set -euo pipefail
dbus-monitor --session --binary >"$1/raw" &
monitor=$!
# The monitor has begun once it has heard of its own name (the first bytes it writes).
for _ in $(seq 200); do [ -s "$1/raw" ] && break; sleep 0.05; done
a11y() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties."$@" >/dev/null; }
a11y Set string:org.a11y.Status string:IsEnabled variant:boolean:true
a11y GetAll string:org.a11y.Status
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetNameOwner string:org.nobody >/dev/null 2>&1 || true
# What the monitor heard last has come once the bus answers one more question.
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null
kill "$monitor"
wait "$monitor" || true
INNER
HOME=$scratch GSETTINGS_BACKEND=memory dbus-run-session -- bash "$scratch/session.sh" "$scratch" 2>/dev/null
python3 - "$scratch/raw" "$out" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
out = sys.argv[2]
open(f'{out}/session', 'wb').write(data)
picks = {}
at = 0
while at + 16 <= len(data):
    order = '<' if data[at:at + 1] == b'l' else '>'
    body, _, fields = struct.unpack(order + 'III', data[at + 4:at + 16])
    message = data[at:at + (16 + fields + 7) // 8 * 8 + body]
    kind = message[1]
    if kind == 2 and b'a{sv}' in message: picks['reply'] = message
    if kind == 4 and b'PropertiesChanged' in message: picks['changed'] = message
    if kind == 4 and b'NameOwnerChanged' in message and b'org.a11y.Bus' in message: picks['owner'] = message
    if kind == 3: picks['error'] = message
    at += len(message)
for name, message in picks.items():
    open(f'{out}/{name}', 'wb').write(message)
PY
printf 'unix:path=/run/user/1000/bus;unix:abstract=/tmp/dbus-x%%20y,guid=00112233445566778899aabbccddeeff;autolaunch:' \
  >"$out/address"
ls -l "$out"
