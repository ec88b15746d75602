#!/bin/sh
# Runs the command under openbox on the current X display: starts the window manager, waits until
# it has finished its start-up (its --startup command runs then), runs the command, and stops the
# window manager by its pid. Exits with the command's status (1 when openbox did not come up).
set -u
dir=$(mktemp -d) || exit 1
mkfifo "$dir/ready" || exit 1
openbox --sm-disable --startup "sh -c 'echo > \"$dir/ready\"'" 2>/dev/null &
manager=$!
if ! timeout 30 cat "$dir/ready" >/dev/null; then
    echo "openbox did not start" >&2
    kill "$manager" 2>/dev/null
    rm -r "$dir"
    exit 1
fi
rm -r "$dir"
"$@"
status=$?
kill "$manager"
wait "$manager"
exit "$status"
