"""The client program when another X client destroys its windows, under the X server of
xvfb-run: the Python test host attaches a session and shows a host window through the display
component; then a small Xlib program (XDestroyWindow, as any client on the display may) destroys
every top-level window whose _NET_WM_PID is the client's. The display must still answer the host
(a system-information query, also after drawing into the gone window and moving it), and SIGTERM
must end the client with 0 and its connection closed. Exit code 0 when all of that holds."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from qvphost import handshake  # noqa: E402
from qvphost.display_peer import DisplayPeer, serve_on_main_thread  # noqa: E402
from qvphost.display_requests import Stream  # noqa: E402
from qvphost.peers import PeerError  # noqa: E402
from qvphost.server import Host  # noqa: E402
from qvphost.session import Settings  # noqa: E402
from qvphost.session_host import SESSION_CLASSES, SessionScript, session_responders  # noqa: E402

from display_scene import WINDOW, WINDOW_ID, Scene  # noqa: E402

PLAIN_TCP_WITH_PINGER = 0x2a13
DISPLAY_CHANNEL = 0x20000101 + 0x80
DISPLAY_FACTORY = 0x30000001 + 0x80
WINDOW_SURFACE = 20
BOUND = 20.0          # seconds for anything the test waits for
REPLY_BOUND = 10.0    # seconds for a reply of the display


class Fail(Exception):
    pass


class Events:
    """The host's events; notes the end of the client's connection."""

    def __init__(self):
        self.lines = []
        self.closed = threading.Event()

    def __call__(self, text):
        self.lines.append(text)
        if text == "closed":
            self.closed.set()


class KeptSession(SessionScript):
    """Attaches the session and keeps the bridge that the display peer speaks through."""

    def __init__(self):
        super().__init__(None)
        self.bridge = None

    def reported(self, peer, path):
        self.bridge = peer
        super().reported(peer, path)


def shown_at(geometry):
    listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return " %s " % geometry in listing + " "


def wait_for(condition, what):
    deadline = time.monotonic() + BOUND
    while not condition():
        if time.monotonic() > deadline:
            raise Fail("%s within %d s" % (what, BOUND))
        time.sleep(0.05)


def ask(display, when):
    started = time.monotonic()
    try:
        info = display.system_information()
    except PeerError as e:
        raise Fail("the display did not answer %s: %s" % (when, e)) from None
    if info["status"] != 1:
        raise Fail("the system information %s came with status %d" % (when, info["status"]))
    return time.monotonic() - started


def run(client, destroyer, events, script):
    if not script.attached.wait(BOUND):
        raise Fail("the session was not attached; host events %s" % events.lines[-8:])
    serve_on_main_thread(script.bridge, script.session_id)
    display = DisplayPeer(script.bridge, DISPLAY_CHANNEL, DISPLAY_FACTORY, DISPLAY_FACTORY + 1)
    display.REPLY_WAIT = REPLY_BOUND
    display.create()
    display.start_session(script.session_id)
    display.batch(Scene().requests())
    x, y, width, height = WINDOW
    wait_for(lambda: shown_at("%dx%d+%d+%d" % (width, height, x, y)), "the host window on the screen")
    ask(display, "before the windows were destroyed")

    destroyed = subprocess.run([destroyer, str(client.pid)], capture_output=True, text=True, timeout=BOUND)
    count = int(destroyed.stdout.strip() or 0)
    if destroyed.returncode != 0 or count < 2:
        raise Fail("the destroyer destroyed %d windows (code %d): %s" % (count, destroyed.returncode,
                                                                        destroyed.stderr))
    waits = [ask(display, "after its windows were destroyed")]
    # Requests on the gone window: drawing into it (which shows a window the host asked to show),
    # moving it (-7: x, y and the size as differences from them), showing it and activating it.
    moved_x, moved_y = x + 30, y + 20
    display.batch(Stream().i(-21, WINDOW_ID, -23, 1, -22, WINDOW_SURFACE, -16, 0x0000FF, -41).rect(0, 0, 40, 30)
                  .i(-7).rect(moved_x, moved_y, width - moved_x, height - moved_y).i(-4).b(1, 0).i(-63))
    waits.append(ask(display, "after requests on the gone window"))
    if shown_at("%dx%d+%d+%d" % (width, height, moved_x, moved_y)):
        raise Fail("a window of the client was shown again at the host window's new place")

    client.send_signal(signal.SIGTERM)
    started = time.monotonic()
    try:
        code = client.wait(BOUND)
    except subprocess.TimeoutExpired:
        raise Fail("SIGTERM did not end the client within %d s" % BOUND) from None
    if code != 0:
        raise Fail("the client ended with %d after SIGTERM" % code)
    if not events.closed.wait(BOUND):
        raise Fail("the client's connection was not closed")
    return ("%d windows destroyed; the display answered in %s s; SIGTERM ended the client in %.2f s"
            % (count, ", ".join("%.2f" % w for w in waits), time.monotonic() - started))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--destroyer", required=True, help="the program that destroys a process's windows")
    args = parser.parse_args()
    classes = dict(handshake.FRAMEWORK_CLASSES)
    classes.update(SESSION_CLASSES)
    classes[DisplayPeer.HOST_CLASS] = DisplayPeer.VERSION
    script = KeptSession()
    events = Events()
    host = Host(Settings(offer=PLAIN_TCP_WITH_PINGER, classes=classes, responders=session_responders(script)),
                "serve", events)
    host.serve()
    with tempfile.TemporaryDirectory(prefix="client-home-") as home:
        client = subprocess.Popen([args.client, "-h", "127.0.0.1:%d" % host.port],
                                  env=dict(os.environ, SDL_VIDEODRIVER="x11", HOME=home))
        try:
            print(run(client, args.destroyer, events, script))
            return 0
        except Fail as e:
            print("FAILED: %s" % e)
            return 1
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            host.stop()


if __name__ == "__main__":
    sys.exit(main())
