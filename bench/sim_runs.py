"""Whole-process runs of the preview for the benchmark scripts
(bench/sim_bench.sh, bench/sim_scaling.sh): wall time and peak resident
size of one run, from reg2750-runstat, the median of several, and a file
read into the page cache first."""
import statistics
import subprocess
import sys


def run(runstat, argv):
    """Wall seconds and peak resident MB of one process."""
    done = subprocess.run([runstat] + argv, capture_output=True, text=True)
    if done.returncode not in (0, 1):
        sys.exit(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr}")
    seconds, kib = done.stdout.split()
    return float(seconds), int(kib) / 1024.0


def median(runstat, argv, runs):
    """The median wall seconds of `runs` runs, and the largest peak MB."""
    rows = [run(runstat, argv) for _ in range(runs)]
    return statistics.median(r[0] for r in rows), max(r[1] for r in rows)


def warm(path):
    """Reads the file once, so that the runs find it in the page cache."""
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass
