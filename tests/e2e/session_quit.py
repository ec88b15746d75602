"""The client program asked to quit in the middle of a session (SIGTERM, which SDL turns into its
quit event): it ends with 0 and without a crash while its session thread is still connected."""

import argparse
import signal
import sys
import time

from session_run import SessionRun


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--host", required=True, help="serve_session.py")
    args = parser.parse_args()
    with SessionRun(args.client, args.host, []) as run:
        deadline = time.monotonic() + 60
        for line in run.host.stdout:
            print(line, end="")
            if line.startswith("attached") or time.monotonic() > deadline:
                break
        run.client.send_signal(signal.SIGTERM)
        return run.finish(60)


if __name__ == "__main__":
    sys.exit(main())
