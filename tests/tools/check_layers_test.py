#!/usr/bin/env python3
"""The include check (tools/check_layers.py) on small trees in layers_fixture/, with the project's
own layer file: a clean tree passes, and every upward or sideways include, Qt in a standard-C++
room, a test header in a program and a source in a folder the layer file does not know fail, each
named by its line.

    check_layers_test.py SOURCE_DIR
"""
import contextlib
import importlib.util
import io
import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
LAYER_FILE = os.path.join(SOURCE_DIR, "cmake", "Layers.txt")
FIXTURE = os.path.join(SOURCE_DIR, "tests", "tools", "layers_fixture")

spec = importlib.util.spec_from_file_location("check_layers", os.path.join(SOURCE_DIR, "tools", "check_layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


def run(tree):
    """check_layers.py's exit code and output lines on a fixture tree."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        code = check_layers.main(["check_layers.py", os.path.join(FIXTURE, tree), "--layers", LAYER_FILE])
    return code, out.getvalue().splitlines()


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run("clean"), (0, ["every include points down the layers"]))

    def test_upward_sideways_and_qt_includes_fail(self):
        code, lines = run("upward")
        self.assertEqual(code, 1)
        self.assertEqual(lines, [
            'calc/Low.h:2: #include "fit/Fit.h": calc/ (layer 0) reaches fit/ (layer 2)',
            "fit/Fit.cpp:2: #include <QString>: Qt in fit/, a room of standard C++ only",
            'fit/Fit.cpp:3: #include "tests/fit/FitData.h": a program\'s source includes a test\'s header',
            'models/Model.cpp:1: #include "fit/Fit.h": models/ (layer 1) reaches fit/ (layer 2)',
            'ui/chart/Chart.cpp:1: #include "../Window.h": ui/chart/ (layer 4) reaches ui/ (layer 6)',
            "5 problem(s) with the layers",
        ])

    def test_source_in_an_unknown_folder_fails(self):
        code, lines = run("unknown")
        self.assertEqual(code, 1)
        unknown = "its folder is no room of Layers.txt: add the room with its layer there"
        self.assertEqual(lines, [
            f"stray/Stray.cpp: {unknown}",
            f"tests/nowhere/NowhereTest.cpp: {unknown}",
            f"ui/extra/Extra.cpp: {unknown}",
            "3 problem(s) with the layers",
        ])

    def test_layer_file_places_the_standard_cpp_rooms(self):
        layers = check_layers.Layers(LAYER_FILE)
        layer = layers.layer
        self.assertLess(layer["models"], layer["fit"])
        self.assertLess(layer["calc"], layer["models"])
        self.assertGreater(layer["analysis"], layer["fit"])
        self.assertLess(layer["analysis"], min(layer["ui/chart"], layer["ui/memo"]))
        self.assertEqual(layers.qt_free, {"calc", "resultfile", "fit", "models", "analysis"})
        self.assertIn("tests/tools/layers_fixture", layers.outside)


if __name__ == "__main__":
    unittest.main(verbosity=2)
