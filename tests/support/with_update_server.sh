#!/usr/bin/env bash
# Runs a command while the update check's test server runs:
#   with_update_server.sh COMMAND [ARGS...]
# The command finds the server's description (ports, CA, request log) in the
# file named by KRN_UPDATE_SERVER. The server and its certificates are gone
# afterwards, however the command ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/krn-update-server.XXXXXX)
node "$here/update_server.mjs" "$dir" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 1 300); do
  [ -f "$dir/server.json" ] && break
  kill -0 "$server" 2>/dev/null || { echo "the test server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -f "$dir/server.json" ] || { echo "the test server did not start in time" >&2; exit 1; }
export KRN_UPDATE_SERVER="$dir/server.json"
"$@"
