"""A cupsd of the test's own: configuration, state, spool and its socket in a scratch directory,
reached through CUPS_SERVER. Besides the system's backends it has "capture", whose queues append
every job they print to a file (a raw queue on a file: device completes its jobs without writing
them on this system). Stopped by its pid."""

import os
import signal
import socket
import subprocess
import time

CAPTURE_BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Test capture"'; exit 0; fi
target="${DEVICE_URI#capture:}"
if [ -n "$6" ]; then cat "$6" >> "$target"; else cat >> "$target"; fi
"""

CUPSD_CONF = """Listen {socket}
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""

FILES_CONF = """ServerRoot {root}
ServerBin {root}/bin
RequestRoot {root}/spool
TempDir {root}/spool
CacheDir {root}/cache
StateDir {root}/state
ErrorLog {root}/log/error_log
AccessLog {root}/log/access_log
PageLog {root}/log/page_log
Sandboxing Relaxed
FileDevice Yes
"""


class PrivateCupsd:
    def __init__(self, scratch):
        self.root = os.path.join(scratch, "cups")
        self.socket = os.path.join(self.root, "cups.sock")
        for folder in ("", "spool", "cache", "state", "log", "bin/backend", "out"):
            os.makedirs(os.path.join(self.root, folder), exist_ok=True)
        for folder in ("filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"):
            os.symlink("/usr/lib/cups/" + folder, os.path.join(self.root, "bin", folder))
        for backend in os.listdir("/usr/lib/cups/backend"):
            os.symlink("/usr/lib/cups/backend/" + backend, os.path.join(self.root, "bin/backend", backend))
        capture = os.path.join(self.root, "bin/backend/capture")
        with open(capture, "w") as f:
            f.write(CAPTURE_BACKEND)
        # cupsd runs the backend as its own user, which must be able to write the queue's file.
        os.chmod(capture, 0o700)
        os.chmod(os.path.join(self.root, "out"), 0o777)
        with open(os.path.join(self.root, "cupsd.conf"), "w") as f:
            f.write(CUPSD_CONF.format(socket=self.socket))
        with open(os.path.join(self.root, "cups-files.conf"), "w") as f:
            f.write(FILES_CONF.format(root=self.root))
        self.environment = dict(os.environ, CUPS_SERVER=self.socket)
        self.daemon = subprocess.Popen(["cupsd", "-f", "-c", os.path.join(self.root, "cupsd.conf"),
                                        "-s", os.path.join(self.root, "cups-files.conf")])

    def wait_until_listening(self, bound=20.0):
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline and self.daemon.poll() is None:
            probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                probe.connect(self.socket)
                return True
            except OSError:
                time.sleep(0.02)
            finally:
                probe.close()
        return False

    def add_capture_queue(self, name):
        """An enabled raw queue whose jobs are appended to the returned file."""
        output = os.path.join(self.root, "out", name)
        open(output, "wb").close()
        os.chmod(output, 0o666)
        subprocess.run(["lpadmin", "-p", name, "-E", "-v", "capture:" + output, "-m", "raw"],
                       env=self.environment, check=True, capture_output=True)
        return output

    def completed_jobs(self, queue, count, bound=20.0):
        """The lines of `lpstat -W completed -o queue` once there are count (or at the bound)."""
        deadline = time.monotonic() + bound
        while True:
            listed = subprocess.run(["lpstat", "-W", "completed", "-o", queue], env=self.environment,
                                    capture_output=True, text=True).stdout
            lines = listed.splitlines()
            if len(lines) >= count or time.monotonic() > deadline:
                return lines
            time.sleep(0.05)

    def stop(self):
        if self.daemon.poll() is None:
            self.daemon.send_signal(signal.SIGTERM)
            try:
                self.daemon.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.daemon.kill()
                self.daemon.wait()
