#!/usr/bin/env python3
"""Serves one session on 127.0.0.1 over plain TCP: prints "port N", lets the client set up its
program monitor, bridge, pinger and session, attaches the session, closes it with the reason, and
exits 0 once the client has replied and closed the connection (1 on a broken rule, a missing or
false reply, or the deadline). Without a close reason the session stays until the client leaves.
With --silent-pinger the client's pings go unanswered. Events go to standard output, as the test
host prints them."""

import argparse
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from qvphost import handshake  # noqa: E402
from qvphost.bridge import BRIDGE_CLASS  # noqa: E402
from qvphost.server import Host, Output  # noqa: E402
from qvphost.session import Settings  # noqa: E402
from qvphost.session_host import SESSION_CLASSES, SessionScript, session_responders  # noqa: E402

# Plain TCP with compression and framing; the host enables the pinger.
PLAIN_TCP_WITH_PINGER = 0x2a13


class WatchingOutput(Output):
    """Prints the events and notes the end of the connection."""

    def __init__(self):
        super().__init__()
        self.closed = threading.Event()

    def __call__(self, text):
        super().__call__(text)
        if text == "closed" or text.startswith("violation"):
            self.closed.set()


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
    parser.add_argument("--deadline", type=float, default=60.0)
    args = parser.parse_args()
    if args.port != 0:
        parser.error("only --port 0 (a free port) is served")
    report_client_classes()
    script = SessionScript(args.close_reason, pinger_answers=not args.silent_pinger)
    classes = dict(handshake.FRAMEWORK_CLASSES)
    classes.update(SESSION_CLASSES)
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
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
