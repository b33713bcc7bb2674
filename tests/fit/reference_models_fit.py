#!/usr/bin/python3
"""Exact curves of the models beyond first order for the tests of their fit, written from the
equations with mpmath at 25 digits (the temperature integral exactly, F(E, T) = T E2(E/kT)):

  otor_r02.txt, otor_r09.txt, otor_r15.txt   one trap and one recombination centre, the trap full
                 at the start (n0 = N), retrapping ratio R = 0.2, 0.9, 1.5, every 0.2 K as a
                 measured curve may be, through mpmath's
                 Lambert W on the branch of each side of R = 1, each point checked against the
                 separated equation R(v - 1) + (1 - R) ln v = (s/beta) F by substitution
  general_exact_b16.txt  general order b = 1.6 exactly: n/n0 = (1 + (b-1) g)^(-1/(b-1))
  gaussian_w005.txt      a Gaussian density of E (centre 1 eV, sigma 0.05 eV) over first-order
                 kernels of one s, integrated over E by mpmath's quad
  exponential_w004.txt   an exponential density above 0.95 eV, width 0.04 eV, likewise
  models_expected.json   the parameters of each curve, and for the distributions the Tm of the
                 first-order peak of the centre (E/(k Tm^2) = (s/beta) exp(-E/(k Tm))).

    /usr/bin/python3 reference_models_fit.py data [CURVE...]   (all curves, or those named)
"""
import json
import os
import sys

import mpmath as mp

mp.mp.dps = 25
K = mp.mpf("1.380649e-23") / mp.mpf("1.602176634e-19")  # eV/K, CODATA
S = mp.mpf("1e12")  # 1/s
BETA = mp.mpf(1)  # K/s


def F(E, T):
    x = E / (K * T)
    return T * mp.expint(2, x)


def otor(E, R, T):
    """I/N for a full trap, a = R."""
    g = S / BETA * F(E, T)
    a = mp.mpf(R)
    if R < 1:
        kappa = a / (1 - a)
        v = mp.lambertw(kappa * mp.exp((a + g) / (1 - a)), 0).real / kappa
    else:
        kappa = a / (a - 1)
        v = -mp.lambertw(-kappa * mp.exp(-(a + g) / (a - 1)), -1).real / kappa
    check = a * (v - 1) + (1 - a) * mp.log(v) - g
    assert abs(check) <= mp.mpf("1e-15") * (1 + g), (E, R, T, check)
    return S * mp.exp(-E / (K * T)) / (v * (a * v + 1 - a))


def general_exact(E, b, T):
    g = S / BETA * F(E, T)
    return S * mp.exp(-E / (K * T)) * (1 + (b - 1) * g) ** (-b / (b - 1))


def kernel(E, T):
    return S * mp.exp(-E / (K * T) - S / BETA * F(E, T))


def gaussian(E0, w, T):
    density = lambda E: mp.exp(-((E - E0) / w) ** 2 / 2) / (w * mp.sqrt(2 * mp.pi))
    nodes = [E0 + w * k for k in range(-8, 9)]
    return mp.quad(lambda E: density(E) * kernel(E, T), nodes)


def exponential(E0, w, T):
    nodes = [E0 + w * k for k in range(0, 41, 2)]
    return mp.quad(lambda E: mp.exp(-(E - E0) / w) / w * kernel(E, T), nodes)


def first_order_tm(E):
    return mp.findroot(lambda t: E / (K * t * t) - S / BETA * mp.exp(-E / (K * t)), 380)


def write(folder, name, comment, curve, lo, hi, n):
    if ONLY and name not in ONLY:
        return
    rows = []
    for i in range(n):
        T = mp.mpf(lo) + (mp.mpf(hi) - lo) * i / (n - 1)
        rows.append((float(T), float(curve(T))))
    peak = max(I for _, I in rows)
    assert rows[0][1] < 0.02 * peak and rows[-1][1] < 0.02 * peak, name  # the whole peak inside
    with open(os.path.join(folder, name + ".txt"), "w") as f:
        f.write("# " + comment + "\nT (K)\tI\n")
        for T, I in rows:
            f.write(repr(T) + "\t" + repr(I) + "\n")


def main(folder):
    expected = {}
    for R, name in ((0.2, "otor_r02"), (0.9, "otor_r09"), (1.5, "otor_r15")):
        write(folder, name, "OTOR, E 1 eV, s 1e12/s, beta 1 K/s, full trap, R " + str(R),
              lambda T, R=R: otor(mp.mpf(1), R, T), 320, 500, 901)
        expected[name] = {"E": 1.0, "R": R}
    write(folder, "general_exact_b16", "general order exactly, E 1 eV, s 1e12/s, beta 1 K/s, b 1.6",
          lambda T: general_exact(mp.mpf(1), mp.mpf("1.6"), T), 320, 500, 201)
    expected["general_exact_b16"] = {"E": 1.0, "b": 1.6}
    write(folder, "gaussian_w005", "Gaussian density of E, centre 1 eV, sigma 0.05 eV, s 1e12/s, beta 1 K/s",
          lambda T: gaussian(mp.mpf(1), mp.mpf("0.05"), T), 300, 500, 201)
    expected["gaussian_w005"] = {"E": 1.0, "w": 0.05, "Tm": float(first_order_tm(mp.mpf(1)))}
    write(folder, "exponential_w004", "exponential density of E above 0.95 eV, width 0.04 eV, s 1e12/s, beta 1 K/s",
          lambda T: exponential(mp.mpf("0.95"), mp.mpf("0.04"), T), 300, 500, 201)
    expected["exponential_w004"] = {"E": 0.95, "w": 0.04, "Tm": float(first_order_tm(mp.mpf("0.95")))}
    with open(os.path.join(folder, "models_expected.json"), "w") as f:
        json.dump(expected, f, indent=2)
        f.write("\n")


ONLY = set(sys.argv[2:])

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "data")
