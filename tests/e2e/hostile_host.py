"""The client program against a host that tries to freeze it or reach into it, under the X server
of xvfb-run, with a private cupsd.

files:   one table of hostile file requests (a FIFO, a character device, a socket, /proc/self/mem,
         /proc/self/environ, /sys, /dev/zero, a read of 2^31-1 bytes), each answered at once with
         its code, while the clipboard, served on the same thread, answers each time within 2 s;
         the client's resident size grows by less than 300 MiB. Then a preview whose opener
         stays 30 s (xdg-open without a desktop waits for its viewer): the preview is answered
         after the opener's 2 s, and the clipboard within 2 s after that, while the opener still
         runs.
print:   unfinished print jobs, direct and collected, over each way a session ends (the host's
         close, a dropped connection and the reconnection after it, the user's quit, a signal):
         none of them is printed, the jobs that were ended are. These sessions pair the print
         component alone.

The host's test peers hold a whole reply in memory, so the read of 2^31-1 bytes asks for a file
of 8 MiB here; the component's own tests read 2^31-1 bytes of a 3 GiB file. Every process the
test starts is stopped by its pid."""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))

from qvphost import handshake, wire  # noqa: E402
from qvphost.clipboard_peer import ClipboardPeer  # noqa: E402
from qvphost.file_peer import OPEN_EXISTING, READ, WRITE, FileServerPeer, attribute_record  # noqa: E402
from qvphost.peers import PeerError, long_value, status, write_long  # noqa: E402
from qvphost.print_peer import END_JOB, PDF, PREVIEW, PRINT, RAW, START_JOB, WRITE_JOB, PrintPeer, optional_text  # noqa: E402
from qvphost.server import Host  # noqa: E402
from qvphost.session import Settings  # noqa: E402
from qvphost.session_host import SESSION_CLASSES, session_responders  # noqa: E402

from private_cupsd import PrivateCupsd  # noqa: E402
from whole_session import (FIRST_HOST_CHANNEL, FIRST_HOST_ID, PLAIN_TCP_WITH_PINGER, RecordingOutput,  # noqa: E402
                           StepFailure, WholeSessionScript, check, wait_for)

BOUND = 30.0             # seconds for anything the test waits for
ANSWER = 2.0             # seconds within which the clipboard and each hostile request answer
ACCESS_DENIED = 5
QUEUE = "h1-printer"
LOGIN = "h1"
OPEN_WITH_ATTRIBUTES = 50
READ_AT = 51
PEERS = (FileServerPeer, ClipboardPeer, PrintPeer)
# The print runs pair the print component alone: the session ends there while nothing else runs.
PRINT_PEERS = (PrintPeer,)
STAYING_OPENER = """#!/bin/sh
# Stays as xdg-open does without a desktop, until its viewer closes; notes that it ran.
echo "$$" >> "$H1_OPENER_RECORD"
exec sleep 30
"""


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def opened(peer, path, access):
    """(True, handle) or (False, error code) of request 50."""
    arguments = wire.Writer().utf(path).raw(bytes([access, 7, OPEN_EXISTING])).int(0).data

    def outcome(reader):
        if status(reader):
            attribute_record(reader)
            return True, long_value(reader)
        return False, reader.int() & 0xffffffff
    return peer.ask(OPEN_WITH_ATTRIBUTES, arguments, outcome, "opening %s" % path)


def read_count(peer, handle, offset, count):
    """The count that request 51 answers, and the bytes."""
    arguments = write_long(write_long(wire.Writer(), handle), offset).int(count).data

    def outcome(reader):
        if not status(reader):
            return False, reader.int() & 0xffffffff
        for _ in range(8):
            reader.unsigned_short()
        n = reader.int()
        return True, reader.read_exact(max(0, n))
    return peer.ask(READ_AT, arguments, outcome, "reading %d bytes" % count)


class Run:
    """One client program against the Python host, with the peers on the session's bridge."""

    def __init__(self, client, scratch, cupsd, environment):
        self.client_path = client
        self.scratch = scratch
        self.cupsd = cupsd
        self.environment = environment
        self.output = RecordingOutput()
        self.script = WholeSessionScript()
        self.peers = {}
        classes = dict(handshake.FRAMEWORK_CLASSES)
        classes.update(SESSION_CLASSES)
        for peer in PEERS:
            classes[peer.HOST_CLASS] = peer.VERSION
        settings = Settings(offer=PLAIN_TCP_WITH_PINGER, classes=classes, responders=session_responders(self.script))
        self.host = Host(settings, "serve", self.output)
        self.host.serve()
        self.client = subprocess.Popen([client, "-h", "127.0.0.1:%d" % self.host.port], env=environment,
                                       cwd=scratch, start_new_session=True)

    def attach(self, peers):
        check(self.script.attached.wait(BOUND), "the session was not attached within %d s; host events: %s"
              % (BOUND, self.output.lines[-8:]))
        wait_for(lambda: self.script.replies, "the attach's reply")
        self.peers = {}
        for number, peer_class in enumerate(peers):
            peer = peer_class(self.script.bridge, FIRST_HOST_CHANNEL + number,
                              FIRST_HOST_ID + 2 * number, FIRST_HOST_ID + 2 * number + 1)
            peer.create()
            self.peers[peer_class] = peer
        if ClipboardPeer in self.peers:
            check(self.clipboard_wait() < BOUND, "the clipboard did not start")

    def clipboard_wait(self):
        """How long the clipboard took to answer one request."""
        started = time.monotonic()
        check(self.peers[ClipboardPeer].init_client() == 0, "the clipboard's init client was not answered with 0")
        return time.monotonic() - started

    def close(self):
        self.script.answered.clear()
        self.script.close(1)
        try:
            code = self.client.wait(BOUND)
        except subprocess.TimeoutExpired:
            raise StepFailure("the client did not exit within %d s of the close" % BOUND) from None
        check(code == 0, "the client exited with %d after the close" % code)

    def stop(self):
        if self.client.poll() is None:
            os.killpg(self.client.pid, signal.SIGKILL)
            self.client.wait()
        if self.host is not None:
            self.host.stop()
            self.host = None


# ---- files and the preview ----

def hostile_files(run, home):
    files = run.peers[FileServerPeer]
    os.mkfifo(os.path.join(home, "fifo"))
    listening = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listening.bind(os.path.join(home, "socket"))
    listening.listen(1)
    with open(os.path.join(home, "big"), "wb") as f:
        f.write(os.urandom(1 << 20) * 8)
    rows = [  # (what, path, access, expected: an error code, or a byte count read with 2^31-1)
        ("FIFO", "C:\\fifo", READ, ACCESS_DENIED),
        ("FIFO for writing", "C:\\fifo", WRITE, ACCESS_DENIED),
        ("character device", "D:\\dev\\tty", READ | WRITE, ACCESS_DENIED),
        ("socket", "C:\\socket", READ, ACCESS_DENIED),
        ("/proc/self/mem", "D:\\proc\\self\\mem", READ | WRITE, ACCESS_DENIED),
        ("/proc/self/environ", "D:\\proc\\self\\environ", READ, ACCESS_DENIED),
        ("/sys", "D:\\sys\\kernel", READ, ACCESS_DENIED),
        ("/dev/zero", "D:\\dev\\zero", READ | WRITE, ACCESS_DENIED),
        ("a read of 2^31-1 bytes", "C:\\big", READ, 8 << 20),
    ]
    before = resident_kb(run.client.pid)
    report = []
    for what, path, access, expected in rows:
        started = time.monotonic()
        ok, value = opened(files, path, access)
        if expected == ACCESS_DENIED:
            took = time.monotonic() - started
            check(not ok and value == ACCESS_DENIED, "%s: the open answered %s %s, not error 5" % (what, ok, value))
        else:
            check(ok, "%s: the open failed with %s" % (what, value))
            ok, data = read_count(files, value, 0, 2**31 - 1)
            took = time.monotonic() - started
            check(ok and len(data) == expected, "%s: %s bytes answered, not %d" % (what, len(data) if ok else data,
                                                                                  expected))
            with open(os.path.join(home, "big"), "rb") as f:
                check(f.read() == data, "%s: the bytes differ from the file's" % what)
            files.close(value)
        check(took < ANSWER or expected != ACCESS_DENIED, "%s: answered after %.2f s" % (what, took))
        clipboard = run.clipboard_wait()
        check(clipboard < ANSWER, "after %s the clipboard answered after %.2f s" % (what, clipboard))
        report.append("%s %.0f ms" % (what, 1000 * took))
    grown = resident_kb(run.client.pid) - before
    check(grown < 300 << 10, "the client's resident size grew by %d kB" % grown)
    listening.close()
    return "; ".join(report) + "; resident +%d kB" % grown


def staying_preview(run, record):
    printer = run.peers[PrintPeer]
    document = b"%PDF-1.4\n" + os.urandom(4096) + b"\n%%EOF\n"
    outcome = {}

    def preview():
        started = time.monotonic()
        outcome["result"] = printer.job("h1 staying preview", "", "h1", PREVIEW, PDF, document)
        outcome["took"] = time.monotonic() - started
        outcome["at"] = time.monotonic()
    thread = threading.Thread(target=preview, daemon=True)
    thread.start()
    thread.join(BOUND)
    check("result" in outcome, "the preview was not answered within %d s" % BOUND)
    check(outcome["result"] == 0, "the preview answered %d, not 0" % outcome["result"])
    clipboard = run.clipboard_wait()
    pids = [int(line) for line in open(record).read().split()]
    check(pids, "the opener did not run")
    running = os.path.exists("/proc/%d" % pids[-1])
    check(running, "the opener ended before the clipboard's answer")
    check(outcome["took"] < ANSWER + 2.0, "the preview was answered after %.2f s" % outcome["took"])
    check(clipboard < ANSWER, "the clipboard answered %.2f s after the preview" % clipboard)
    return "preview answered after %.2f s, the clipboard %.0f ms later, opener %d still running" % (
        outcome["took"], 1000 * clipboard, pids[-1])


# ---- unfinished print jobs ----

def unfinished_jobs(printer, tag):
    """An ended job (printed), then a direct job and a collected one that never end."""
    ended = ("ENDED %s|" % tag).encode() * 1000
    check(printer.job("h1 ended %s" % tag, QUEUE, "ended", PRINT, RAW, ended) == 1,
          "the ended job of %s was not printed" % tag)
    for direct, name in ((1, "h1 direct %s" % tag), (0, "h1 collected %s" % tag)):
        start = wire.Writer()
        for text in (name, QUEUE, "unfinished", ""):
            optional_text(start, text)
        start.int(PRINT).int(0).int(RAW).int(direct).int(1)
        optional_text(start, "").int(0)
        printer.send(START_JOB, start.data)
        for _ in range(4):
            piece = ("UNFINISHED %s|" % tag).encode() * 4000
            printer.send(WRITE_JOB, optional_text(wire.Writer(), name).int(len(piece)).raw(piece).data)
    return ended


def printed_after(cupsd, expected, marker_directory):
    """Once a job of the test's own, sent last, is done, the queue holds the ended jobs (and the
    earlier markers) only: expected lists them, this marker included."""
    marker = os.path.join(marker_directory, "marker")
    with open(marker, "wb") as f:
        f.write(expected[-1])
    subprocess.run(["lpr", "-P", QUEUE, "-l", marker], env=cupsd.environment, check=True)
    listed = cupsd.completed_jobs(QUEUE, len(expected))
    with open(cupsd.queue_file, "rb") as f:
        captured = f.read()
    check(b"UNFINISHED" not in captured, "an unfinished job reached the printer: %r" % captured[-200:])
    whole = b"".join(expected)
    check(captured == whole and len(listed) == len(expected),
          "the queue holds %d bytes (%d completed jobs), not the %d bytes of the %d ended jobs and markers"
          % (len(captured), len(listed), len(whole), len(expected)))


def handled(printer):
    """Once the end of a job that does not exist is answered (0), the client has handled every
    print request before it: they are served one at a time, in order."""
    result = printer.ask(END_JOB, optional_text(wire.Writer(), "h1 no such job").data, lambda r: r.int(),
                         "the end of a job that does not exist")
    check(result == 0, "the end of a job that does not exist answered %d" % result)


def end_session(run, way):
    if way == "close":
        run.close()
    elif way in ("quit", "signal"):
        # The client alone: an lpr it started for an ended job may still be at work.
        os.kill(run.client.pid, signal.SIGTERM if way == "quit" else signal.SIGKILL)
        try:
            run.client.wait(BOUND)
        except subprocess.TimeoutExpired:
            raise StepFailure("the client did not end within %d s of its %s" % (BOUND, way)) from None
    elif way == "drop and reconnect":
        run.script.attached.clear()
        for session in list(run.host.sessions):
            session.close()
        run.attach(PRINT_PEERS)
        run.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--client", required=True)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    client = os.path.abspath(args.client)
    scratch = tempfile.mkdtemp(prefix="e2e-hostile-", dir=os.getcwd())
    home = os.path.join(scratch, "home")
    bin_directory = os.path.join(scratch, "bin")
    os.makedirs(home)
    os.makedirs(bin_directory)
    opener = os.path.join(bin_directory, "xdg-open")
    with open(opener, "w") as f:
        f.write(STAYING_OPENER)
    os.chmod(opener, 0o755)
    record = os.path.join(scratch, "opener.record")
    open(record, "w").close()
    cupsd = PrivateCupsd(scratch)
    runs = []
    failed = None
    try:
        check(cupsd.wait_until_listening(), "the private cupsd did not listen on %s" % cupsd.socket)
        cupsd.queue_file = cupsd.add_capture_queue(QUEUE)
        authority = os.path.join(scratch, "Xauthority")
        if os.environ.get("XAUTHORITY"):
            shutil.copyfile(os.environ["XAUTHORITY"], authority)
        environment = dict(os.environ, HOME=home, LOGNAME=LOGIN, USER=LOGIN, XAUTHORITY=authority,
                           CUPS_SERVER=cupsd.socket, SDL_AUDIODRIVER="dummy", H1_OPENER_RECORD=record,
                           PATH=bin_directory + os.pathsep + os.environ.get("PATH", ""))
        run = Run(client, scratch, cupsd, environment)
        runs.append(run)
        run.attach(PEERS)
        print("files: %s" % hostile_files(run, home), flush=True)
        print("preview: %s" % staying_preview(run, record), flush=True)
        run.close()
        expected = []
        for way in ("close", "drop and reconnect", "quit", "signal"):
            run = Run(client, scratch, cupsd, environment)
            runs.append(run)
            run.attach(PRINT_PEERS)
            expected.append(unfinished_jobs(run.peers[PrintPeer], way))
            handled(run.peers[PrintPeer])
            end_session(run, way)
            run.stop()
            expected.append(("|MARKER %s" % way).encode())
            printed_after(cupsd, expected, scratch)
            print("print over %s: only the ended jobs printed" % way, flush=True)
    except (StepFailure, PeerError) as e:
        failed = str(e)
    finally:
        for run in runs:
            run.stop()
        cupsd.stop()
        for line in open(record).read().split():
            try:
                os.kill(int(line), signal.SIGKILL)
            except (ProcessLookupError, ValueError):
                pass
        shutil.rmtree(scratch, ignore_errors=True)
    violations = [v for run in runs for v in run.output.violations()]
    if failed is None and violations:
        failed = "the host saw %s" % violations
    if failed is not None:
        print(failed)
        if runs:
            print("host events (last 20):\n  " + "\n  ".join(runs[-1].output.lines[-20:]))
        return 1
    print("hostile host passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
