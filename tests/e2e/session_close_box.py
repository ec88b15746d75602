"""The client program against the Python host's session: the host attaches the session and closes
it with a reason; the client shows the reason in a message box, which xdotool answers with Return;
then client and host both end with 0. Runs on the X server that xvfb-run provides."""

import argparse
import os
import re
import subprocess
import sys
import time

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
    host = subprocess.Popen([sys.executable, args.host, "--port", "0", "--close-reason", args.close_reason],
                            stdout=subprocess.PIPE, text=True)
    port = host.stdout.readline().split()[1]
    env = dict(os.environ, SDL_VIDEODRIVER="x11")
    client = subprocess.Popen([args.client, "-h", "127.0.0.1:" + port], env=env)
    try:
        window = find_window(BOX_TITLE, deadline)
        if window is None:
            print("no close box appeared")
            return 1
        # Without a window manager the box gets the focus from xdotool; the key is a real one (XTEST).
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        client_rc = client.wait(timeout=max(1, deadline - time.monotonic()))
        events, _ = host.communicate(timeout=max(1, deadline - time.monotonic()))
        print(events)
        print("client %d host %d" % (client_rc, host.returncode))
        return 0 if client_rc == 0 and host.returncode == 0 else 1
    finally:
        for process in (client, host):
            if process.poll() is None:
                process.kill()
                process.wait()


if __name__ == "__main__":
    sys.exit(main())
