"""Decodes the client information and printer data from their wire layouts, as a host reads
them, and prints one "name=value" line per field; recovers the client token with the private
key of an openssl key file.

    client_info.py info SCHEMA FILE          the client information of a schema
    client_info.py printers FILE             the printer data
    client_info.py key KEYFILE               the key's modulus and public exponent in hex
    client_info.py token SCHEMA KEYFILE FILE the client token, deciphered, in hex
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))

from qvphost.wire import BytesReader  # noqa: E402


class Dump:
    def __init__(self, reader):
        self.r = reader
        self.lines = []

    def put(self, name, value):
        self.lines.append("%s=%s" % (name, value))

    def int(self, name):
        value = self.r.int()
        self.put(name, value)
        return value

    def text(self, name):
        self.put(name, repr(self.r.utf()))

    def optional(self, name):
        if self.r.bool():
            self.text(name)
        else:
            self.put(name, "absent")

    def time(self, name):
        self.put(name, ",".join(str(self.r.short()) for _ in range(8)))


CAPABILITY_FIELDS = ["leading", "md5max", "md5min", "width", "height", "work.a", "work.b", "work.c",
                     "work.d", "reserved0", "reserved1", "reserved2", "reserved3", "options", "mode",
                     "fixed", "client"]


def capabilities(d, form):
    if form == 2:
        d.int("cap.trailing0")
        d.int("cap.trailing1")
    for name in CAPABILITY_FIELDS:
        d.int("cap." + name)


def credentials(d, schema, token=None):
    if schema >= 2:
        d.int("cred.schema")
        d.int("cred.hostClientId")
        n = d.r.int()
        cipher = d.r.read_exact(n)
        d.put("cred.tokenLength", n)
        if token is not None:
            token.append(cipher)
    d.int("cred.serverId")
    d.int("cred.sessionId")
    d.text("cred.authority")
    d.optional("cred.credentials")


def time_zone(d, form):
    if form == 2:
        d.text("tz.key")
    d.int("tz.bias")
    d.text("tz.standardName")
    d.time("tz.standardDate")
    d.int("tz.standardBias")
    d.text("tz.daylightName")
    d.time("tz.daylightDate")
    d.int("tz.daylightBias")
    d.int("tz.zoneId")


def client_information(d, schema, token=None):
    if schema >= 2:
        d.int("schema")
    if schema >= 8:
        d.optional("bridgeTarget")
        d.int("attachValue")
    if schema >= 7:
        d.optional("computerName")
    if schema >= 3:
        d.optional("localeA")
        d.optional("localeB")
    d.optional("commandLine")
    d.optional("secondText")
    capabilities(d, 1 if schema < 5 else 2)
    credentials(d, schema, token)
    time_zone(d, 1 if schema <= 5 else 2)
    d.put("version", ".".join(str(d.r.int()) for _ in range(4)))


def printer_data(d):
    if not d.r.bool():
        d.put("environment", "absent")
        return
    d.put("printing", d.r.byte())
    for name in ("clientId", "os", "machine", "defaultPrinter"):
        d.optional(name)
    count = d.int("printerCount")
    for i in range(count):
        for name in ("name", "driver", "third", "processor", "dataType"):
            d.optional("printer%d.%s" % (i, name))
        d.int("printer%d.end" % i)
    n = d.int("fileLength")
    d.put("file", d.r.read_exact(n).hex())


def finish(d):
    rest = d.r.rest()
    if rest:
        d.put("left", rest.hex())
    print("\n".join(d.lines))


def key_numbers(path):
    text = subprocess.run(["openssl", "rsa", "-in", path, "-text", "-noout"], check=True,
                          capture_output=True, text=True).stdout
    numbers = {}
    for name, label in (("n", "modulus"), ("d", "privateExponent")):
        block = re.search(label + r":\s*\n((?:\s+[0-9a-f:]+\n)+)", text).group(1)
        numbers[name] = int(re.sub(r"[\s:]", "", block), 16)
    numbers["e"] = int(re.search(r"publicExponent: (\d+)", text).group(1))
    return numbers


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(args):
    if args[0] == "info":
        d = Dump(BytesReader(read(args[2])))
        client_information(d, int(args[1]))
        finish(d)
    elif args[0] == "printers":
        d = Dump(BytesReader(read(args[1])))
        printer_data(d)
        finish(d)
    elif args[0] == "key":
        k = key_numbers(args[1])
        print("%x\n%x" % (k["n"], k["e"]))
    elif args[0] == "token":
        k = key_numbers(args[2])
        token = []
        client_information(Dump(BytesReader(read(args[3]))), int(args[1]), token)
        cipher = token[0]
        if cipher and cipher[0] == 0:
            raise SystemExit("leading zero byte in the enciphered token")
        m = pow(int.from_bytes(cipher, "big"), k["d"], k["n"])
        print(m.to_bytes(16, "big").hex())


if __name__ == "__main__":
    main(sys.argv[1:])
