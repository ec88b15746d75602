#!/usr/bin/env python3
"""Runs the test host on 127.0.0.1; see qvphost/server.py for its script interface."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from qvphost import faults  # noqa: E402
from qvphost.bridge import BridgeResponders  # noqa: E402
from qvphost.requests import Responders  # noqa: E402
from qvphost.server import Host, run_script  # noqa: E402
from qvphost.session import Settings  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--offer", type=lambda v: int(v, 0), default=0x3a00,
                        help="the options the host offers")
    parser.add_argument("--certificate", help="PEM certificate chain of the host (TLS)")
    parser.add_argument("--key", help="PEM private key of the host (TLS)")
    parser.add_argument("--connection-id", type=int, default=7)
    parser.add_argument("--behaviour", default="serve", choices=["serve", "refuse", "reset", "close", "silent"])
    parser.add_argument("--bridge", action="store_true", help="serve the bridges the client creates")
    parser.add_argument("--mute-after-reply", action="store_true",
                        help="answer the negotiation, then never speak again")
    parser.add_argument("--fault", choices=faults.NAMES, help="the fault injected into the first connection")
    parser.add_argument("--deadline", type=float, default=60.0, help="seconds until the host stops by itself")
    args = parser.parse_args()
    settings = Settings(offer=args.offer, certificate=args.certificate, key=args.key,
                        connection_id=args.connection_id,
                        responders=BridgeResponders if args.bridge else Responders,
                        mute_after_reply=args.mute_after_reply,
                        fault_plan=faults.FaultPlan(args.fault) if args.fault else None)
    try:
        run_script(Host(settings, args.behaviour), args.deadline)
    finally:
        if settings.fault_plan:
            settings.fault_plan.released.set()


if __name__ == "__main__":
    main()
