"""The client program against the Python host's session: the host attaches the session and closes
it with a reason; the client shows the reason in a message box, which xdotool answers with Return;
then client and host both end with 0. Runs on the X server that xvfb-run provides."""

import argparse
import re
import subprocess
import sys
import time

from session_run import SessionRun

BOX_TITLE = "Warning"  # the close box has no caption of its own


def find_window(title, deadline):
    """The id of a top-level window of that name, from xwininfo (no window manager needed)."""
    pattern = re.compile(r'^\s*(0x[0-9a-f]+) "%s"' % re.escape(title), re.MULTILINE)
    while time.monotonic() < deadline:
        listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        found = pattern.search(listing)
        if found:
            return found.group(1)
        time.sleep(0.1)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--host", required=True, help="serve_session.py")
    parser.add_argument("--close-reason", default="104")
    args = parser.parse_args()
    deadline = time.monotonic() + 60
    with SessionRun(args.client, args.host, ["--close-reason", args.close_reason]) as run:
        window = find_window(BOX_TITLE, deadline)
        if window is None:
            print("no close box appeared")
            return 1
        # Without a window manager the box gets the focus from xdotool; the key is a real one (XTEST).
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        return run.finish(max(1, deadline - time.monotonic()))


if __name__ == "__main__":
    sys.exit(main())
