#!/usr/bin/python3
"""Exact figures of first-order TSC peaks, for judging what the peak report prints.

The continuous model at 40 digits with mpmath: the integral of exp(-E/(k T)) in closed form
through the exponential integral, T exp(-a/T) - a E1(a/T) with a = E/k; Tm from the peak
condition u + 2 ln u = ln((nu/beta) E/k), u = E/(k Tm), as u = 2 W(exp(L/2)/2) with the Lambert
W function; T1 and T2 where ln I falls by ln 2 from its top, by mpmath's root finder. The
traps released on the computation's own grid (the temperatures of reference_curve.py, the
trapezoid sum of the computation) come at 40 digits too, as -expm1(-(nu/beta) sum), so that a
fraction of 1e-19 keeps its digits.

Cases: those of the report's known faults, and the worst of 250 random first-order peaks (a
fixed seed): the peaks the grid does not resolve, and those whose mu_g-dependent (general-order)
energies, measured on the grid as reference_peak.py measures them, are furthest from E.

    /usr/bin/python3 reference_exact.py > data/peak_exact.json
"""
import json
import math
import os
import random
import sys

import mpmath as mp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_curve import K, Q, curve  # noqa: E402
from reference_peak import report  # noqa: E402

mp.mp.dps = 40
KM = mp.mpf(K)  # the doubles the computation uses, taken exactly
QM = mp.mpf(Q)


def exact(et, nut, to, tend, beta, h):
    """The exact model's figures, or only those that exist for these inputs."""
    out = {"inputs": [et, nut, to, tend, beta, h]}
    e = mp.mpf(et) * QM
    s = mp.mpf(nut) / mp.mpf(beta)
    a = e / KM
    # The computation's grid and its trapezoid sum of exp(-a/T), each exponential at 40 digits.
    temps = [t for t, _ in curve(et, nut, to, tend, beta, h)]
    if temps:
        total = mp.mpf(0)
        for left, right in zip(temps, temps[1:]):
            total += (mp.exp(-a / right) + mp.exp(-a / left)) * mp.mpf(h) / 2
        x = s * total
        out["released_fraction"] = float(-mp.expm1(-x))
        out["filled_fraction"] = float(mp.exp(-x))
        out["points"] = len(temps)
    if not (e > 0 and s > 0):
        return out
    level = mp.log(s) + mp.log(e) - mp.log(KM)
    u = 2 * mp.lambertw(mp.exp(level / 2) / 2).real
    tm = a / u
    out["Tm"] = float(tm)
    out["u"] = float(u)

    def big_f(t):
        return t * mp.exp(-a / t) - a * mp.e1(a / t)

    f0 = big_f(mp.mpf(to))

    def ln_i(t):
        return -a / t - s * (big_f(t) - f0)

    top = ln_i(tm)
    width = 2.52 * KM * tm**2 / (e + 2 * KM * tm)
    try:
        t1 = mp.findroot(lambda t: ln_i(t) - top + mp.log(2), tm - 0.6 * width)
        t2 = mp.findroot(lambda t: ln_i(t) - top + mp.log(2), tm + 0.45 * width)
    except (ValueError, ZeroDivisionError):
        return out
    if to < t1 < tm < t2:
        out.update({"T1": float(t1), "T2": float(t2), "omega": float(t2 - t1)})
    return out


def general_order_error(case):
    """How far the grid's mu_g-dependent energies lie from E (reference_peak.py's measurement)."""
    et = case[0]
    try:
        r = report(*case)
    except (ValueError, ZeroDivisionError, FloatingPointError, OverflowError):
        return math.inf
    if "E_delta" not in r:
        return 0.0
    return max(abs(r[k] / et - 1) for k in ("E_tau", "E_delta", "E_omega"))


def random_cases(count, seed):
    rng = random.Random(seed)
    cases = []
    while len(cases) < count:
        et = rng.uniform(0.1, 1.5)
        nut = 10 ** rng.uniform(5, 16)
        beta = 10 ** rng.uniform(-1, 1.3)
        probe = exact(et, nut, 1, 0, beta, 1)  # no grid: Tm and u only
        tm, u = probe["Tm"], probe["u"]
        if not 8 <= u <= 80 or not 20 <= tm <= 900:
            continue
        omega = 2.52 * K * tm * tm / (et * Q + 2 * K * tm)
        to = round(tm - omega * rng.uniform(2.5, 5), 3)
        tend = round(tm + omega * rng.uniform(2, 4), 3)
        h = float("%.3g" % (omega / 10 ** rng.uniform(-0.3, 2)))
        cases.append((et, nut, to, tend, beta, h))
    return cases


if __name__ == "__main__":
    known = {
        # Et, Nut, To, Tend, Beta, Interval
        "unresolved, 2 points across omega": (0.1, 1e16, 10, 60, 2, 5),
        "flat curve": (0, 0, 200, 400, 2, 0.2),
        "nu_t/beta below 0": (0.8, 1e8, 200, 400, -2, 0.2),
        "single point": (0.8, 1e8, 200, 200, 2, 0.2),
        "released 1.6e-19": (0.8, 1e8, 100, 150, 2, 0.2),
        "released 3e-12": (0.8, 1e8, 200, 204, 2, 0.2),
        "no energy": (0, 1e8, 200, 400, 2, 0.2),
        "narrow peak at Interval 1": (0.3, 1e12, 80, 140, 2, 1),
        "u = 10, fine grid": (0.2, 1898, 100, 400, 2, 0.05),
        "u = 50, fine grid": (1.0, 2.23e21, 150, 300, 2, 0.01),
        "window defaults": (0.8, 1e8, 200, 400, 2, 0.2),
        "Et 0.5": (0.5, 1e8, 200, 400, 2, 0.2),
        "Et 1, Interval 0.01": (1.0, 1e12, 300, 460, 1, 0.01),
    }
    cases = [dict(exact(*args), name=name) for name, args in known.items()]
    randoms = random_cases(250, 20261216)

    def across(c):
        tm = exact(c[0], c[1], 1, 0, *c[4:])["Tm"]
        return 2.52 * K * tm * tm / (c[0] * Q + 2 * K * tm) / c[5]

    # The worst general-order energies on grids fine enough (20 points or more across omega), on
    # grids between, and the grids that resolve the peak least.
    fine = [c for c in randoms if across(c) >= 20]
    between = [c for c in randoms if 2 <= across(c) < 20]
    chosen = sorted(fine, key=general_order_error, reverse=True)[:8]
    chosen += sorted(between, key=general_order_error, reverse=True)[:4]
    chosen += sorted(randoms, key=across)[:8]
    for c in chosen:
        cases.append(dict(exact(*c), name="random %d" % randoms.index(c)))
    json.dump(cases, sys.stdout, indent=1)
    sys.stdout.write("\n")
