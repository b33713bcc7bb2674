#!/usr/bin/python3
"""Reads tsccurve's CSV and JSON with Python's csv and json modules and checks that every number is
the very double that the reference curve (tests/calc/reference_curve.py) computes.

    /usr/bin/python3 check_data.py path/to/tsccurve
"""
import csv
import json
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calc"))
from reference_curve import K, Q, curve  # noqa: E402

NAMES = ["Et", "Nut", "Nt", "To", "Tend", "Beta", "S", "Interval"]
CASES = [
    # Et, Nut, Nt, To, Tend, Beta, S, Interval as entered
    ["0.8", "1e8", "1e13", "200", "400", "2", "1", "0.2"],
    ["0.5", "1e8", "1e13", "200", "400", "2", "1", "0.1"],
    ["1.5", "1e8", "1e13", "200", "300", "2", "1", "0.7"],
    ["1", "1e12", "1", "300", "300", "1", "1", "0.01"],
]


def same(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def main(tsccurve):
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for texts in CASES:
            v = [float(t) for t in texts]
            expected = list(curve(v[0], v[1], v[3], v[4], v[5], v[7]))
            args = [tsccurve] + [f"--{n}={t}" for n, t in zip(NAMES, texts)]
            env = dict(os.environ, LC_ALL="C")

            csv_path = os.path.join(folder, "curve.csv")
            subprocess.run(args + ["-f", "csv", "-o", csv_path], check=True, env=env)
            with open(csv_path, newline="") as f:
                lines = f.read().split("\n")
            comments = [line for line in lines if line.startswith("#")]
            rows = list(csv.reader(line for line in lines if line and not line.startswith("#")))
            ok = rows[0] == ["T (K)", "I"] and len(rows) - 1 == len(expected)
            ok = ok and all(same(float(r[0]), t) and same(float(r[1]), i) for r, (t, i) in zip(rows[1:], expected))
            ok = ok and all(f"# {n} = " in "\n".join(comments) for n in NAMES)

            json_path = os.path.join(folder, "curve.json")
            subprocess.run(args + ["-f", "json", "-o", json_path], check=True, env=env)
            with open(json_path) as f:
                data = json.load(f)
            ok = ok and len(data["points"]) == len(expected)
            ok = ok and all(p[0] == t and (p[1] == i if math.isfinite(i) else p[1] is None)
                            for p, (t, i) in zip(data["points"], expected))
            ok = ok and all(data["inputs"][n]["text"] == t and data["inputs"][n]["value"] == float(t)
                            for n, t in zip(NAMES, texts))
            ok = ok and data["constants"] == {"k": K, "q": Q}
            if not ok:
                failures += 1
                print("differs:", texts)
    print("CSV and JSON read back to the reference doubles" if failures == 0 else f"{failures} cases differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
