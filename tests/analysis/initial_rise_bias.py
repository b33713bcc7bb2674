#!/usr/bin/env python3
"""The initial-rise method's bias on an exact first-order peak, from the equations alone (mpmath).

    ln I(T) = ln(n0 s) - E/kT - (s/beta) T E2(E/kT)        (the integral of exp(-E/kT') from 0 to T)

The least-squares line of ln I against 1/(kT) over the rising edge from f/100 to f of the maximum
(points uniform in T) has the slope -E(1 + bias). Prints the peak temperature, the temperatures
where the edge crosses f and f/100, and the bias, for E = 1 eV, s = 1e12 /s, beta = 1 K/s (the peak
of tests/analysis/AnalysisTest.cpp) at f = 10 % and 30 %.
"""
from mpmath import mp, mpf, expint, exp, log, findroot

mp.dps = 30
k = mpf('1.380649e-23') / mpf('1.602176634e-19')  # eV/K, CODATA 2018
E, s, beta = mpf(1), mpf('1e12'), mpf(1)


def ln_i(T):
    x = E / (k * T)
    return log(s) - x - (s / beta) * T * expint(2, x)


Tm = findroot(lambda T: beta * E / (k * T**2) - s * exp(-E / (k * T)), 380)
top = ln_i(Tm)


def edge(f):
    return findroot(lambda T: ln_i(T) - top - log(f), Tm - 40)


def bias(lo, hi, n=2000):
    a, b = edge(lo), edge(hi)
    xs, ys = [], []
    for i in range(n + 1):
        T = a + (b - a) * i / n
        xs.append(1 / (k * T))
        ys.append(ln_i(T))
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    return a, b, -slope / E - 1


print('Tm', mp.nstr(Tm, 12))
for f in ('0.1', '0.3'):
    a, b, d = bias(mpf(f) / 100, mpf(f))
    print('fraction', f, 'from', mp.nstr(a, 10), 'to', mp.nstr(b, 10), 'bias', mp.nstr(d, 6))
