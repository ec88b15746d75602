"""SIGTERM while a message box is open, under the X server of xvfb-run: before a session (the box
of a host that cannot be reached) and during one (the Python host closes the session with reason
104, whose box the client shows before it answers the close). The client must end within 2 s of
the signal, the box with it, and a session's close must still be answered (the host then ends
with 0). Exit code 0 when every case holds; each case prints what it saw."""

import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from session_close_box import find_window  # noqa: E402
from session_run import SessionRun  # noqa: E402

SIGNAL_BOUND = 2.0   # seconds from the signal to the client's end
BOUND = 30.0         # seconds for the box to appear and for the host to end


def unused_port():
    """A port of 127.0.0.1 that nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def box_processes(client):
    """The client's child processes: the process SDL shows a box from."""
    try:
        with open("/proc/%d/task/%d/children" % (client.pid, client.pid)) as f:
            return [int(pid) for pid in f.read().split()]
    except OSError:
        return []


def end_with_signal(client, title, number):
    """Sends the signal once the box is on the screen; the seconds the client took to end."""
    window = find_window(title, time.monotonic() + BOUND)
    if window is None:
        raise AssertionError("no box %r appeared" % title)
    boxes = box_processes(client)
    client.send_signal(number)
    sent = time.monotonic()
    try:
        code = client.wait(BOUND)
    except subprocess.TimeoutExpired:
        raise AssertionError("the client did not end within %d s of the signal" % BOUND) from None
    took = time.monotonic() - sent
    if took > SIGNAL_BOUND:
        raise AssertionError("the client took %.2f s to end (code %d)" % (took, code))
    left = [pid for pid in boxes if os.path.exists("/proc/%d" % pid)]
    if left:
        raise AssertionError("the box's processes %s outlived the client" % left)
    if find_window(title, time.monotonic() + 0.5) == window:
        raise AssertionError("the box %s is still on the screen" % window)
    return took


def before_a_session(client_path, number):
    with tempfile.TemporaryDirectory(prefix="client-home-") as home:
        client = subprocess.Popen([client_path, "-h", "127.0.0.1:%d" % unused_port()],
                                  env=dict(os.environ, SDL_VIDEODRIVER="x11", HOME=home))
        try:
            return "ended %.2f s after the signal" % end_with_signal(client, "Marquel Tolvane", number)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()


def at_the_close_of_a_session(client_path, host_path, number):
    with SessionRun(client_path, host_path, ["--close-reason", "104"]) as run:
        took = end_with_signal(run.client, "Warning", number)
        try:
            events, _ = run.host.communicate(timeout=BOUND)
        except subprocess.TimeoutExpired:
            raise AssertionError("the host did not end within %d s" % BOUND) from None
        if run.host.returncode != 0:
            raise AssertionError("the host ended with %d (its close unanswered?): %s"
                                 % (run.host.returncode, events.split()[-12:]))
        return "ended %.2f s after the signal; the host's close was answered" % took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--host", required=True, help="serve_session.py")
    args = parser.parse_args()
    cases = [
        ("SIGTERM, the box of a host that cannot be reached", lambda: before_a_session(args.client, signal.SIGTERM)),
        ("SIGINT, the box of a host that cannot be reached", lambda: before_a_session(args.client, signal.SIGINT)),
        ("SIGTERM, the close box of reason 104",
         lambda: at_the_close_of_a_session(args.client, args.host, signal.SIGTERM)),
    ]
    failed = 0
    for name, case in cases:
        try:
            print("%s: %s" % (name, case()), flush=True)
        except AssertionError as e:
            print("%s: FAILED: %s" % (name, e), flush=True)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
