#!/usr/bin/env python3
"""A list model of the client's stacking order, written from the rules of the host's requests.

Prints random operations on window ids 1 to 9 (some never managed), each followed by the
expected list, top first, as lines:
    manage ID | unmanage ID | raise ID | place ID AFTER | order ID... ;= ID ID ...
The test drives the real manager with the same operations and compares after each one.
"""
import random
import sys


def apply(stack, op, args):
    if op == "manage":
        if args[0] not in stack:
            stack.append(args[0])
    elif op == "unmanage":
        if args[0] in stack:
            stack.remove(args[0])
    elif op == "raise":
        if args[0] in stack:
            stack.remove(args[0])
            stack.insert(0, args[0])
    elif op == "place":
        window, after = args
        if window in stack and after in stack and window != after:
            above = stack.index(window) < stack.index(after)
            stack.remove(window)
            at = stack.index(after)
            stack.insert(at if above else at + 1, window)
    elif op == "order":
        if 0 < len(args) <= len(stack):
            named = []
            for window in args:
                if window in stack and window not in named:
                    named.append(window)
            stack[:] = named + [w for w in stack if w not in named]


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rng = random.Random(seed)
    stack = []
    ids = lambda: rng.randint(1, 9)
    for _ in range(count):
        op = rng.choice(["manage", "manage", "unmanage", "raise", "place", "place", "order"])
        if op == "place":
            args = [ids(), ids()]
        elif op == "order" and rng.random() < 0.4:
            args = rng.sample(stack, len(stack))
        elif op == "order":
            args = [ids() for _ in range(rng.randint(0, len(stack) + 1))]
        else:
            args = [ids()]
        apply(stack, op, args)
        print(op, *args, ";=", *stack)


if __name__ == "__main__":
    main()
