#!/usr/bin/env python3
"""The default TSC curve on a fine grid with numpy arrays, for timing against tsccurve.

    python3 bench/tsc_numpy.py [INTERVAL] > curve.txt
"""
import sys

import numpy as np

K = 1.381e-23
Q = 1.602e-19
ET, NUT, TO, TEND, BETA = 0.8, 1e8, 200.0, 400.0, 2.0
h = float(sys.argv[1]) if len(sys.argv) > 1 else 0.0002

t = np.arange(TO, TEND + h / 2, h)
f = np.exp((-ET * Q / K) / t)
integral = np.concatenate(([0.0], np.cumsum((f[1:] + f[:-1]) * (h * 0.5))))
i = np.exp(-ET * Q / (K * t) - (NUT / BETA) * integral)
np.savetxt(sys.stdout.buffer, np.column_stack((t, i)), fmt=["%.1f", "%.15G"],
           delimiter=" " * 11, newline="\r\n")
