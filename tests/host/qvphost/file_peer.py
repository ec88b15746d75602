"""The host's file server ("Corvane::QVP::FileIOServer") as far as a whole session needs it:
directories made, files opened with their attributes, written and read at offsets, closed,
folders listed, files deleted. Replies carry a raw status byte; after a failure an int error
code follows."""

from . import peers, wire
from .peers import PeerError, long_value, status, write_long

CREATE_DIRECTORY = 7
CLOSE = 2
DELETE_FILE = 27
GET_DIR_LIST = 53
OPEN_WITH_ATTRIBUTES = 50
READ_AT = 51
WRITE_AT = 52

# Access, share mode and creation disposition values of the file requests.
READ = 0x1
WRITE = 0x2
CREATE_ALWAYS = 2
OPEN_EXISTING = 4


def time_record(reader):
    return tuple(reader.unsigned_short() for _ in range(8))


def attribute_record(reader):
    attributes = reader.int() & 0xffffffff
    times = [time_record(reader) for _ in range(3)]
    return attributes, times, long_value(reader)


def find_entry(reader):
    """One entry of a listing: (name, attribute record); the short name is read and dropped."""
    attributes = attribute_record(reader)
    name = reader.utf()
    reader.utf()
    return name, attributes


def _outcome(reader, success):
    """(True, what success reads) or (False, the error code)."""
    if status(reader):
        return True, success(reader)
    return False, reader.int() & 0xffffffff


class FileServerPeer(peers.HostPeer):
    HOST_CLASS = "Corvane::QVP::FileIOServer"
    CLIENT_CLASS = "Corvane::QVP::FileIOClient"
    VERSION = (4, 0, 4, 0)

    def _checked(self, what, request_id, arguments, success):
        ok, value = self.ask(request_id, arguments, lambda r: _outcome(r, success), what)
        if not ok:
            raise PeerError("%s failed with error %d" % (what, value))
        return value

    def create_directory(self, path):
        self._checked("creating %s" % path, CREATE_DIRECTORY, wire.Writer().utf(path).data, lambda r: None)

    def open(self, path, access, disposition, share=0):
        """The handle and the attribute record of the opened file."""
        arguments = wire.Writer().utf(path).raw(bytes([access, share, disposition])).int(0).data
        return self._checked("opening %s" % path, OPEN_WITH_ATTRIBUTES, arguments,
                             lambda r: (attribute_record(r), long_value(r)))

    def list_directory(self, path):
        """The entries of a listing (request 53) by name: {name: attribute record}."""
        def entries(reader):
            return dict(find_entry(reader) for _ in range(max(0, reader.int())))
        return self._checked("listing %s" % path, GET_DIR_LIST, wire.Writer().utf(path).data, entries)

    def delete_raw(self, name_bytes):
        """Deletes by a name given as its wire bytes, well formed or not: (done, error code)."""
        arguments = wire.Writer().short(len(name_bytes)).raw(name_bytes).data
        return self.ask(DELETE_FILE, arguments, lambda r: _outcome(r, lambda _: None),
                        "deleting by a name of %d bytes" % len(name_bytes))

    def close(self, handle):
        self._checked("closing handle %d" % handle, CLOSE, write_long(wire.Writer(), handle).data, lambda r: None)

    def write_at(self, handle, offset, data):
        """The count the client wrote."""
        arguments = write_long(write_long(wire.Writer(), handle), offset).int(len(data)).raw(data).data

        def written(reader):
            time_record(reader)
            return reader.int()
        return self._checked("writing %d bytes at %d" % (len(data), offset), WRITE_AT, arguments, written)

    def read_at(self, handle, offset, count):
        arguments = write_long(write_long(wire.Writer(), handle), offset).int(count).data

        def read(reader):
            time_record(reader)
            return reader.read_exact(max(0, reader.int()))
        data = self._checked("reading %d bytes at %d" % (count, offset), READ_AT, arguments, read)
        if len(data) > count:
            raise PeerError("a read of %d bytes at %d answered with %d" % (count, offset, len(data)))
        return data
