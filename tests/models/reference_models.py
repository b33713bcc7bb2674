#!/usr/bin/python3
"""Reference values of the models of models/, written from their equations with mpmath at 30 digits.

  otor.txt           OTOR luminescence I(T) for R = 0.2, 0.9, 1.5 (and around R = 1), twice: from
                     mpmath's Lambert W, and by solving the separated equation
                     (R N/n0)(v - 1) + (1 - R) ln v = (s/beta) F(T) for v = n0/n with findroot,
                     F(T) by quadrature; the script stops if the two differ by 1e-20 relative.
  general_order.txt  general order in (Im, E, Tm, b): s/beta from the peak condition with F(T) by
                     quadrature, the curve's maximum checked to lie at Tm, and the Kitis (1998)
                     approximation's largest deviation from it over 2001 points on [Tm/2, 3Tm/2].
  distribution.txt   Gaussian and exponential distributions of E over the first-order kernel,
                     integrated over E by mpmath's quad, and the first-order curve itself (width 0).

    /usr/bin/python3 reference_models.py data
"""
import os
import sys

import mpmath as mp

mp.mp.dps = 30
K = mp.mpf("1.380649e-23") / mp.mpf("1.602176634e-19")  # eV/K, CODATA


def F(E, T0, T):
    """The temperature integral of exp(-E/kT') from T0 to T, by quadrature."""
    return mp.quad(lambda t: mp.exp(-E / (K * t)), [T0, (T0 + T) / 2, T])


def otor_w(n0, N, E, s, R, beta, T0, T):
    g = s / beta * F(E, T0, T)
    a = R * N / n0
    if R == 1:
        v = 1 + g / a
    elif R < 1:
        kappa = a / (1 - R)
        v = mp.lambertw(kappa * mp.exp((a + g) / (1 - R)), 0) / kappa
    else:
        kappa = a / (R - 1)
        v = -mp.lambertw(-kappa * mp.exp(-(a + g) / (R - 1)), -1).real / kappa
    n = n0 / v
    return s * mp.exp(-E / (K * T)) * n * n / (R * N + (1 - R) * n), g, a


def otor_root(n0, N, E, s, R, beta, T0, T, g, a):
    f = lambda u: a * mp.expm1(u) + (1 - R) * u - g  # u = ln v, f(0) = -g < 0
    hi = mp.mpf(1)
    while f(hi) <= 0:
        hi *= 2
    lo = mp.mpf(0)
    for _ in range(60):  # bisection to about 1e-18, then Newton's method
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if f(mid) < 0 else (lo, mid)
    u = mp.findroot(f, (lo + hi) / 2)
    n = n0 * mp.exp(-u)
    return s * mp.exp(-E / (K * T)) * n * n / (R * N + (1 - R) * n)


def write_otor(folder):
    rows = []
    n0, N, E, s, beta, T0 = mp.mpf("1e10"), mp.mpf("1e10"), mp.mpf(1), mp.mpf("1e12"), mp.mpf(1), mp.mpf(300)
    for R, fill in [("0.2", 1), ("0.9", 1), ("1.5", 1), ("1.5", "0.5"), ("0.999999999", 1), ("1", 1),
                    ("1.000000001", 1), ("1e-6", 1), ("20", 1)]:
        for T in range(340, 481, 10):
            Rm, n0m = mp.mpf(R), n0 * mp.mpf(fill)
            I, g, a = otor_w(n0m, N, E, s, Rm, beta, T0, mp.mpf(T))
            check = otor_root(n0m, N, E, s, Rm, beta, T0, mp.mpf(T), g, a)
            assert abs(check - I) <= mp.mpf("1e-20") * abs(I) + mp.mpf("1e-200"), (R, T, I, check)
            rows.append(f"{R} {mp.nstr(n0m, 20)} {T} {mp.nstr(I, 20)}")
    with open(os.path.join(folder, "otor.txt"), "w") as f:
        f.write("# R n0 T I  (N 1e10 cm^-3, E 1 eV, s 1e12 /s, beta 1 K/s, T0 300 K)\n")
        f.write("\n".join(rows) + "\n")


def general_order(Im, E, Tm, b):
    """The exact curve as a function of T, from s/beta by the peak condition."""
    Fm = mp.quad(lambda t: mp.exp(-E / (K * t)), [0, Tm / 2, Tm])
    em = mp.exp(-E / (K * Tm))
    c = E / (K * Tm * Tm)
    a = c / (b * em - (b - 1) * c * Fm)

    def shape(T):
        FT = mp.quad(lambda t: mp.exp(-E / (K * t)), [0, T / 2, T])
        if b == 1:
            return mp.exp(-E / (K * T)) * mp.exp(-a * FT)
        return mp.exp(-E / (K * T)) * (1 + (b - 1) * a * FT) ** (-b / (b - 1))

    top = shape(Tm)
    return lambda T: Im * shape(T) / top


def kitis(Im, E, Tm, b, T):
    c = E / K
    u = c * (1 / Tm - 1 / T)
    d, dm = 2 * T / c, 2 * Tm / c
    if b == 1:
        return Im * mp.exp(1 + u - (T / Tm) ** 2 * mp.exp(u) * (1 - d) - dm)
    W = (b - 1) * (1 - d) * (T / Tm) ** 2 * mp.exp(u) + 1 + (b - 1) * dm
    return Im * b ** (b / (b - 1)) * mp.exp(u) * W ** (-b / (b - 1))


def write_general_order(folder):
    rows, deviations = [], []
    for Im, E, Tm, b in [(1000, "1.0", 400, "1"), (1000, "1.0", 400, "1.5"), (1000, "1.0", 400, "2"),
                         (5, "0.6", 250, "1.2"), (5, "2.0", 600, "2.5")]:
        Im, E, Tm, b = mp.mpf(Im), mp.mpf(E), mp.mpf(Tm), mp.mpf(b)
        curve = general_order(Im, E, Tm, b)
        slope = mp.diff(curve, Tm)
        assert abs(slope) < mp.mpf("1e-15") * Im, slope
        for r in ["0.8", "0.9", "0.95", "1", "1.05", "1.1", "1.2"]:
            T = Tm * mp.mpf(r)
            rows.append(f"{mp.nstr(Im, 6)} {mp.nstr(E, 6)} {mp.nstr(Tm, 6)} {mp.nstr(b, 6)} {mp.nstr(T, 20)} "
                        f"{mp.nstr(curve(T), 20)}")
        if b <= 2:
            worst = max(abs(kitis(Im, E, Tm, b, T) - curve(T)) / Im
                        for T in [Tm * (mp.mpf("0.5") + mp.mpf(i) / 2000) for i in range(0, 2001, 1)])
            deviations.append(f"{mp.nstr(Im, 6)} {mp.nstr(E, 6)} {mp.nstr(Tm, 6)} {mp.nstr(b, 6)} {mp.nstr(worst, 10)}")
    with open(os.path.join(folder, "general_order.txt"), "w") as f:
        f.write("# Im E Tm b T I\n" + "\n".join(rows) + "\n")
    with open(os.path.join(folder, "kitis_deviation.txt"), "w") as f:
        f.write("# Im E Tm b max|Kitis - exact|/Im over 2001 points on [Tm/2, 3Tm/2]\n" + "\n".join(deviations) + "\n")


def distribution(kind, n0, E0, w, s, beta, T0, T):
    def kernel(E):
        x = E / (K * T)
        FT = T * mp.expint(2, x) - T0 * mp.expint(2, E / (K * T0))
        return s * mp.exp(-x - s / beta * FT)
    if w == 0:
        return n0 * kernel(E0)
    if kind == "gauss":
        g = lambda E: mp.exp(-(E - E0) ** 2 / (2 * w * w)) / (w * mp.sqrt(2 * mp.pi))
        pts = [E for E in (E0 - 12 * w + i * w for i in range(25)) if E > 0]
        pts = [mp.mpf("1e-6")] + pts if E0 - 12 * w < 0 else pts  # no trap level at or below 0 eV
    else:
        g = lambda E: mp.exp(-(E - E0) / w) / w
        pts = [E0 + i * w for i in range(61)]
    return n0 * mp.quad(lambda E: g(E) * kernel(E), pts)


def write_distribution(folder):
    rows = []
    n0, s, beta, T0 = mp.mpf("1e10"), mp.mpf("1e12"), mp.mpf(1), mp.mpf(300)
    for kind, E0, w in [("gauss", "1.0", "0"), ("gauss", "1.0", "0.05"), ("gauss", "1.0", "0.15"),
                        ("exponential", "0.9", "0.05")]:
        temps = range(302, 481, 2) if w == "0" else range(340, 481, 20)
        for T in temps:
            I = distribution(kind, n0, mp.mpf(E0), mp.mpf(w), s, beta, T0, mp.mpf(T))
            rows.append(f"{kind} {E0} {w} {T} {mp.nstr(I, 20)}")
    with open(os.path.join(folder, "distribution.txt"), "w") as f:
        f.write("# density E0 width T I  (n0 1e10 cm^-3, s 1e12 /s, beta 1 K/s, T0 300 K)\n" + "\n".join(rows) + "\n")


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "data"
    write_otor(out)
    write_general_order(out)
    write_distribution(out)
