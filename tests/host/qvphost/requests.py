"""Requests on the connection: the header (request id, a count of at most 10 and the ids of the
target's path below the connection), the arguments, and the host's answers to framework,
class-factory and program-monitor requests."""

from . import wire

REPLY = 0x1002
MAX_PATH = 10

# Framework requests.
RELEASE_PEER = 0x1000
CREATE_FACTORY_PEER = 0x1001
SET_PROGRAM_MONITOR = 0x1003
SUSPEND = 0x1004
RESUME = 0x1005
REFRESH = 0x1006
PING = 0x100B
SET_VERSIONS = 0x100C
SOLO_CLIENT = 0x100D
PROCESS_EVENT = 0x100F
ECHO = 0x1010
ECHO_BACK = 0x1020
STATUS_REQUESTS = (SUSPEND, RESUME, REFRESH, SOLO_CLIENT, PROCESS_EVENT)

# Class-factory requests.
FACTORY_NEW_INSTANCE = 1
FACTORY_LOAD_CLASS = 4

# Program-monitor requests.
SITUATION_REPORT = 200
PROCESS_INFO = 201


class Request:
    def __init__(self, request_id, path, arguments):
        self.request_id = request_id
        self.path = tuple(path)
        self.arguments = bytes(arguments)

    def describe(self):
        return "%d %s %s" % (self.request_id, format_path(self.path), self.arguments.hex() or "-")


def format_path(path):
    return ",".join(str(i) for i in path) or "-"


def parse_path(text):
    return () if text == "-" else tuple(int(i, 0) for i in text.split(","))


def encode(request_id, path, arguments=b""):
    if len(path) > MAX_PATH:
        raise ValueError("a path has at most %d ids" % MAX_PATH)
    header = wire.Writer().int(request_id).int(len(path))
    for component in path:
        header.int(component - (1 << 32) if component >= 1 << 31 else component)
    return bytes(header.data) + bytes(arguments)


def decode(frame, violation):
    reader = wire.BytesReader(frame)
    request_id = reader.int()
    count = reader.int()
    if not 0 <= count <= MAX_PATH:
        violation("request %d: path count %d" % (request_id, count))
        count = max(0, min(count, MAX_PATH))
    path = [reader.int() & 0xffffffff for _ in range(count)]
    return Request(request_id, path, reader.rest())


class Responders:
    """The host's components as far as the tests need them: the connection and its factories
    answer the framework requests, factories create products, the program monitor takes
    situation reports and process information. Later peers register their own handlers for
    a path with add()."""

    def __init__(self, classes, monitor_masks=(0xffff, -1)):
        self.classes = classes
        self.monitor_masks = monitor_masks
        self.factories = {}   # path -> (class name A, class name B)
        self.products = set()
        self.handlers = {}    # path -> function(request, session) returning True when handled

    def add(self, path, handler):
        self.handlers[tuple(path)] = handler

    def answer(self, request, session):
        """Answers request; False when nobody here handles it (the script sees it)."""
        handler = self.handlers.get(request.path)
        if handler is not None and handler(request, session):
            return True
        args = wire.BytesReader(request.arguments)
        rid = request.request_id
        if request.path in self.factories and rid <= 4:
            return self._factory_request(request, args, session)
        if rid == PING:
            session.reply(request, wire.Writer().int(1).data)
        elif rid in STATUS_REQUESTS:
            session.reply(request, wire.Writer().bool(True).data)
        elif rid == CREATE_FACTORY_PEER:
            factory_id = args.int() & 0xffffffff
            names = (args.utf(), args.utf())
            self.factories[request.path + (factory_id,)] = names
            session.event("factory %s %s %s" % (format_path(request.path + (factory_id,)), *names))
        elif rid == ECHO:
            session.send(ECHO_BACK, request.path, wire.Writer().int(args.int()).data)
        elif rid == SITUATION_REPORT:
            count = args.int()
            if count < 0 or count != len(args.rest()):
                session.violation("situation report: count %d for %d bytes" % (count, len(request.arguments)))
            session.event("situation %d" % count)
        elif rid == PROCESS_INFO:
            pid = args.int()
            name = args.utf()
            session.event("processinfo %d %s" % (pid, name))
            session.reply(request, wire.Writer().int(self.monitor_masks[0]).int(self.monitor_masks[1]).data)
        elif rid in (RELEASE_PEER, SET_PROGRAM_MONITOR, SET_VERSIONS):
            session.event("framework %d %s" % (rid, format_path(request.path)))
        else:
            return False
        return True

    def _factory_request(self, request, args, session):
        rid = request.request_id
        if rid == FACTORY_NEW_INSTANCE:
            product = request.path[:-1] + (args.int() & 0xffffffff,)
            self.products.add(product)
            session.event("product %s %s" % (format_path(product), self.factories[request.path][0]))
        elif rid == FACTORY_LOAD_CLASS:
            args.utf()
            args.version()
            wanted = args.utf()
            version = self.classes.get(wanted)
            if version is None:
                session.reply(request, wire.Writer().bool(False).int(11045).data)
            else:
                session.reply(request, wire.Writer().bool(True).version(version).data)
        return True
