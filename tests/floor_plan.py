"""What the floor tests share: the includes of a source file and the report of the faults found."""
import re

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCES = (".h", ".cpp", ".inc")


def includes(path):
    """Each include of the file as (kind, name), kind '<' or '"'."""
    return INCLUDE.findall(path.read_text(encoding="utf-8"))


def report(faults):
    """Prints the faults; the exit status of the check."""
    for fault in faults:
        print(fault)
    return 1 if faults else 0
