# Shared by the python3 parts of the benchmarks (run from the repository
# root, which puts this folder on the path with sys.path.insert(0, "bench")):
# the least wall time of a few runs of one step, timed in-process.
import time


def best_ms(step, runs=3):
    """The least milliseconds that runs of step() took, and what the last answered."""
    best, result = float("inf"), None
    for _ in range(runs):
        start = time.perf_counter()
        result = step()
        best = min(best, (time.perf_counter() - start) * 1000)
    return best, result
