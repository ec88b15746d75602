#!/usr/bin/env python3
"""Serves one session on 127.0.0.1 over plain TCP: prints "port N", lets the client set up its
program monitor, bridge, pinger and session, attaches the session, closes it with the reason, and
exits 0 once the client has replied and closed the connection (1 on a broken rule, a missing or
false reply, or the deadline). Without a close reason the session stays until the client leaves.
With --silent-pinger the client's pings go unanswered. With --display-windows the host's display
sends its window batches at once, ahead of a ping's answer, and then asks for the client's system
information before the close; the exit is then 0 only when that reply came on the first
connection and no other connection followed. Events go to standard output, as the test host prints them."""

import argparse
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from qvphost import handshake, wire  # noqa: E402
from qvphost.bridge import BRIDGE_CLASS  # noqa: E402
from qvphost.display_peer import DisplayPeer, serve_on_main_thread, window_creations  # noqa: E402
from qvphost.peers import PeerError  # noqa: E402
from qvphost.server import Host, Output  # noqa: E402
from qvphost.session import Settings  # noqa: E402
from qvphost.session_host import CLOSE_SESSION, SESSION_CLASSES, SessionScript, session_responders  # noqa: E402

# Plain TCP with compression and framing; the host enables the pinger.
PLAIN_TCP_WITH_PINGER = 0x2a13
# The display's channel and its factory and product ids: the host's, above the client's own.
DISPLAY_CHANNEL = 0x20000181
DISPLAY_FACTORY = 0x30000081
# Windows of this size cost the client's main thread a few milliseconds each to make and show.
WINDOW_SIZE = (300, 200)


class WatchingOutput(Output):
    """Prints the events and notes the end of the connection."""

    def __init__(self):
        super().__init__()
        self.closed = threading.Event()

    def __call__(self, text):
        super().__call__(text)
        if text == "closed" or text.startswith("violation"):
            self.closed.set()


class DisplayWindowsScript(SessionScript):
    """Once the session is attached: the display on a channel that the session's processor serves
    (the client's main thread) and its session started. At the next ping the window batches go
    out one after the other without waiting, ahead of the ping's answer, which then waits for the
    client behind them; the display then asks for the system information, and the close follows
    its reply. The display runs on a thread of its own, so that the host's reading thread goes on
    reading meanwhile."""

    def __init__(self, close_reason, batches, windows, reply_wait):
        super().__init__(None)
        self.later_close = close_reason
        self.windows = batches * windows
        self.batches = [window_creations(1 + number * windows, windows, *WINDOW_SIZE) for number in range(batches)]
        self.reply_wait = reply_wait
        self.display = None
        self.ready = threading.Event()
        self.sent = threading.Event()
        self.display_answered = threading.Event()

    def reported(self, peer, path):
        first = not self.attached.is_set()
        super().reported(peer, path)
        # A session reported again came on a new connection: the display stays with the first.
        if first:
            threading.Thread(target=self._display, args=(peer, path), daemon=True).start()

    def before_pinger_answer(self):
        if not self.ready.is_set() or self.sent.is_set():
            return
        for creations in self.batches:
            self.display.batch(creations)
        self.display.bridge.session.event("display windows %d in %d batches, %d bytes" % (
            self.windows, len(self.batches), sum(len(creations.out) for creations in self.batches)))
        self.sent.set()

    def _display(self, peer, path):
        serve_on_main_thread(peer, self.session_id)
        display = DisplayPeer(peer, DISPLAY_CHANNEL, DISPLAY_FACTORY, DISPLAY_FACTORY + 1)
        display.REPLY_WAIT = self.reply_wait
        display.create()
        display.start_session(self.session_id)
        self.display = display
        self.ready.set()
        if not self.sent.wait(self.reply_wait):
            peer.session.event("display: no ping to send the windows before")
            return
        started = time.monotonic()
        try:
            info = display.system_information()
        except PeerError as e:
            peer.session.event("display silent: %s" % e)
            return
        peer.session.event("display answered status %d after %.1f s" % (info["status"], time.monotonic() - started))
        self.display_answered.set()
        if self.later_close is not None:
            peer.send_request(path, CLOSE_SESSION, wire.Writer().int(self.later_close).data)
            peer.session.event("close %d" % self.later_close)


def report_client_classes():
    """Prints the classes of the client's version map once the handshake has read them."""
    original = handshake.HostHandshake.run

    def run(self, source, layer):
        ok = original(self, source, layer)
        print("classes %s" % " ".join(sorted(self.client_classes)), flush=True)
        return ok

    handshake.HostHandshake.run = run


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=0, help="0: a free port")
    parser.add_argument("--close-reason", type=int, default=None,
                        help="close the session with this reason (without: keep it until the client leaves)")
    parser.add_argument("--offer", type=lambda v: int(v, 0), default=PLAIN_TCP_WITH_PINGER,
                        help="the options the host offers (without 0x2 the client makes no pinger)")
    parser.add_argument("--bridge-revision", type=int, default=None,
                        help="the revision of the host's bridge class (2 or less: the client cannot relay)")
    parser.add_argument("--silent-pinger", action="store_true",
                        help="answer none of the client's pings (the client's pinger then ends the session)")
    parser.add_argument("--display-windows", type=lambda v: tuple(int(n) for n in v.split("x")), default=None,
                        metavar="BATCHESxWINDOWS", help="window batches that the display sends at once after the attach")
    parser.add_argument("--deadline", type=float, default=60.0)
    args = parser.parse_args()
    if args.port != 0:
        parser.error("only --port 0 (a free port) is served")
    report_client_classes()
    classes = dict(handshake.FRAMEWORK_CLASSES)
    classes.update(SESSION_CLASSES)
    if args.display_windows is not None:
        batches, windows = args.display_windows
        script = DisplayWindowsScript(args.close_reason, batches, windows, args.deadline)
        classes[DisplayPeer.HOST_CLASS] = DisplayPeer.VERSION
    else:
        script = SessionScript(args.close_reason, pinger_answers=not args.silent_pinger)
    if args.bridge_revision is not None:
        classes[BRIDGE_CLASS] = (4, 0, args.bridge_revision, 0)
    settings = Settings(offer=args.offer, classes=classes, responders=session_responders(script))
    output = WatchingOutput()
    host = Host(settings, "serve", output)
    host.serve()
    ended = output.closed.wait(args.deadline)
    host.stop()
    violations = sum(len(s.violations) for s in host.sessions)
    if args.close_reason is None:
        ok = ended and violations == 0 and script.attached.is_set()
    else:
        ok = ended and violations == 0 and script.close_answered()
    if args.display_windows is not None:
        connections = len(host.sessions)
        print("connections %d" % connections, flush=True)
        ok = ok and script.display_answered.is_set() and connections == 1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
