#!/bin/sh
# Runs the command under openbox on the current X display: starts the window manager, waits until
# it has finished its start-up (its --startup command runs then), runs the command, and stops the
# window manager by its pid. Exits with the command's status (1 when openbox did not come up).
# Both run with a scratch HOME, removed at the end, so that openbox's cache and log and whatever
# the command writes there stay out of the user's own.
set -u
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/home" || exit 1
HOME="$dir/home"
export HOME
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
mkfifo "$dir/ready" || exit 1
openbox --sm-disable --startup "sh -c 'echo > \"$dir/ready\"'" 2>/dev/null &
manager=$!
if ! timeout 30 cat "$dir/ready" >/dev/null; then
    echo "openbox did not start" >&2
    kill "$manager" 2>/dev/null
    exit 1
fi
"$@"
status=$?
kill "$manager"
wait "$manager"
exit "$status"
