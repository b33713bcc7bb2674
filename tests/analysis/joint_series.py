#!/usr/bin/env python3
"""Exact curves of a heating-rate series for the joint fit's tests.

Two first-order traps emptying under linear heating from 0 K, each giving

    I(T) = n0 s exp(-E/kT) exp(-(s/beta) * integral from 0 to T of exp(-E/kT') dT')

with the integral written through the exponential integral, int_0^T exp(-E/kT') dT' = T E2(E/kT),
k = 1.380649e-23 / 1.602176634e-19 eV/K (CODATA 2018), T in K, beta in K/s, E in eV, s in 1/s.
The curve is the sum of both peaks, on 280..520 K in steps of 0.5 K, at four heating rates. The
integral is checked against mpmath's quadrature at each rate's peak before writing.

Writes data/joint_series.txt: '#' lines with the traps, then rows "beta T I" (17 digits).
Run: python3 tests/analysis/joint_series.py
"""
import os

import mpmath as mp

mp.mp.dps = 30
K = mp.mpf("1.380649e-23") / mp.mpf("1.602176634e-19")
TRAPS = [(mp.mpf("0.9"), mp.mpf("1e11"), mp.mpf("1")),   # E, s, n0
         (mp.mpf("1.2"), mp.mpf("1e13"), mp.mpf("0.6"))]
BETAS = [mp.mpf("0.1"), mp.mpf("0.3"), mp.mpf("1"), mp.mpf("3")]


def released(E, s, beta, T):
    return s / beta * T * mp.expint(2, E / (K * T))


def current(beta, T):
    return sum(n0 * s * mp.exp(-E / (K * T) - released(E, s, beta, T)) for E, s, n0 in TRAPS)


def check_integral(E, s, beta, T):
    by_quad = s / beta * mp.quad(lambda u: mp.exp(-E / (K * u)), [0, T / 2, T])
    assert abs(by_quad / released(E, s, beta, T) - 1) < mp.mpf("1e-20")


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "joint_series.txt")
    with open(out, "w") as f:
        f.write("# joint_series.py: two first-order traps (E eV, s 1/s, n0) at four heating rates (K/s)\n")
        for E, s, n0 in TRAPS:
            f.write(f"# trap {mp.nstr(E, 17)} {mp.nstr(s, 17)} {mp.nstr(n0, 17)}\n")
        f.write("# beta T I\n")
        for beta in BETAS:
            for E, s, _ in TRAPS:
                check_integral(E, s, beta, mp.mpf(400))
            for i in range(481):
                T = mp.mpf(280) + mp.mpf(i) / 2
                I = current(beta, T)
                I = I if I > mp.mpf("1e-300") else mp.mpf(0)  # beyond the doubles' normal range
                f.write(f"{mp.nstr(beta, 17)} {mp.nstr(T, 17)} {mp.nstr(I, 17)}\n")


if __name__ == "__main__":
    main()
