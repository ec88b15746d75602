"""The client's printers, asked of its session component (request 9): the printing environment
and one record per printer (five optional texts and an int each)."""

from . import wire

CLIENT_PRINTERS = 9
PRINTER_TEXTS = ("name", "driver", "third", "processor", "data type")


def _optional(reader):
    return reader.utf() if reader.bool() else ""


def read_printer_data(reader):
    """{"default": ..., "printers": [{name, driver, ...}], ...}, or None without an environment."""
    if not reader.bool():
        return None
    data = {"flag": reader.byte(), "client id": _optional(reader), "system": _optional(reader),
            "machine": _optional(reader), "default": _optional(reader)}
    count = reader.int()
    if not 0 <= count <= 10000:
        raise wire.WireError("printer count %d" % count)
    printers = []
    for _ in range(count):
        printer = {key: _optional(reader) for key in PRINTER_TEXTS}
        printer["end"] = reader.int()
        printers.append(printer)
    data["printers"] = printers
    data["attached"] = reader.read_exact(max(0, reader.int()))
    return data


def ask_printers(bridge, session_path, timeout=60.0):
    """The printer data of the client's session component at session_path in bridge."""
    pending = bridge.links.expect(bridge.channels[session_path], read_printer_data)
    bridge.send_request(session_path, CLIENT_PRINTERS)
    return pending.wait(timeout, "the client printers request")
