"""The client program from outside: its exit without a display, its desktop entry and the
installation of its URL scheme for a user, checked by the desktop's own tools."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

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
        self.assertIn('Exec="%s" %%u' % os.path.abspath(ARGS.client), lines)

    def test_the_reconnect_boxs_icon_lies_among_the_programs_resources(self):
        icon = os.path.join(os.path.dirname(ARGS.client), "resources", "AppIcon.bmp")
        result = subprocess.run(["identify", "-format", "%m", icon], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("BMP"), result.stdout)

    def test_install_url_scheme_makes_it_the_users_handler(self):
        with tempfile.TemporaryDirectory() as home:
            env = clean_environment(HOME=home)
            release = os.path.relpath(ARGS.build, ARGS.source)
            install = subprocess.run(["make", "-s", "-C", ARGS.source, "install-url-scheme", "RELEASE=" + release],
                                     env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
            self.assertTrue(os.path.isfile(os.path.join(home, ".local/share/applications", HANDLER)))
            query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/mtolvane"],
                                   env=env, capture_output=True, text=True, timeout=30)
            self.assertEqual(query.stdout.strip(), HANDLER, query.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
