#!/usr/bin/env python3
"""Independent reference for the glow-curve fit: exponential integrals and synthetic curves.

Written with mpmath alone (30 significant digits), from the textbook forms rather than the
fit's own parameterisation: each first-order peak from (n0, E, s),

    I(T) = n0 s exp(-E/kT) exp(-(s/beta) * integral from 0 to T of exp(-E/kT') dT'),

the integral as T E2(E/kT); its Tm found by root finding on the peak condition. General-order
peaks from the formula of Kitis et al. (1998) in (Im, E, Tm, b). k and q are CODATA 2018's (exact
in the SI), as the fit uses them; beta is 2 K/min, so that s is per second and n0 = area / beta
with beta in K/s.

    python3 reference_fit.py DIR     writes DIR/expint.txt, DIR/*.txt curves, DIR/expected.json
"""
import json
import sys

import mpmath as mp

mp.mp.dps = 30
K = mp.mpf("1.380649e-23")
Q = mp.mpf("1.602176634e-19")
BETA_PER_MIN = 2
BETA = mp.mpf(BETA_PER_MIN) / 60  # K/s


def first_order(T, n0, E, s, beta=BETA):
    x = E * Q / (K * T)
    return n0 * s * mp.exp(-x) * mp.exp(-(s / beta) * T * mp.expint(2, x))


def first_order_tm(E, s, beta=BETA):
    f = lambda T: E * Q / (K * T * T) - (s / beta) * mp.exp(-E * Q / (K * T))
    guess = E * Q / (K * mp.log(s / beta * 1e-3))  # rough start near x = ln(s/beta) - a few
    return mp.findroot(f, guess)


def s_for_tm(E, Tm, beta=BETA):
    """The frequency factor that puts a first-order peak of energy E at Tm (rounded to a double)."""
    x = E * Q / (K * Tm)
    return float(beta * E * Q / (K * Tm * Tm) * mp.exp(x))


def kitis_general(T, Im, E, Tm, b):
    x = E * Q / (K * T)
    d = 2 * K * T / (E * Q)
    dm = 2 * K * Tm / (E * Q)
    zm = 1 + (b - 1) * dm
    u = x * (T - Tm) / Tm
    return Im * b ** (b / (b - 1)) * mp.exp(u) * ((b - 1) * (1 - d) * (T / Tm) ** 2 * mp.exp(u) + zm) ** (-b / (b - 1))


def grid(lo, hi, n):
    return [mp.mpf(lo) + (mp.mpf(hi) - lo) * i / (n - 1) for i in range(n)]


def write_curve(path, title, Ts, Is):
    with open(path, "w") as f:
        f.write("# " + title + "\n")
        f.write("T (K)\tI\n")
        for T, I in zip(Ts, Is):
            f.write("%s\t%s\n" % (repr(float(T)), repr(float(I))))


def first_order_case(name, title, peaks, lo, hi, n, background, out):
    """peaks: list of (area, E, Tm wanted); the curve's s are doubles, their Tm recomputed."""
    Ts = grid(lo, hi, n)
    expected = []
    for area, E, tm_wanted in peaks:
        n0 = mp.mpf(area) / BETA
        s = s_for_tm(E, tm_wanted)
        tm = first_order_tm(mp.mpf(E), mp.mpf(s))
        im = first_order(tm, n0, mp.mpf(E), mp.mpf(s))
        expected.append({"n0": float(n0), "E": E, "s": s, "Tm": float(tm), "Im": float(im), "area": area})
    Is = []
    for T in Ts:
        v = sum(first_order(T, mp.mpf(p["area"]) / BETA, mp.mpf(p["E"]), mp.mpf(p["s"])) for p in expected)
        v += background[0] + background[1] * T
        Is.append(v)
    write_curve(out + "/" + name + ".txt", title, Ts, Is)
    return {"kinetics": "first", **RATE, "peaks": expected, "background": background,
            "maximum": float(max(Is))}


# The heating rate as the fit's options take it, and in K/s for PeakTrap.
RATE = {"beta": float(BETA_PER_MIN), "beta_unit": "K/min", "beta_per_s": float(BETA)}


def main():
    out = sys.argv[1]
    with open(out + "/expint.txt", "w") as f:
        f.write("# x, E1(x), e^x E1(x), e^x E2(x) to 20 significant digits (mpmath)\n")
        for x in ["1e-10", "1e-3", "0.1", "0.5", "0.999", "1", "1.001", "2", "5", "10", "25", "40", "100",
                  "700", "800", "1e5"]:
            xv = mp.mpf(x)
            f.write("%s %s %s %s\n" % (x, mp.nstr(mp.expint(1, xv), 20), mp.nstr(mp.exp(xv) * mp.expint(1, xv), 20),
                                       mp.nstr(mp.exp(xv) * mp.expint(2, xv), 20)))
    cases = {}
    cases["one_peak"] = first_order_case(
        "one_peak", "one first-order peak, E 1 eV, Tm near 380 K, beta 2 K/min",
        [(2e-12, 1.0, 380)], 300, 440, 256, [0, 0], out)
    four = [(2e-12, 0.8, 320), (1.4e-12, 1.0, 350), (2.4e-12, 1.25, 385), (1.8e-12, 1.5, 420)]
    cases["four_peaks"] = first_order_case(
        "four_peaks", "four overlapping first-order peaks, E 0.8, 1.0, 1.25, 1.5 eV, beta 2 K/min",
        four, 280, 460, 256, [0, 0], out)
    # A linear background rising from about 2 % to 5 % of the largest peak over the range.
    cases["four_peaks_background"] = first_order_case(
        "four_peaks_background", "the four peaks (areas scaled by 1e12) over the background -1e-3 + 1.2e-5 T",
        [(area * 1e12, E, tm) for area, E, tm in four], 280, 460, 256, [-1e-3, 1.2e-5], out)
    # General order, b = 1.6 and 2.
    Ts = grid(300, 460, 256)
    gpeaks = [{"Im": 1.0, "E": 1.1, "Tm": 360.0, "b": 1.6}, {"Im": 0.6, "E": 1.3, "Tm": 405.0, "b": 2.0}]
    Is = [sum(kitis_general(T, mp.mpf(p["Im"]), mp.mpf(p["E"]), mp.mpf(p["Tm"]), mp.mpf(p["b"])) for p in gpeaks)
          for T in Ts]
    write_curve(out + "/general_order.txt", "two general-order peaks (Kitis 1998), b 1.6 and 2", Ts, Is)
    cases["general_order"] = {"kinetics": "general", **RATE, "peaks": gpeaks, "background": [0, 0],
                              "maximum": float(max(Is))}
    # Nine crowded general-order peaks, Tm 320 to 640 K by 40 K, E growing with Tm so that the
    # widths stay alike, b from 1.2 to 1.84: the later peaks show only as shoulders.
    Ts = grid(270, 700, 512)
    npeaks = [{"Im": 1.0 - 0.05 * k, "E": 0.8 * (320 + 40 * k) / 320, "Tm": 320.0 + 40 * k, "b": 1.2 + 0.08 * k}
              for k in range(9)]
    Is = [sum(kitis_general(T, mp.mpf(p["Im"]), mp.mpf(p["E"]), mp.mpf(p["Tm"]), mp.mpf(p["b"])) for p in npeaks)
          for T in Ts]
    write_curve(out + "/nine_peaks.txt", "nine crowded general-order peaks (Kitis 1998), Tm 320 to 640 K", Ts, Is)
    cases["nine_peaks"] = {"kinetics": "general", **RATE, "peaks": npeaks, "background": [0, 0],
                           "maximum": float(max(Is))}
    with open(out + "/expected.json", "w") as f:
        json.dump(cases, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
