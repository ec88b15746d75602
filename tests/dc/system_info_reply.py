#!/usr/bin/env python3
"""Reads the display component's system-information reply with the Python host's reader of it
(tests/host/qvphost/display_peer.py) after the request header (-64, the component's path, the
reply id), and prints one line per part; fails on a malformed reply or any byte left over:
    system_info_reply.py --revision N FILE     (N = -1 for a peer whose revision is not known)
The address field is read for peers above revision 0."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from qvphost.display_peer import read_system_information  # noqa: E402
from qvphost.wire import BytesReader, WireError  # noqa: E402

FULL_HEADER = -64
REPLY = 0x1002


def decode(data, revision):
    r = BytesReader(data)
    if r.int() != FULL_HEADER:
        raise WireError("no full request header")
    path = [r.int() for _ in range(r.int())]
    if r.int() != REPLY:
        raise WireError("not a reply")
    info = read_system_information(r, address_field=revision > 0)
    rest = r.rest()
    if rest:
        raise WireError("%d bytes after the reply" % len(rest))
    lines = ["path %s" % " ".join(str(i) for i in path), "status %d" % info["status"],
             "monitors %d" % len(info["monitors"])]
    for m in info["monitors"]:
        lines.append("bounds %d %d %d %d work %d %d %d %d bits %d" % (m["bounds"] + m["work"] + (m["bits"],)))
    reserved, flags, five_hundred, capabilities, four_hundred_seven = info["values"]
    lines.append("reserved %d flags 0x%x %d capabilities 0x%x %d" %
                 (reserved, flags & 0xffffffff, five_hundred, capabilities & 0xffffffff, four_hundred_seven))
    lines.append("computer %s" % info["computer"])
    if "address" not in info:
        lines.append("address absent")
    else:
        lines.append("address %s" % (info["address"] if info["address"] is not None else "none"))
    lines.append("entries %d%s" % (len(info["entries"]), "".join(" " + e.hex() for e in info["entries"])))
    lines.append("layout '%s' %s" % (info["layout"], info["layout id"]))
    lines.append("keyboard %d" % info["keyboard"])
    lines.append("cached %d" % len(info["cached"]))
    for values in info["cached"]:
        lines.append("surface %d %d %d %d %d %s" % (values[:5] + (values[5].hex(),)))
    return lines


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "--revision":
        sys.exit(__doc__)
    with open(sys.argv[3], "rb") as f:
        data = f.read()
    try:
        lines = decode(data, int(sys.argv[2]))
    except WireError as error:
        sys.exit("bad reply: %s" % error)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
