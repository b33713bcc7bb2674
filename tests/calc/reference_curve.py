#!/usr/bin/env python3
"""Independent reference for the calculation and its result lines.

Computes a curve with Python floats (IEEE doubles, the same order of operations as the
calculator) and writes its result lines with exact decimal arithmetic: the 18-digit form
is Decimal(x) rounded half-even to 18 significant digits, the visible forms round that
half away from zero. Used to make the golden files under data/.

    python3 reference_curve.py Et Nut To Tend Beta Interval > data/NAME.txt
"""
import math
import sys
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP, localcontext

K = 1.381e-23
Q = 1.602e-19


def exp_rule(x):
    if x >= 709.7822265625:
        return math.inf
    if x <= -708.39599609375:
        return 0.0
    return math.exp(x)


def curve(et, nut, to, tend, beta, h):
    """The points (T, I) of the grid To, h + To, ... up to Tend. The sum at each point is the
    trapezoid sum over every panel below it, one panel [Tj, Tj + h] for each grid temperature Tj
    before the point, added in ascending order."""
    ej = et * Q
    t = to
    previous = None  # the grid temperature before t
    total = 0.0
    while t <= tend:
        if previous is not None:
            a = exp_rule((-ej / K) / previous)
            b = exp_rule((-ej / K) / (previous + h))
            total = (b + a) * (h * 0.5) + total
        yield t, exp_rule((-ej / (K * t)) - ((nut / beta) * total))
        previous = t
        t = h + t


def digits18(x):
    """(digit string d without trailing zeros, E) with |x| ~= 0.d x 10^E, rounded to n digits."""
    with localcontext() as ctx:
        ctx.prec = 18
        ctx.rounding = ROUND_HALF_EVEN
        d = +Decimal(abs(x))
    sign, ds, exp = d.as_tuple()
    ds = "".join(map(str, ds)).ljust(18, "0")
    return ds, exp + len(d.as_tuple().digits)


def rounded(x, n):
    ds, e = digits18(x)
    if n < 0:
        return "", e
    n = min(n, 18)
    kept = Decimal("0." + ds).quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_UP) if n > 0 else \
        (Decimal(1) if ds[0] >= "5" else Decimal(0))
    if kept == 0:
        return "", e
    if kept >= 1:
        return "1", e + 1
    s = format(kept, "f")[2:].rstrip("0")
    return s, e


def value_text(x):
    if math.isnan(x):
        return "NAN"
    if math.isinf(x):
        return "INF" if x > 0 else "-INF"
    if x == 0:
        return "0"
    d, e = rounded(x, 15)
    sign = "-" if x < 0 else ""
    if e > 15 or e < -3:
        m = d[0] + ("." + d[1:] if len(d) > 1 else "")
        return f"{sign}{m}E{e - 1}"
    if e <= 0:
        return f"{sign}0.{'0' * -e}{d}"
    if len(d) <= e:
        return sign + d.ljust(e, "0")
    return f"{sign}{d[:e]}.{d[e:]}"


def temperature_text(x):
    if not math.isfinite(x):
        return value_text(x)
    d, e = ("", 0) if x == 0 else rounded(x, digits18(x)[1] + 1)
    if not d:
        return ".0"
    if e > 18:
        return value_text(x)
    sign = "-" if x < 0 else ""
    whole = d[:e].ljust(e, "0") if e >= 1 else ""
    decimal = d[e] if 0 <= e < len(d) else "0"
    return f"{sign}{whole}.{decimal}"


if __name__ == "__main__":
    et, nut, to, tend, beta, h = map(float, sys.argv[1:7])
    out = sys.stdout.buffer
    for t, i in curve(et, nut, to, tend, beta, h):
        out.write(f"{temperature_text(t)}{' ' * 11}{value_text(i)}\r\n".encode())
