"""The client program asked to quit in the middle of a session (SIGTERM, which SDL turns into its
quit event): it ends with 0 and without a crash while its session thread is still connected."""

import argparse
import os
import signal
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--host", required=True, help="serve_session.py")
    args = parser.parse_args()
    host = subprocess.Popen([sys.executable, args.host, "--port", "0"], stdout=subprocess.PIPE, text=True)
    port = host.stdout.readline().split()[1]
    client = subprocess.Popen([args.client, "-h", "127.0.0.1:" + port], env=dict(os.environ, SDL_VIDEODRIVER="x11"))
    try:
        deadline = time.monotonic() + 60
        for line in host.stdout:
            print(line, end="")
            if line.startswith("attached") or time.monotonic() > deadline:
                break
        client.send_signal(signal.SIGTERM)
        client_rc = client.wait(timeout=60)
        rest, _ = host.communicate(timeout=60)
        print(rest)
        print("client %d host %d" % (client_rc, host.returncode))
        return 0 if client_rc == 0 and host.returncode == 0 else 1
    finally:
        for process in (client, host):
            if process.poll() is None:
                process.kill()
                process.wait()


if __name__ == "__main__":
    sys.exit(main())
