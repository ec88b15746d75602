"""One whole session of the client program against the Python test host, under the X server of
xvfb-run: the host serves the session and pairs its display, file, clipboard, print, sound and
browser peers with the client's components, each driven from a thread of its own; the steps check
what arrived with outside tools (PIL and ImageMagick's import for the screen, xdotool's input,
SHA-256, xclip, lpstat, oggdec). Each step that fails says what it
saw; the run ends at the first failure. The client runs in a mount namespace with a /tmp of its
own, so that the files it leaves in the system's temporary directory can be told apart from
those of the machine's other programs. Every process the test starts is stopped by its pid."""

import argparse
import ctypes
import hashlib
import math
import os
import queue
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))

from qvphost import handshake, wire  # noqa: E402
from qvphost.audio_peer import AudioPeer  # noqa: E402
from qvphost.browser_peer import BrowserPeer  # noqa: E402
from qvphost.client_printers import ask_printers  # noqa: E402
from qvphost.clipboard_peer import BITMAP, UNICODE_TEXT, ClipboardPeer  # noqa: E402
from qvphost.display_peer import KEY, POINTER, WINDOW as WINDOW_REQUEST, DisplayPeer, serve_on_main_thread  # noqa: E402
from qvphost.display_requests import Stream  # noqa: E402
from qvphost.file_peer import CREATE_ALWAYS, OPEN_EXISTING, READ, WRITE, FileServerPeer  # noqa: E402
from qvphost.peers import PeerError  # noqa: E402
from qvphost.print_peer import PDF, PREVIEW, PRINT, RAW, PrintPeer  # noqa: E402
from qvphost.server import Host  # noqa: E402
from qvphost.session import Settings  # noqa: E402
from qvphost.session_host import SESSION_CLASSES, SessionScript, session_responders  # noqa: E402

from display_scene import WINDOW, Scene  # noqa: E402
from private_cupsd import PrivateCupsd  # noqa: E402

LOGIN = "e1"
PRINTER = "e1-printer"
PREVIEW_NAME = "E1 report"
PREVIEW_DIRECTORY = "/var/tmp/vl-" + LOGIN
PLAIN_TCP_WITH_PINGER = 0x2a13
CLOSE_REASON = 1        # outside the reasons with a message: the client shows no box
BOUND = 30.0            # seconds for anything the test waits for
PEERS = (FileServerPeer, ClipboardPeer, PrintPeer, AudioPeer, BrowserPeer)
QUERY_EVERY = 2 << 20   # bytes of the copy between two system-information queries
FIRST_HOST_CHANNEL = 0x20000101   # the host's channel ids, above the client's own
FIRST_HOST_ID = 0x30000001        # ids of the host's factories and products
DISPLAY_CHANNEL = FIRST_HOST_CHANNEL + 0x80
DISPLAY_FACTORY = FIRST_HOST_ID + 0x80
PR_SET_CHILD_SUBREAPER = 36
# Runs the client with a /tmp of its own, so that what it leaves there is told apart from what
# the machine's other programs make, and lists that /tmp after the client has ended. The entries
# of the shared /tmp named before "--" (those that hold the client, its scratch directory and the
# test's sources when the tree lies under /tmp) are bound back into the private one from the
# shared /tmp, still reachable as the working directory while the tmpfs is mounted over it; mount
# must not canonicalize those relative names, which would turn them into paths in the new tmpfs.
PRIVATE_TMP = """cd /tmp && mount -t tmpfs -o mode=1777,size=256m e1-tmp /tmp || exit 97
while [ "$1" != -- ]; do
    if [ -d "$1" ]; then mkdir -- "/tmp/$1"; else : > "/tmp/$1"; fi || exit 97
    mount --no-canonicalize --rbind -- "$1" "/tmp/$1" || exit 97
    shift
done
shift
cd -- "$E1_WORK_DIRECTORY" || exit 97
"$@"
status=$?
ls -A /tmp > "$E1_TMP_LISTING"
exit $status
"""
FAKE_OPENER = """#!/bin/sh
# Records its arguments, one per line after their count, instead of opening anything.
{ echo "$#"; for a in "$@"; do printf '%s\\n' "$a"; done; } >> "$XDG_OPEN_RECORD"
"""


class StepFailure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise StepFailure(text)


def wait_for(condition, what, bound=BOUND):
    """Polls condition until it gives a true value (returned) or the bound passes."""
    deadline = time.monotonic() + bound
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailure("%s within %d s" % (what, bound))
        time.sleep(0.02)


class RecordingOutput:
    """The host's events, kept for the report when a step fails."""

    def __init__(self):
        self.lock = threading.Lock()
        self.lines = []

    def __call__(self, text):
        with self.lock:
            self.lines.append(text)

    def violations(self):
        with self.lock:
            return [line for line in self.lines if line.startswith(("violation", "error"))]


class WholeSessionScript(SessionScript):
    """Attaches the session and keeps its bridge; the test closes it at the end."""

    def __init__(self):
        super().__init__(None)
        self.bridge = None
        self.session_path = None

    def reported(self, peer, path):
        self.bridge = peer
        self.session_path = path
        super().reported(peer, path)

    def close(self, reason):
        self.bridge.send_request(self.session_path, 2, wire.Writer().int(reason).data)


class DisplayQueries:
    """A host thread of its own that sends, whenever the copy asks, a small display batch and
    then a system-information query, and notes how long each reply took."""

    def __init__(self, display):
        self.display = display
        self.asked = queue.Queue()
        self.waits = []          # (seconds the reply took, when it arrived)
        self.failure = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def ask(self):
        self.asked.put(True)

    def finish(self):
        self.asked.put(None)
        self.thread.join(BOUND)
        return not self.thread.is_alive()

    def _run(self):
        colour = 0
        while self.asked.get():
            colour = (colour + 0x204080) & 0xFFFFFF
            started = time.monotonic()
            try:
                # A fill on the screen's surface (0), away from the host window.
                self.display.batch(Stream().i(-23, 1, -22, 0, -16, colour, -41).rect(900, 700, 16, 16))
                info = self.display.system_information()
                if info["status"] != 1 or not info["monitors"]:
                    raise StepFailure("a system information without status 1 or monitors: %s" % info)
            except (StepFailure, PeerError) as e:
                self.failure = str(e)
                return
            arrived = time.monotonic()
            self.waits.append((arrived - started, arrived))


def entries(directory):
    try:
        return set(os.listdir(directory))
    except OSError:
        return set()


def children_of(pid):
    """The pids of the running processes whose parent is pid."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(name))
    return found


def command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def tmp_entries_holding(paths):
    """The entries of /tmp that the paths lie in, for those that lie under /tmp."""
    tmp = os.path.realpath("/tmp")
    held = []
    for path in paths:
        relative = os.path.relpath(os.path.realpath(path), tmp)
        entry = relative.split(os.sep)[0]
        if entry not in (os.curdir, os.pardir) and entry not in held:
            held.append(entry)
    return held


class WholeSession:
    def __init__(self, client):
        self.client_path = os.path.abspath(client)
        # The client gets a /tmp of its own; what of this tree lies under the shared /tmp is
        # bound back into it.
        self.scratch = tempfile.mkdtemp(prefix="e2e-whole-", dir=os.getcwd())
        self.home = os.path.join(self.scratch, "home")
        self.work = os.path.join(self.scratch, "work")
        self.tmp_listing = os.path.join(self.scratch, "tmp.listing")
        self.kept_in_tmp = tmp_entries_holding([self.client_path, self.scratch, HERE])
        os.makedirs(self.home)
        os.makedirs(self.work)
        self.output = RecordingOutput()
        self.script = WholeSessionScript()
        self.processes = []      # (name, Popen) of everything started, stopped by pid at the end
        self.peers = {}
        self.cupsd = None
        self.client = None
        self.host = None

    # ---- environment ----

    def start_environment(self):
        self.cupsd = PrivateCupsd(self.scratch)
        check(self.cupsd.wait_until_listening(), "the private cupsd did not listen on %s" % self.cupsd.socket)
        self.queue_file = self.cupsd.add_capture_queue(PRINTER)
        bin_directory = os.path.join(self.scratch, "bin")
        os.makedirs(bin_directory)
        opener = os.path.join(bin_directory, "xdg-open")
        with open(opener, "w") as f:
            f.write(FAKE_OPENER)
        os.chmod(opener, 0o755)
        self.opener_record = os.path.join(self.scratch, "xdg-open.record")
        self.audio_file = os.path.join(self.scratch, "played.raw")
        authority = os.path.join(self.scratch, "Xauthority")
        if os.environ.get("XAUTHORITY"):
            shutil.copyfile(os.environ["XAUTHORITY"], authority)
        self.environment = dict(os.environ, HOME=self.home, LOGNAME=LOGIN, USER=LOGIN,
                                XAUTHORITY=authority, E1_TMP_LISTING=self.tmp_listing,
                                E1_WORK_DIRECTORY=self.work,
                                CUPS_SERVER=self.cupsd.socket, SDL_AUDIODRIVER="disk",
                                SDL_DISKAUDIOFILE=self.audio_file, SDL_VIDEODRIVER="x11",
                                XDG_OPEN_RECORD=self.opener_record,
                                PATH=bin_directory + os.pathsep + os.environ.get("PATH", ""))
        # A preview left by an earlier run would pass for this run's.
        try:
            os.remove(os.path.join(PREVIEW_DIRECTORY, PREVIEW_NAME + ".pdf"))
        except FileNotFoundError:
            pass

    def start_host_and_client(self):
        classes = dict(handshake.FRAMEWORK_CLASSES)
        classes.update(SESSION_CLASSES)
        for peer in PEERS + (DisplayPeer,):
            classes[peer.HOST_CLASS] = peer.VERSION
        settings = Settings(offer=PLAIN_TCP_WITH_PINGER, classes=classes,
                            responders=session_responders(self.script))
        self.host = Host(settings, "serve", self.output)
        self.host.serve()
        namespace = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--map-root-user", "--mount"]
        # A process group of its own: the client runs under the shell that lists its /tmp, and
        # both are stopped together by the group's id.
        self.client = subprocess.Popen(namespace + ["sh", "-c", PRIVATE_TMP, "sh"] + self.kept_in_tmp
                                       + ["--", self.client_path, "-h", "127.0.0.1:%d" % self.host.port],
                                       env=self.environment, cwd=self.work, start_new_session=True)
        self.processes.append(("client", self.client))

    # ---- steps ----

    def attach(self):
        check(self.script.attached.wait(BOUND), "the session was not attached within %d s; host events: %s"
              % (BOUND, self.output.lines[-8:]))
        # The attach's reply comes first on the session's channel.
        wait_for(lambda: self.script.replies, "the attach's reply")
        check(self.script.replies[0] is True, "the attach was answered %s" % self.script.replies[0])
        data = ask_printers(self.script.bridge, self.script.session_path)
        check(data is not None, "the client reported no printing environment")
        names = [p["name"] for p in data["printers"]]
        check(PRINTER in names, "the client's printers are %s, without %s" % (names, PRINTER))
        for number, peer_class in enumerate(PEERS):
            peer = peer_class(self.script.bridge, FIRST_HOST_CHANNEL + number,
                              FIRST_HOST_ID + 2 * number, FIRST_HOST_ID + 2 * number + 1)
            peer.create()
            self.peers[peer_class] = peer
        return "printers %s" % names

    def display_start(self):
        """The display component on a channel that the session's processor serves (main
        thread), its session started and its system information asked once."""
        serve_on_main_thread(self.script.bridge, self.script.session_id)
        display = DisplayPeer(self.script.bridge, DISPLAY_CHANNEL, DISPLAY_FACTORY, DISPLAY_FACTORY + 1)
        display.create()
        self.peers[DisplayPeer] = display
        display.start_session(self.script.session_id)
        display.batch(Stream().i(-55, 1, -23, 1, -16, 0x000000, -41).rect(0, 0, 16, 16))
        info = display.system_information()
        check(info["status"] == 1, "the system information came with status %d" % info["status"])
        bounds = [m["bounds"] for m in info["monitors"]]
        check(bounds and bounds[0] == (0, 0, 1024, 768), "the client reports the monitors %s" % bounds)
        return "monitors %s, computer %s" % (bounds, info["computer"])

    def display(self):
        """A recorded batch in one window at a known place: the screen shows what PIL paints
        from the same operations."""
        scene = Scene()
        self.peers[DisplayPeer].batch(scene.requests())
        expected = scene.picture().tobytes()
        x, y, width, height = WINDOW
        geometry = "%dx%d+%d+%d" % (width, height, x, y)
        seen = []

        def shown():
            shot = subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage", "-depth", "8", "rgb:-"],
                                  capture_output=True, timeout=BOUND).stdout
            seen.append(shot)
            return shot == expected
        try:
            wait_for(shown, "the window's pixels on the screen")
        except StepFailure as e:
            windows = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
            raise StepFailure("%s: %s; the screen's windows:\n%s" % (e, pixel_differences(seen[-1], expected, width),
                                                                       windows.strip()))
        return "%d x %d pixels at %d,%d as PIL paints them" % (width, height, x, y)

    def input(self):
        """xdotool's pointer and keys in the window reach the host as pointer and key requests."""
        display = self.peers[DisplayPeer]
        x, y, width, height = WINDOW
        listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        place = " %dx%d+%d+%d " % (width, height, x, y)
        found = [line.split()[0] for line in listing.splitlines() if place in line + " "]
        check(found, "no window at %s among the screen's windows:\n%s" % (place.strip(), listing.strip()))
        start = len(display.received)
        # Without a window manager the window takes the focus from xdotool; the events are real
        # ones (XTEST).
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True, timeout=BOUND)
        target = (x + 50, y + 40)
        subprocess.run(["xdotool", "mousemove", "--sync", str(target[0]), str(target[1])], check=True, timeout=BOUND)
        subprocess.run(["xdotool", "click", "1"], check=True, timeout=BOUND)
        subprocess.run(["xdotool", "type", "--delay", "50", "aZ"], check=True, timeout=BOUND)
        pointer = [(target[0], target[1], 0x1), (target[0], target[1], 0x2), (target[0], target[1], 0x4)]
        keys = [(0x1E41, 0), (0x1E41, 2), (0x2A10, 0), (0x2C5A, 0), (0x2C5A, 2), (0x2A10, 2)]

        def sent(requests, kind, fields):
            return [fields(values) for request_id, values in requests[start:] if request_id == kind]

        def arrived(requests):
            moves = sent(requests, POINTER, lambda v: v[:3])
            return (moves[-len(pointer):] == pointer if len(moves) >= len(pointer) else False) and \
                sent(requests, KEY, lambda v: v[:2]) == keys
        try:
            requests = display.wait_for(arrived, BOUND, "the pointer and key requests")
        except PeerError:
            requests = display.received
            raise StepFailure("the host received the pointer requests %s (the last ones should be %s) and the key "
                              "requests %s (not %s)" % (sent(requests, POINTER, lambda v: v[:3]), pointer,
                                                         [(hex(c), f) for c, f in sent(requests, KEY, lambda v: v[:2])],
                                                         [(hex(c), f) for c, f in keys])) from None
        windows = sent(requests, WINDOW_REQUEST, lambda v: v[:2])
        return "pointer %s, keys %s, window requests %s" % (pointer, [(hex(c), f) for c, f in keys],
                                                           [(w, hex(c)) for w, c in windows])

    def drive(self):
        files = self.peers[FileServerPeer]
        queries = DisplayQueries(self.peers[DisplayPeer])
        content = random.Random(24).randbytes(32 << 20)
        piece = 64 << 10
        files.create_directory("C:\\e1")
        (_, _, size), handle = files.open("C:\\e1\\big.bin", READ | WRITE, CREATE_ALWAYS)
        check(size == 0, "the new file has %d bytes" % size)
        for at in range(0, len(content), piece):
            if at % QUERY_EVERY == 0:
                queries.ask()
            written = files.write_at(handle, at, content[at:at + piece])
            check(written == piece, "a write of %d bytes at %d wrote %d" % (piece, at, written))
        files.close(handle)
        (_, _, size), handle = files.open("C:\\e1\\big.bin", READ, OPEN_EXISTING)
        check(size == len(content), "the written file has %d bytes, not %d" % (size, len(content)))
        digest = hashlib.sha256()
        for at in range(0, len(content), piece):
            if at % QUERY_EVERY == 0:
                queries.ask()
            digest.update(files.read_at(handle, at, piece))
        files.close(handle)
        copy_ended = time.monotonic()
        check(queries.finish(), "the display queries did not end within %d s of the copy" % BOUND)
        check(queries.failure is None, "a display query failed: %s" % queries.failure)
        asked = 2 * len(content) // QUERY_EVERY
        late = [wait for wait, arrived in queries.waits if arrived > copy_ended]
        check(len(queries.waits) == asked and not late,
              "%d of %d system-information queries answered, %d after the copy ended (waits %s)"
              % (len(queries.waits), asked, len(late), ["%.3f" % w for w, _ in queries.waits]))
        self.longest_query = max(wait for wait, _ in queries.waits)
        expected = hashlib.sha256(content).hexdigest()
        check(digest.hexdigest() == expected, "the bytes read back hash to %s, not %s" % (digest.hexdigest(), expected))
        with open(os.path.join(self.home, "e1", "big.bin"), "rb") as f:
            on_disk = hashlib.sha256(f.read()).hexdigest()
        check(on_disk == expected, "the file on disk hashes to %s, not %s" % (on_disk, expected))
        return ("32 MB written and read back, SHA-256 %s; %d system-information queries, the longest "
                "waited %.1f ms" % (expected[:16], len(queries.waits), 1000 * self.longest_query))

    def listing(self):
        """A listing shows links that lead out of the drive, or nowhere, from their own records;
        a name that is not modified UTF-8 is answered with the bad-path code."""
        files = self.peers[FileServerPeer]
        outside = os.path.join(self.scratch, "outside.bin")
        with open(outside, "wb") as f:
            f.write(b"x" * 1234567)
        os.utime(outside, (978307200, 978307200))  # 2001-01-01
        folder = os.path.join(self.home, "links")
        os.makedirs(folder)
        os.symlink(outside, os.path.join(folder, "out"))
        os.symlink(os.path.join(self.scratch, "absent.bin"), os.path.join(folder, "none"))
        os.symlink("../e1/big.bin", os.path.join(folder, "in"))
        entries = files.list_directory("C:\\links\\*")
        for name in ("out", "none"):
            check(name in entries, "the link %s is not listed: %s" % (name, sorted(entries)))
            _, times, size = entries[name]
            own = os.lstat(os.path.join(folder, name)).st_size
            check(size == own and times[2][0] != 2001,
                  "the link %s was listed with %d bytes written in %d, not from its own record (%d bytes)"
                  % (name, size, times[2][0], own))
        check("in" in entries and entries["in"][2] == 32 << 20,
              "the link within the drive was not listed as its target: %s" % (entries.get("in"),))
        done, error = files.delete_raw(b"C:\\links\\in\xff")
        check(not done and error == 161, "a delete by a name that is not UTF-8 answered %s, %d" % (done, error))
        check(os.path.lexists(os.path.join(folder, "in")), "the delete by a name that is not UTF-8 removed a file")
        return "links out of the drive and to nothing listed from their own records; a bad name answered 161"

    def clipboard(self):
        board = self.peers[ClipboardPeer]
        check(board.init_client() == 0, "the clipboard's init client was not answered with 0")
        board.post(UNICODE_TEXT, "Grüße\r\nE1\0".encode("utf-16-le"))
        wanted = "Grüße\nE1"
        seen = []

        def pasted():
            text = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                  env=self.environment, timeout=BOUND).stdout.decode(errors="replace")
            seen.append(text)
            return text == wanted
        try:
            wait_for(pasted, "xclip reading %r" % wanted)
        except StepFailure as e:
            raise StepFailure("%s; it read %r" % (e, seen[-1:]))
        self.copy_text_and_await_its_post("naïve\ntext", "naïve\r\ntext")
        self.host_bitmap_that_does_not_convert("naïve\ntext")
        return "both ways; a bitmap that does not convert left the local text"

    def host_bitmap_that_does_not_convert(self, kept):
        """The host posts a bitmap with the 40-byte header of a BMP file in place of its own
        80-byte one: the client reads it, cannot convert it, and leaves the local clipboard as
        xclip had put it."""
        board = self.peers[ClipboardPeer]
        header = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 32, 0, 16, 0, 0, 0, 0)
        board.post(BITMAP, header + bytes(16))
        check(board.await_read(BOUND), "the client did not read the host's bitmap within %d s" % BOUND)
        text = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              env=self.environment, timeout=BOUND).stdout.decode(errors="replace")
        check(text == kept, "after the host's bitmap xclip reads %r, not %r" % (text, kept))

    def copy_text_and_await_its_post(self, text, posted):
        """xclip copies the text; the client posts it, and the host's fetch gives posted."""
        board = self.peers[ClipboardPeer]
        # xclip serves the text from the foreground until the test stops it.
        copier = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.environment)
        self.processes.append(("xclip", copier))
        copier.stdin.write(text.encode())
        copier.stdin.close()
        expected = (posted + "\0").encode("utf-16-le")

        def described(data):
            if len(data) <= 200:
                return repr(data)
            return "%d bytes, SHA-256 %s" % (len(data), hashlib.sha256(data).hexdigest()[:16])
        fetched = []
        deadline = time.monotonic() + BOUND
        while True:
            _, request_id, arguments = board.next_request(max(0.1, deadline - time.monotonic()),
                                                          "post of the client's clipboard with %s" % described(expected))
            if request_id == 1 and UNICODE_TEXT in arguments[0]:
                fetched.append(board.fetch(UNICODE_TEXT))
                if fetched[-1] == expected:
                    return
            check(time.monotonic() < deadline, "the client's posts gave %s, not %s"
                  % ([described(f) for f in fetched], described(expected)))

    def client_peak_resident(self):
        """The client program's peak resident size in KiB (it runs under the namespace's shell)."""
        programs = [pid for pid in children_of(self.client.pid) if command_of(pid).startswith(self.client_path)]
        check(len(programs) == 1, "the client program is not running under its shell: %s" % programs)
        with open("/proc/%d/status" % programs[0]) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))

    def lying_picture(self):
        """Another program offers only a BMP whose 70 bytes claim 16000 x 16000 at 32 bits: the
        client refuses it without making the 976 MiB picture, posts nothing for it, and goes on."""
        header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 70, 0, 0, 54, 40, 16000, 16000, 1, 32, 0, 0, 0, 0, 0, 0)
        lying = os.path.join(self.scratch, "lying.bmp")
        with open(lying, "wb") as f:
            f.write(header.ljust(70, b"\0"))
        before = self.client_peak_resident()
        # xclip ends after two answers: the client's ask for text (xclip answers every target with
        # its file), then its ask for image/bmp after TARGETS.
        offer = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-t", "image/bmp", "-loops", "2", "-quiet",
                                  lying], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.environment)
        self.processes.append(("xclip", offer))
        try:
            offer.wait(BOUND)
        except subprocess.TimeoutExpired:
            raise StepFailure("the client did not ask for the BMP within %d s" % BOUND) from None
        # The client's next post comes from a later round than the one that read the BMP.
        self.copy_text_and_await_its_post("after the picture", "after the picture")
        grown = self.client_peak_resident() - before
        check(grown < 64 << 10, "the client's peak resident size grew by %d KiB" % grown)
        return "refused, peak resident size +%d KiB" % grown

    def large_clipboard(self):
        """Unicode text of 20 Mi characters, beyond the X server's largest request, pasted whole
        with xclip; the session goes on."""
        characters = 20 << 20
        letters = "abcdefghijklmnopqrstuvwxyz"
        text = "".join(("%d " % n).ljust(61, letters[n % 26]) + "€\r\n" for n in range(characters // 64))
        check(len(text) == characters, "the text has %d characters" % len(text))
        self.peers[ClipboardPeer].post(UNICODE_TEXT, (text + "\0").encode("utf-16-le"))
        wanted = hashlib.sha256(text.replace("\r\n", "\n").encode()).hexdigest()
        seen = []

        def pasted():
            check(self.client.poll() is None, "the client ended with %s" % self.client.returncode)
            try:
                out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                     env=self.environment, timeout=BOUND).stdout
            except subprocess.TimeoutExpired:
                state = "still runs" if self.client.poll() is None else "ended with %d" % self.client.returncode
                raise StepFailure("xclip got no answer within %d s (the client %s)" % (BOUND, state)) from None
            seen.append((len(out), hashlib.sha256(out).hexdigest()))
            return seen[-1][1] == wanted
        try:
            wait_for(pasted, "xclip pasting the 20 Mi characters whole")
        except StepFailure as e:
            raise StepFailure("%s; it pasted (bytes, SHA-256) %s" % (e, seen[-3:]))
        pasted_bytes = seen[-1][0]
        # The other way: xclip offers 4 Mi characters in pieces (INCR), which reach the host whole.
        copied = "".join(("%d " % n).ljust(61, letters[n % 26]) + "€\n" for n in range((4 << 20) // 64))
        self.copy_text_and_await_its_post(copied, copied.replace("\n", "\r\n"))
        return ("%d characters, %d bytes of UTF-8 pasted whole; %d characters copied with xclip reached the host"
                % (characters, pasted_bytes, len(copied)))

    def printing(self):
        printer = self.peers[PrintPeer]
        generator = random.Random(6)
        jobs = [generator.randbytes(300 << 10), generator.randbytes(40 << 10)]
        for number, job in enumerate(jobs, 1):
            result = printer.job("e1 job %d" % number, PRINTER, "E1 job %d" % number, PRINT, RAW, job)
            check(result == 1, "print job %d ended with %d" % (number, result))
            listed = self.cupsd.completed_jobs(PRINTER, number)
            check(len(listed) == number, "lpstat lists %d completed jobs after job %d: %s" % (len(listed), number, listed))
        expected = hashlib.sha256(b"".join(jobs)).hexdigest()

        def captured():
            with open(self.queue_file, "rb") as f:
                return hashlib.sha256(f.read()).hexdigest() == expected
        wait_for(captured, "the queue's file holding both jobs (SHA-256 %s)" % expected[:16])
        document = b"%PDF-1.4\n" + generator.randbytes(20 << 10) + b"\n%%EOF\n"
        result = printer.job(PREVIEW_NAME, "", PREVIEW_NAME, PREVIEW, PDF, document)
        check(result == 0, "the preview ended with %d" % result)
        path = os.path.join(PREVIEW_DIRECTORY, PREVIEW_NAME + ".pdf")
        with open(self.opener_record) as f:
            record = f.read().splitlines()
        check(record == ["1", path], "xdg-open was called with %r, not the one argument %r" % (record, path))
        with open(path, "rb") as f:
            check(f.read() == document, "%s does not hold the job's bytes" % path)
        return "2 jobs through lpr, preview %s" % path

    def audio(self):
        sound = self.peers[AudioPeer]
        stream, reference = sine_stream(self.scratch)
        check(sound.open(2, 44100), "the client could not open its sound output")
        sound.play(stream, 1000)

        def played_whole():
            pcm = read_pcm(self.audio_file)
            start = first_rise(pcm)
            return start is not None and len(pcm) - start >= len(reference) - first_rise(reference)
        wait_for(played_whole, "the disk driver's file holding the whole sound")
        sound.close()
        pcm = read_pcm(self.audio_file)
        start = first_rise(pcm) - first_rise(reference)
        check(start >= 0 and start % 2 == 0, "the sound starts at sample %d" % start)
        played = pcm[start:start + len(reference)]
        check(len(played) == len(reference), "%d samples played, not %d" % (len(played), len(reference)))
        worst = max(abs(a - b) for a, b in zip(played, reference))
        check(worst <= 2, "the played sound is up to %d LSB from oggdec's" % worst)
        return "%d samples within %d LSB of oggdec" % (len(reference), worst)

    def browser(self):
        code, text = self.peers[BrowserPeer].call("e1Function", ["x"])
        check((code, text) == (-4, ""), "the browser call answered %d %r, not -4 and an empty text" % (code, text))
        return "-4"

    def end(self):
        self.script.close(CLOSE_REASON)
        check(self.script.answered.wait(BOUND) or len(self.script.replies) >= 2,
              "the close was not answered; replies %s" % self.script.replies)
        try:
            code = self.client.wait(BOUND)
        except subprocess.TimeoutExpired:
            raise StepFailure("the client did not exit within %d s of the close" % BOUND) from None
        check(code == 0, "the client exited with %d" % code)
        return "client exit 0"

    # ---- the run ----

    def run(self):
        steps = [("attach", self.attach), ("display start", self.display_start), ("display", self.display),
                 ("input", self.input), ("drive", self.drive), ("listing", self.listing),
                 ("clipboard", self.clipboard),
                 ("lying picture", self.lying_picture), ("large clipboard", self.large_clipboard),
                 ("print", self.printing), ("audio", self.audio), ("browser", self.browser),
                 ("end", self.end)]
        failed = None
        try:
            self.start_environment()
            self.start_host_and_client()
            for name, step in steps:
                started = time.monotonic()
                try:
                    what = step()
                except (StepFailure, PeerError) as e:
                    failed = "step %s failed: %s" % (name, e)
                    break
                print("step %s: %s (%.1f s)" % (name, what, time.monotonic() - started), flush=True)
            if failed is None:
                failed = self.leftovers()
        finally:
            self.stop_everything()
        violations = self.output.violations()
        if failed is None and violations:
            failed = "the host saw %s" % violations
        if failed is not None:
            print(failed)
            print("host events (last 30):\n  " + "\n  ".join(self.output.lines[-30:]))
            return 1
        print("whole session passed")
        return 0

    def leftovers(self):
        ours = [p.pid for _, p in self.processes] + [self.cupsd.daemon.pid]
        strays = [(pid, command_of(pid)) for pid in children_of(os.getpid()) if pid not in ours]
        if strays:
            return "processes left behind: %s" % strays
        with open(self.tmp_listing) as f:
            left = [entry for entry in f.read().splitlines() if entry not in self.kept_in_tmp]
        if left:
            return "the client left in /tmp: %s" % left
        if entries(self.work):
            return "the client left in its working directory: %s" % sorted(entries(self.work))
        return None

    def stop_everything(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                if name == "client":
                    os.killpg(process.pid, signal.SIGKILL)
                else:
                    process.kill()
                process.wait()
        if self.host is not None:
            self.host.stop()
        if self.cupsd is not None:
            self.cupsd.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)


def pixel_differences(shot, expected, width):
    """How a screenshot (RGB bytes) differs from the expected picture, in a few words."""
    if len(shot) != len(expected):
        return "the screenshot has %d bytes, not %d" % (len(shot), len(expected))
    wrong = [i // 3 for i in range(0, len(shot), 3) if shot[i:i + 3] != expected[i:i + 3]]
    first = ["(%d,%d) %s not %s" % (p % width, p // width, shot[3 * p:3 * p + 3].hex(), expected[3 * p:3 * p + 3].hex())
             for p in wrong[:4]]
    return "%d pixels differ, first %s" % (len(wrong), ", ".join(first))


def sine_stream(directory):
    """A 2 s 44.1 kHz stereo sine (Python's wave module), its Ogg Vorbis stream from oggenc and
    oggdec's decoding of that stream as the reference samples."""
    wav = os.path.join(directory, "sine.wav")
    ogg = os.path.join(directory, "sine.ogg")
    raw = os.path.join(directory, "sine.raw")
    rate = 44100
    frames = bytearray()
    for i in range(2 * rate):
        t = 2 * math.pi * 440 * i / rate
        frames += struct.pack("<2h", round(0.5 * 32767 * math.sin(t)), round(0.25 * 32767 * math.sin(t + math.pi / 2)))
    with wave.open(wav, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    subprocess.run(["oggenc", "-Q", "-q", "3", "--serial", "1", "-o", ogg, wav], check=True)
    subprocess.run(["oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", raw, ogg], check=True)
    with open(ogg, "rb") as f:
        stream = f.read()
    return stream, read_pcm(raw)


def read_pcm(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    return list(struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2]))


def first_rise(pcm):
    """Where the sound first rises clearly out of the silence around it."""
    return next((i for i, s in enumerate(pcm) if abs(s) > 100), None)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--client", required=True)
    args = parser.parse_args()
    # Orphaned grandchildren (an lpr or an opener the client did not wait for) come to this
    # process, so that none can hide from the check at the end.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return WholeSession(args.client).run()


if __name__ == "__main__":
    sys.exit(main())
