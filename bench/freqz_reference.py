#!/usr/bin/env python3
"""The yardstick for velmora_bench_response's BM_UpdateBand: scipy's freqz of the same
peaking section (1000 Hz, +3 dB, Q 1) on the same 1024 log-spaced points from 17 Hz,
its dB values and the curve update, timed the same way. Needs Debian's python3-scipy;
not part of the suite.

  bench/freqz_reference.py build/bench/velmora_bench_response

prints both times and their ratio, for the AVX2 loops and for the plain ones
(VELMORA_PLAIN_KERNELS=1). The two sides are timed in turn, five rounds of scipy, the
plain loops and the AVX2 loops, and each round gives its own ratios: on a loaded machine
the median of those ratios is steadier than a ratio of two times taken apart."""

import json
import os
import subprocess
import sys
import timeit

import numpy as np
from scipy.signal import freqz


def scipy_update_us():
    hz = 17.0 * (24000.0 / 17.0) ** (np.arange(1024) / 1024.0)
    w = 2.0 * np.pi * hz / 48000.0
    a_lin = 10.0 ** (3.0 / 40.0)
    w0 = 2.0 * np.pi * 1000.0 / 48000.0
    alpha = np.sin(w0) / 2.0
    b = [1.0 + alpha * a_lin, -2.0 * np.cos(w0), 1.0 - alpha * a_lin]
    a = [1.0 + alpha / a_lin, -2.0 * np.cos(w0), 1.0 - alpha / a_lin]
    curve = np.zeros(1024)
    before = np.zeros(1024)

    def step():
        response = freqz(b, a, worN=w)[1]
        curve[:] += 20.0 * np.log10(np.abs(response)) - before

    n = 5000
    return min(timeit.repeat(step, number=n, repeat=5)) / n * 1e6


def bench_us(binary, plain):
    env = dict(os.environ)
    if plain:
        env["VELMORA_PLAIN_KERNELS"] = "1"
    out = subprocess.run([binary, "--benchmark_filter=BM_UpdateBand$", "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         env=env, check=True, capture_output=True, text=True).stdout
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            return run["real_time"] / 1000.0, run.get("label", "")
    raise SystemExit("no median in the benchmark output")


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/velmora_bench_response"
    rounds = []
    for _ in range(5):
        reference = scipy_update_us()
        plain, plain_label = bench_us(binary, True)
        avx2, avx2_label = bench_us(binary, False)
        rounds.append((reference, plain, avx2))
        print(f"scipy {reference:.2f} us, {plain_label} {plain:.2f} us ({reference / plain:.1f}x), "
              f"{avx2_label} {avx2:.2f} us ({reference / avx2:.1f}x)")
    median = lambda values: sorted(values)[len(values) // 2]
    print(f"median ratio: {plain_label} {median([r / p for r, p, _ in rounds]):.1f}x faster, "
          f"{avx2_label} {median([r / a for r, _, a in rounds]):.1f}x faster than scipy's freqz")


if __name__ == "__main__":
    main()
