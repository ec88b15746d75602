"""The host's browser peer: calls a function of the page the client runs in (request 1); the
client answers with a result code and a text."""

from . import peers, wire

CALL = 1


def _result(reader):
    return reader.int(), reader.utf()


class BrowserPeer(peers.HostPeer):
    HOST_CLASS = "Corvane::QVP::BrowserComponentServer"
    CLIENT_CLASS = "Corvane::QVP::BrowserComponentClient"
    VERSION = (4, 0, 1, 0)

    def call(self, function, arguments, first=0, second=0):
        """(result code, result text); revision 1 sends the second value after the count."""
        request = wire.Writer().utf(function).int(first).int(len(arguments)).int(second)
        for argument in arguments:
            request.utf(argument)
        return self.ask(CALL, request.data, _result, "the browser call %s" % function)
