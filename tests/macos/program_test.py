"""The client program from outside: its exit without a display, its desktop entry, the
installation of its URL scheme for a user, checked by the desktop's own tools, and real
mtolvane:// links opened through xdg-open and gio against the Python test host."""

import argparse
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

ARGS = None
HANDLER = "mtolvane-url-handler.desktop"


def clean_environment(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                        "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION")}
    env.update(extra)
    return env


class Program(unittest.TestCase):
    def test_without_a_display_it_exits_non_zero(self):
        with tempfile.TemporaryDirectory() as home:
            result = subprocess.run([ARGS.client, "-h", "127.0.0.1:1"], env=clean_environment(HOME=home),
                                    capture_output=True, text=True, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("display", result.stderr)

    def test_desktop_entry_is_valid_and_names_the_program(self):
        entry = os.path.join(os.path.dirname(ARGS.client), HANDLER)
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertIn("MimeType=x-scheme-handler/mtolvane;", lines)
        # Unquoted, as xdg-open's generic mode runs the first word as it stands.
        self.assertIn("Exec=%s %%u" % os.path.abspath(ARGS.client), lines)

    def test_the_reconnect_boxs_icon_lies_among_the_programs_resources(self):
        icon = os.path.join(os.path.dirname(ARGS.client), "resources", "AppIcon.bmp")
        result = subprocess.run(["identify", "-format", "%m", icon], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("BMP"), result.stdout)

    def test_install_url_scheme_makes_it_the_users_handler(self):
        with tempfile.TemporaryDirectory() as home:
            env = clean_environment(HOME=home)
            install = install_url_scheme(env)
            self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
            self.assertTrue(os.path.isfile(os.path.join(home, ".local/share/applications", HANDLER)))
            query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/mtolvane"],
                                   env=env, capture_output=True, text=True, timeout=30)
            self.assertEqual(query.stdout.strip(), HANDLER, query.stderr)


def install_url_scheme(env):
    release = os.path.relpath(ARGS.build, ARGS.source)
    return subprocess.run(["make", "-s", "-C", ARGS.source, "install-url-scheme", "RELEASE=" + release],
                          env=env, capture_output=True, text=True, timeout=60)


class InstallWherePathNeedsQuoting(unittest.TestCase):
    def test_a_program_path_with_a_blank_is_installed_as_a_link_without_one(self):
        with tempfile.TemporaryDirectory() as home:
            build = os.path.join(home, "a build")
            os.makedirs(os.path.join(build, "app/macos"))
            os.symlink(os.path.abspath(ARGS.client), os.path.join(build, "app/macos/zu-vovezu"))
            with open(os.path.join(build, "app/macos", HANDLER), "w", encoding="utf-8") as f:
                f.write('[Desktop Entry]\nType=Application\nName=x\nExec="%s/app/macos/zu-vovezu" %%u\n' % build)
            env = clean_environment(HOME=home)
            install = subprocess.run(["make", "-s", "-C", ARGS.source, "install-url-scheme", "RELEASE=" + build],
                                     env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
            link = os.path.join(home, ".local/bin/zu-vovezu")
            with open(os.path.join(home, ".local/share/applications", HANDLER), encoding="utf-8") as f:
                self.assertIn("Exec=%s %%u" % link, f.read().splitlines())
            self.assertEqual(os.path.realpath(link), os.path.realpath(ARGS.client))


class Descendants:
    """Makes this process the reaper of its orphaned descendants, so that a client that an opener
    started and left behind can be found and ended by its process id."""

    PR_SET_CHILD_SUBREAPER = 36

    def __init__(self):
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(self.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl")

    @staticmethod
    def _parent(pid):
        with open("/proc/%d/stat" % pid, encoding="utf-8", errors="replace") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])

    def running(self, program):
        """The ids of this process's descendants that run the program."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            pid = int(entry)
            try:
                if os.path.realpath("/proc/%d/exe" % pid) != os.path.realpath(program):
                    continue
                ancestor = pid
                while ancestor > 1 and ancestor != os.getpid():
                    ancestor = self._parent(ancestor)
            except OSError:
                continue
            if ancestor == os.getpid():
                found.append(pid)
        return found


class LinksOpened(unittest.TestCase):
    """After make install-url-scheme, a link opened by the desktop's tools starts the client, which
    connects to the hosts the link names (its blanks and ";" come through): the first of the list
    refuses, the second is the test host, which attaches the session. No desktop environment
    runs, so xdg-open works in its generic mode."""

    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                                      "1024x768x24"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            display = f.readline().strip()
        self.addCleanup(self._stop, self.xvfb)
        self.assertTrue(display.isdigit(), "Xvfb gave no display")
        self.env = clean_environment(HOME=self.home.name, DISPLAY=":" + display)
        install = install_url_scheme(self.env)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        self.descendants = Descendants()

    @staticmethod
    def _stop(process):
        if process.poll() is None:
            process.terminate()
            process.wait(30)

    def _open(self, opener):
        host = subprocess.Popen([sys.executable, os.path.join(ARGS.source, "tests/host/serve_session.py"),
                                 "--port", "0", "--deadline", "120"], stdout=subprocess.PIPE, text=True)
        self.addCleanup(host.stdout.close)
        self.addCleanup(self._stop, host)
        port = host.stdout.readline().split()[1]
        options = "-h 127.0.0.1:1;127.0.0.1:%s -nc" % port
        link = "mtolvane://?" + urllib.parse.quote(options)
        started = subprocess.Popen(opener + [link], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        self.addCleanup(started.stdout.close)
        self.addCleanup(self._stop, started)
        deadline = time.monotonic() + 60
        events = []
        for line in host.stdout:
            events.append(line.strip())
            if line.startswith("attached") or time.monotonic() > deadline:
                break
        clients = self.descendants.running(ARGS.client)
        self.addCleanup(self._kill, clients)
        self.assertTrue(any(e.startswith("attached") for e in events), "no session: %s" % events)
        self.assertEqual(len(clients), 1, "the link started %d clients" % len(clients))
        self.assertIn(self._end(clients[0]), (0, None))
        self.assertEqual(started.wait(60), 0, started.stdout.read())

    @staticmethod
    def _kill(pids):
        """Ends clients that a failed test left running."""
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
                if Descendants._parent(pid) == os.getpid():
                    os.waitpid(pid, 0)
            except OSError:
                pass

    def _end(self, pid):
        """Asks the client to quit; its exit code when it was left to this process, None when
        its opener waited for it (the opener's own code then tells)."""
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            try:
                parent = Descendants._parent(pid)
            except OSError:
                return None
            if parent == os.getpid():
                return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
            time.sleep(0.05)
        self.fail("the client did not end")

    def test_xdg_open_in_its_generic_mode(self):
        self._open(["xdg-open"])

    def test_gio_open(self):
        self._open(["gio", "open"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
