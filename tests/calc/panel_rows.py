#!/usr/bin/env python3
"""Rows for the calculator's test of grids that cross a power of two (TscCalculatorTest.cpp).

Where the accumulated grid temperature T steps over a power of two, T - h rounds to a double
below the grid temperature before it. For each (To, Interval) pair this finds the first such
point, picks Et so that the peak lies there (nu_t 1e8 Hz, beta 2, from the first-order peak
condition E/(k Tm^2) = (nu_t/beta) exp(-E/(k Tm)) solved by bisection), ends the grid a few
steps after it and prints the row: the number of points, that point's index and result line from
reference_curve.py, and the 64-bit FNV-1a hash of all the result lines, each followed by CR LF.

    python3 panel_rows.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_curve import K, Q, curve, temperature_text, value_text  # noqa: E402

NUT, BETA = 1e8, 2.0
PAIRS = [(10, 0.01), (20, 0.2), (20, 0.7), (77, 0.02), (10, 0.1), (150, 0.3), (100, 0.7), (250, 0.2),
         (100, 0.5)]


def first_crossing(to, h, limit=1100.0):
    """(index, T) of the first grid point whose T - h is below the point before it, or None."""
    t, previous, i = to, None, 0
    while t <= limit:
        if previous is not None and t - h < previous:
            return i, t
        previous, t, i = t, h + t, i + 1
    return None


def peak_energy(tm):
    """Et (eV) whose first-order peak lies at tm for NUT and BETA."""
    def g(e):
        return math.log(e / (K * tm * tm)) - math.log(NUT / BETA) + e / (K * tm)
    lo, hi = 1e-22, 1e-17
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if g(mid) < 0 else (lo, mid)
    return round(lo / Q, 3)


def fnv1a(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def row(name, et, nut, to, tend, h, index):
    lines = [f"{temperature_text(t)}{' ' * 11}{value_text(i)}" for t, i in curve(et, nut, to, tend, BETA, h)]
    text = "".join(line + "\r\n" for line in lines).encode()
    return (f'      {{"{name}", {et:g}, {nut:g}, {to:g}, {tend:g}, {h:g}, {len(lines)}, {index},\n'
            f'       "{lines[index]}", 0x{fnv1a(text):016x}u}},')


if __name__ == "__main__":
    # The example of a curve a point of which lacked a panel: To 10, Interval 0.3, at 256.0.
    print(row("Et 0.5, nu 1.348e9, To 10, Interval 0.3", 0.5, 1.348e9, 10.0, 400.0, 0.3, 820))
    for to, h in PAIRS:
        crossing = first_crossing(float(to), h)
        if crossing is None:
            # No crossing of that kind below 1100 K: the peak at 300 K, the row's line the last.
            et, tend = peak_energy(300.0), 310.0
            index = len(list(curve(et, NUT, float(to), tend, BETA, h))) - 1
            print(row(f"To {to}, Interval {h}, no crossing", et, NUT, float(to), tend, h, index))
            continue
        index, t = crossing
        et = peak_energy(t)
        tend = round(t + 5.5 * h, 3)  # five more points
        print(row(f"To {to}, Interval {h}, at {temperature_text(t)}", et, NUT, float(to), tend, h, index))
