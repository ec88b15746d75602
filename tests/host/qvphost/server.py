"""The listener on 127.0.0.1 (a free port) and the script interface: events are printed as lines
on stdout, commands are read as lines from stdin. The host stops by itself at its deadline or
when stdin closes.

Commands:
  send ID PATH HEX   a request to the client (PATH: ids joined by commas, "-" for the
                     connection; HEX: the arguments, "-" for none)
  ping               request 0x100B to the client's connection; its reply shows as "reply - 01"
  close              ends the current connection
  release            a fault that stopped reading the connection reads again (faults.py)
  quit
Events: "port N", "accepted", "negotiated V 0xOPTIONS", "sni NAME", "tls VERSION",
"keyexchange BITS", "handshake CLIENTID ok|refused", "request ID PATH HEX", "reply PATH HEX",
"factory PATH A B", "product PATH CLASS", "situation N", "processinfo PID NAME",
"violation TEXT", "closed", and "end VIOLATIONS" when the host stops.

Behaviours for connection failures: "refuse" (nothing listens on the port printed), "reset"
(accept, read the client's block and reset), "close" (the same with an orderly close), "silent"
(accept and never speak).
"""

import socket
import struct
import sys
import threading

from . import negotiation, requests
from .session import Session


class Output:
    def __init__(self, stream=sys.stdout):
        self.stream = stream
        self.lock = threading.Lock()

    def __call__(self, text):
        with self.lock:
            self.stream.write(text + "\n")
            self.stream.flush()


class Host:
    def __init__(self, settings, behaviour="serve", output=None):
        self.settings = settings
        self.behaviour = behaviour
        self.output = output or Output()
        self.sessions = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        if behaviour == "refuse":
            self.listener.close()
        else:
            self.listener.listen(8)
        self._stopped = threading.Event()
        self._silent = []

    def serve(self):
        self.output("port %d" % self.port)
        if self.behaviour == "refuse":
            return
        threading.Thread(target=self._accept_loop, daemon=True).start()

    def _accept_loop(self):
        while not self._stopped.is_set():
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            self.output("accepted")
            if self.behaviour in ("reset", "close"):
                # The client's block first, so that the client is waiting for the reply when
                # the end comes (a close before it arrives would reach the client as a reset).
                self._read_block(sock)
                if self.behaviour == "reset":
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                sock.close()
            elif self.behaviour == "silent":
                self._silent.append(sock)
            else:
                session = Session(sock, self.settings, self.output)
                self.sessions.append(session)
                threading.Thread(target=session.run, daemon=True).start()

    @staticmethod
    def _read_block(sock):
        sock.settimeout(10)
        received = b""
        try:
            while len(received) < negotiation.SIZE:
                more = sock.recv(negotiation.SIZE - len(received))
                if not more:
                    break
                received += more
        except OSError:
            pass

    def command(self, line):
        words = line.split()
        if not words:
            return True
        session = self.sessions[-1] if self.sessions else None
        if words[0] == "quit":
            return False
        if session is None:
            self.output("error no connection")
        elif words[0] == "send" and len(words) == 4:
            arguments = b"" if words[3] == "-" else bytes.fromhex(words[3])
            session.send(int(words[1], 0), requests.parse_path(words[2]), arguments)
        elif words[0] == "ping":
            session.send(requests.PING, ())
        elif words[0] == "close":
            session.close()
        elif words[0] == "release" and self.settings.fault_plan:
            self.settings.fault_plan.released.set()
        else:
            self.output("error unknown command %s" % line.strip())
        return True

    def stop(self):
        self._stopped.set()
        try:
            self.listener.close()
        except OSError:
            pass
        for sock in self._silent:
            sock.close()
        for session in self.sessions:
            session.close()
        self.output("end %d" % sum(len(s.violations) for s in self.sessions))


def run_script(host, deadline):
    """Serves until stdin closes, "quit" arrives or the deadline passes."""
    host.serve()
    done = threading.Event()

    def read_commands():
        for line in sys.stdin:
            if not host.command(line):
                break
        done.set()

    threading.Thread(target=read_commands, daemon=True).start()
    done.wait(deadline)
    host.stop()
