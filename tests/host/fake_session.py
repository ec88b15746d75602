"""A session for the host's peers in unit tests: it keeps what the peers send and the protocol
violations they report, injects no faults and drops their events."""


class FakeSession:
    def __init__(self):
        self.sent = []
        self.violations = []

    def send(self, request_id, path, arguments=b""):
        self.sent.append((request_id, tuple(path), bytes(arguments)))

    def violation(self, text):
        self.violations.append(text)

    def inject(self, point, **context):
        return False

    def event(self, text):
        pass
