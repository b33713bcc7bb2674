#!/usr/bin/python3
"""Independent reference for the peak analysis, the sweeps and the heating-rate estimate.

Takes the curve of reference_curve.py and measures it with numpy and scipy: the analytic
peak temperature by scipy's root finder on E/(k Tm^2) = (nu/beta) exp(-E/(k Tm)), the
refined peak by numpy.polyfit through ln I, the half-maximum points by linear
interpolation, Chen's energies, the filled fraction from the trapezoid sum, the area by
scipy's trapezoid rule and the heating-rate line by scipy.stats.linregress. Writes
data/peak_reference.json, which the tests read.

    /usr/bin/python3 reference_peak.py > data/peak_reference.json
"""
import json
import math
import os
import sys

import numpy as np
from scipy import integrate, optimize, stats

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_curve import K, Q, curve  # noqa: E402


def analytic_tm(et, nut, beta):
    e = et * Q
    nu = nut / beta

    def g(t):
        return math.log(e / (K * t * t)) - math.log(nu) + e / (K * t)

    return optimize.brentq(g, 1.0, 1e5, xtol=1e-14, rtol=4 * np.finfo(float).eps, maxiter=500)


def chen(tm, t1, t2):
    omega, tau, delta = t2 - t1, tm - t1, t2 - tm
    mu = delta / omega
    m = mu - 0.42
    energies = {
        "E_tau": (1.51 + 3.0 * m) * K * tm**2 / tau - (1.58 + 4.2 * m) * 2 * K * tm,
        "E_delta": (0.976 + 7.3 * m) * K * tm**2 / delta,
        "E_omega": (2.52 + 10.2 * m) * K * tm**2 / omega - 2 * K * tm,
    }
    out = {"omega": omega, "tau": tau, "delta": delta, "mu_g": mu}
    out.update({name: value / Q for name, value in energies.items()})
    return out


def report(et, nut, to, tend, beta, h):
    pts = list(curve(et, nut, to, tend, beta, h))
    t = np.array([p[0] for p in pts])
    i = np.array([p[1] for p in pts])
    top = len(i) - 1 - int(np.argmax(i[::-1]))  # the last of equal maxima
    out = {"grid_T": t[top], "grid_I": i[top], "Tm_analytic": analytic_tm(et, nut, beta),
           "at_last": bool(top == len(i) - 1)}
    f = np.exp((-et * Q / K) / t)
    total = float(np.sum((f[1:] + f[:-1]) * (h * 0.5)))
    out["filled_fraction"] = math.exp(-(nut / beta) * total)
    out["released_by_area"] = (nut / beta) * integrate.trapezoid(i, t)
    if 0 < top < len(i) - 1:
        c2, c1, c0 = np.polyfit(t[top - 1:top + 2] - t[top], np.log(i[top - 1:top + 2]), 2)
        u = -c1 / (2 * c2)
        out["Tm"] = t[top] + u
        out["Im"] = math.exp(c0 + c1 * u + c2 * u * u)
        half = out["Im"] / 2
        below = np.nonzero(i[:top] <= half)[0]
        above = np.nonzero(i[top + 1:] <= half)[0]
        if len(below) and len(above):
            j = below[-1]
            t1 = t[j] + (half - i[j]) * (t[j + 1] - t[j]) / (i[j + 1] - i[j])
            j = top + 1 + above[0]
            t2 = t[j - 1] + (half - i[j - 1]) * (t[j] - t[j - 1]) / (i[j] - i[j - 1])
            out.update({"T1": t1, "T2": t2})
            out.update(chen(out["Tm"], t1, t2))
    return {k: float(v) if not isinstance(v, bool) else v for k, v in out.items()}


def heating_rate(et, nut, to, tend, betas, h):
    tms = np.array([report(et, nut, to, tend, b, h)["Tm"] for b in betas])
    fit = stats.linregress(1 / (K * tms), np.log(tms**2 / np.array(betas)))
    residual = np.log(tms**2 / np.array(betas)) - (fit.intercept + fit.slope / (K * tms))
    # The standard errors from numpy's covariance of the line (residuals over n - 2 degrees of
    # freedom); ln nu = ln(slope/k) - intercept carries both parameters' errors.
    (slope, intercept), cov = np.polyfit(1 / (K * tms), np.log(tms**2 / np.array(betas)), 1, cov=True)
    gradient = np.array([1 / slope, -1.0])
    return {"E": fit.slope / Q, "frequency": fit.slope / K * math.exp(-fit.intercept),
            "rms_residual": float(np.sqrt(np.mean(residual**2))),
            "E_standard_error": float(math.sqrt(cov[0, 0]) / Q),
            "ln_frequency": float(math.log(slope / K) - intercept),
            "ln_frequency_standard_error": float(math.sqrt(gradient @ cov @ gradient))}


if __name__ == "__main__":
    cases = {
        # Et, Nut, To, Tend, Beta, Interval
        "defaults": (0.8, 1e8, 200, 400, 2, 0.2),
        "et05": (0.5, 1e8, 200, 400, 2, 0.2),
        # The last values run down to 0: the traps still filled come from the sum, not from I.
        "et05_tail": (0.5, 1e8, 200, 403.6, 2, 0.2),
        "et1": (1.0, 1e12, 300, 460, 1, 0.01),
    }
    out = {name: dict(report(*args), inputs=args) for name, args in cases.items()}
    out["beta_sweep"] = dict(heating_rate(1.0, 1e12, 300, 460, [1, 2, 4, 8], 0.01), betas=[1, 2, 4, 8])
    # A coarse grid, so that the line's residuals and standard errors are not rounding noise.
    out["beta_sweep_coarse"] = dict(heating_rate(1.0, 1e12, 300, 500, [1, 2, 4, 8, 16], 1.5),
                                    betas=[1, 2, 4, 8, 16], inputs=[1.0, 1e12, 300, 500, 0, 1.5])
    json.dump(out, sys.stdout, indent=1)
    sys.stdout.write("\n")
