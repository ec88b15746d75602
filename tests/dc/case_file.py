"""The command line of the case-file oracles: --write FILE writes the cases the oracle gives,
--check FILE fails unless FILE holds exactly those."""


def run(argv, text, oracle):
    """Runs argv ([--write|--check, FILE]) with text() as the cases; oracle says what gives them
    in the message of a failed check ("Python's decoder gives"). Returns the exit status."""
    mode, path = argv[1], argv[2]
    if mode == "--write":
        with open(path, "w") as f:
            f.write(text())
        return 0
    with open(path) as f:
        if f.read() != text():
            print(path + " differs from what " + oracle + "; rerun with --write")
            return 1
    return 0
