"""The Python host's session and the client program against it, for the session e2e scripts:
the host on a free port, the client on the X server of xvfb-run with a temporary home of its own
(its logs and settings stay out of the user's), both ended on leaving."""

import os
import subprocess
import sys
import tempfile


class SessionRun:
    def __init__(self, client, host, host_arguments):
        self.home = tempfile.TemporaryDirectory(prefix="client-home-")
        self.host = subprocess.Popen([sys.executable, host, "--port", "0"] + host_arguments,
                                     stdout=subprocess.PIPE, text=True)
        port = self.host.stdout.readline().split()[1]
        self.client = subprocess.Popen([client, "-h", "127.0.0.1:" + port],
                                       env=dict(os.environ, SDL_VIDEODRIVER="x11", HOME=self.home.name))

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        for process in (self.client, self.host):
            if process.poll() is None:
                process.kill()
                process.wait()
        self.home.cleanup()
        return False

    def finish(self, timeout):
        """Waits for both; 0 when both ended with 0. The host's remaining events are printed."""
        client_rc = self.client.wait(timeout=timeout)
        events, _ = self.host.communicate(timeout=timeout)
        print(events)
        print("client %d host %d" % (client_rc, self.host.returncode))
        return 0 if client_rc == 0 and self.host.returncode == 0 else 1
