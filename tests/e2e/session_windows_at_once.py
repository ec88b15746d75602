"""The client program against the Python host's session, whose display sends twenty batches of
500 window creations each at once, ahead of the answer to a ping: the display channel's ring fills
while the client's main thread makes the windows, and the connection's reading thread waits for
room meanwhile, the answer unread behind the windows. The display must then answer a request that
needs a reply on the first connection (no second one comes), and the close must end both programs
with 0. Runs on the X server that xvfb-run provides."""

import argparse
import subprocess
import sys

from session_run import SessionRun

# Seconds the host waits for the display's reply and the end of the connection; the client then
# has a little longer to exit.
BOUND = 240
EXIT_BOUND = 30


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--host", required=True, help="serve_session.py")
    parser.add_argument("--windows", default="20x500", help="BATCHESxWINDOWS")
    args = parser.parse_args()
    with SessionRun(args.client, args.host, ["--display-windows", args.windows, "--close-reason", "1",
                                             "--deadline", str(BOUND)]) as run:
        # The host ends with the first connection (a client that drops it and connects again
        # fails the run at once) or at its deadline.
        for line in run.host.stdout:
            print(line, end="", flush=True)
        host_rc = run.host.wait()
        if host_rc != 0:
            print("host %d: the display did not answer on the first connection" % host_rc)
            return 1
        try:
            client_rc = run.client.wait(timeout=EXIT_BOUND)
        except subprocess.TimeoutExpired:
            print("the client did not exit within %d s of the close" % EXIT_BOUND)
            return 1
        print("client %d host %d" % (client_rc, host_rc))
        return 0 if client_rc == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
