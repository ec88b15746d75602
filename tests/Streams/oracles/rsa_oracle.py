"""Independent check of RSA keys and results written by the RSA tests.

Input lines, all numbers in hexadecimal:
  key <bits> <n> <e> <d> <p> <q> <u>
  msg <m> <m^e as computed by us> <m^d as computed by us>
A "msg" line belongs to the "key" line before it. Prints "ok", or one line per fault found.
"""
import math
import random
import sys


def probably_prime(n, rounds=40):
    if n < 2:
        return False
    for small in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % small == 0:
            return n == small
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    rng = random.Random(n)
    for _ in range(rounds):
        x = pow(rng.randrange(2, n - 1), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def main(path):
    faults = []
    key = None
    keys = 0
    for line in open(path):
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "key":
            bits = int(fields[1])
            n, e, d, p, q, u = (int(f, 16) for f in fields[2:8])
            key = (n, e, d, p, q)
            keys += 1
            name = "key %d (%d bits)" % (keys, bits)
            checks = [
                ("e is 17", e == 17),
                ("p prime", probably_prime(p)),
                ("q prime", probably_prime(q)),
                ("p > q", p > q),
                ("n = p q", n == p * q),
                ("e d = 1 mod (p-1)(q-1)", (e * d) % ((p - 1) * (q - 1)) == 1),
                ("u = q^-1 mod p", u == pow(q, -1, p)),
                ("gcd(p-1, 17) = 1", math.gcd(p - 1, 17) == 1),
                ("gcd(q-1, 17) = 1", math.gcd(q - 1, 17) == 1),
            ]
            if bits == 512:
                checks.append(("497 to 512 bits", 497 <= n.bit_length() <= 512))
                checks.append(("primes at least 2^248", q >= 2 ** 248))
            for what, ok in checks:
                if not ok:
                    faults.append("%s: %s fails" % (name, what))
        elif fields[0] == "msg":
            n, e, d, p, q = key
            m, enc, dec = (int(f, 16) for f in fields[1:4])
            if enc != pow(m, e, n):
                faults.append("key %d: m^e wrong for m=%x" % (keys, m))
            if dec != pow(m, d, n):
                faults.append("key %d: m^d wrong for m=%x" % (keys, m))
    if keys == 0:
        faults.append("no keys read")
    print("\n".join(faults) if faults else "ok")


if __name__ == "__main__":
    main(sys.argv[1])
