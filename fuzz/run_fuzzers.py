#!/usr/bin/env python3
"""Runs fuzz targets, each from a copy of its corpus in fuzz/corpus/<target>, a few at a time,
and prints one line per target: its executions per second and whether it ran clean. Targets come
from the fuzz build (make fuzz, whose run_fuzzers target runs them all briefly through this
script); everything the runs write stays under <build>/fuzz-runs/<target>/ (the corpus copy with
what the run added, the log and any artefact).

    fuzz/run_fuzzers.py [--build build/fuzz] [--seconds 240] [--jobs 5] [target ...]

Without targets, every target of the build runs. The exit status is 1 when any target crashed,
leaked, hung (an input over a minute) or left an artefact."""

import argparse
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fuzz_targets(build):
    """Target name -> executable: the files of the build that libFuzzer linked."""
    found = {}
    for folder, _, files in os.walk(os.path.join(build, "fuzz")):
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith("_fuzzer") and os.access(path, os.X_OK):
                found[name] = path
    return found


def run(name, executable, build, seconds):
    work = os.path.join(build, "fuzz-runs", name)
    shutil.rmtree(work, ignore_errors=True)
    corpus = os.path.join(work, "corpus")
    artefacts = os.path.join(work, "artefacts")
    seeds = os.path.join(SOURCE, "fuzz", "corpus", name)
    if os.path.isdir(seeds):
        shutil.copytree(seeds, corpus)
    else:
        os.makedirs(corpus)
    os.makedirs(artefacts)
    command = [executable, f"-max_total_time={seconds}", "-max_len=65536", "-rss_limit_mb=2048",
               "-timeout=60", "-print_final_stats=1", f"-artifact_prefix={artefacts}/", corpus]
    with open(os.path.join(work, "log"), "w") as log:
        status = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, cwd=work).returncode
    text = open(os.path.join(work, "log"), errors="replace").read()
    runs = re.findall(r"stat::number_of_executed_units: (\d+)", text)
    rates = re.findall(r"exec/s: (\d+)", text)
    left = sorted(os.listdir(artefacts))
    clean = status == 0 and not left
    return {"name": name, "clean": clean, "status": status, "runs": int(runs[-1]) if runs else 0,
            "rate": int(rates[-1]) if rates else 0, "artefacts": left,
            "leak_check_off": "disabled leak detection" in text, "log": os.path.join(work, "log")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build", "fuzz"))
    parser.add_argument("--seconds", type=int, default=240)
    parser.add_argument("--jobs", type=int, default=5)
    parser.add_argument("targets", nargs="*")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    available = fuzz_targets(build)
    names = arguments.targets or sorted(available)
    missing = [name for name in names if name not in available]
    if missing:
        sys.exit(f"not built in {build}: {' '.join(missing)}")
    with ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        results = list(pool.map(lambda name: run(name, available[name], build, arguments.seconds), names))
    for r in results:
        verdict = "clean" if r["clean"] else f"FAILED (status {r['status']}, {' '.join(r['artefacts'])}) {r['log']}"
        note = ", leak check turned itself off" if r["leak_check_off"] else ""
        print(f"{r['name']:36} {r['rate']:7} exec/s {r['runs']:10} runs  {verdict}{note}")
    return 0 if all(r["clean"] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
