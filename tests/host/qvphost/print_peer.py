"""The host's print server peer: print jobs to the client's printers (request 1 starts a job,
2 adds its bytes, 3 ends it and is answered with the job's result)."""

from . import peers, wire

START_JOB = 1
WRITE_JOB = 2
END_JOB = 3

PRINT = 1
PREVIEW = 2
RAW = 1
PDF = 3
PIECE = 65536


def optional_text(writer, text):
    writer.bool(bool(text))
    if text:
        writer.utf(text)
    return writer


class PrintPeer(peers.HostPeer):
    HOST_CLASS = "Corvane::QVP::PrintServer"
    CLIENT_CLASS = "Corvane::QVP::PrintClient"
    VERSION = (4, 0, 3, 0)

    def job(self, name, location, title, action, data_type, data, copies=1):
        """Sends a whole job in pieces and returns the client's result for it."""
        start = wire.Writer()
        for text in (name, location, title, ""):
            optional_text(start, text)
        start.int(action).int(0).int(data_type).int(0).int(copies)
        # Revision 3: the tenth (a text) and the eleventh field (an int) follow.
        optional_text(start, "").int(0)
        self.send(START_JOB, start.data)
        for at in range(0, len(data), PIECE):
            piece = data[at:at + PIECE]
            self.send(WRITE_JOB, optional_text(wire.Writer(), name).int(len(piece)).raw(piece).data)
        return self.ask(END_JOB, optional_text(wire.Writer(), name).data, lambda r: r.int(),
                        "the end of print job %s" % name)
