#!/usr/bin/env python3
"""Independent reference for the grid guard: walks the grid To, h + To, ... with Python floats
(IEEE doubles) up to the last temperature not above Tend, and tells how it ends.

    python3 grid_points.py To Tend Interval

prints the number of grid temperatures, "too small at T" when h + T == T at a grid temperature
T, "too many" past 10,000,001 points, or "not positive" for an interval not above 0. A step
beyond the largest double ends the grid (the calculation stops there with its overflow).
"""
import math
import sys

LIMIT = 10_000_001


def walk(to, tend, h):
    if not h > 0:
        return "not positive"
    count = 0
    t = to
    while t <= tend:
        count += 1
        if count > LIMIT:
            return "too many"
        nxt = h + t
        if nxt == t:
            return "too small at %r" % t
        if math.isinf(nxt):
            break
        t = nxt
    return str(count)


if __name__ == "__main__":
    print(walk(*(float.fromhex(a) if a.startswith(("0x", "-0x")) else float(a) for a in sys.argv[1:4])))
