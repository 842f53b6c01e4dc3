#!/usr/bin/env python3
"""scripts/check-layers on the real tree and on copies of it with one include planted."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[3]
CHECKER = ROOT / "scripts" / "check-layers"


def check(root):
    result = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckLayersTest(unittest.TestCase):
    def test_the_real_tree_passes(self):
        code, out = check(ROOT)
        self.assertEqual(code, 0, out)
        self.assertEqual(out.strip(), "check-layers: every include points down the order of the layers")

    # (file planted, the include it holds on its line 4, the report expected; None: allowed)
    CASES = [
        ("Dictation/base/Planted.h", "Dictation/controller/DictationController.h",
         "Dictation/base/Planted.h:4: base includes controller/DictationController.h from the higher layer controller"),
        ("Dictation/cleanup/Planted.cpp", "Dictation/paste/ClipboardRead.h",
         "Dictation/cleanup/Planted.cpp:4: cleanup includes paste/ClipboardRead.h from paste, of its own layer"),
        ("Dictation/controller/Planted.cpp", "Dictation/platform/linux/CanberraSounds.h",
         "Dictation/controller/Planted.cpp:4: controller includes the Linux implementation platform/linux/CanberraSounds.h"),
        ("DictationKit/Planted.h", "Dictation/base/Log.h",
         "DictationKit/Planted.h:4: DictationKit includes base/Log.h"),
        ("Dictation/nowhere/Planted.h", "Dictation/base/Log.h",
         "Dictation/nowhere/Planted.h: in no known area (add its folder to LAYERS)"),
        ("Dictation/base/Planted.cpp", "Dictation/elsewhere/Thing.h",
         "Dictation/base/Planted.cpp:4: includes elsewhere/Thing.h, in no known area"),
        ("Dictation/app/Planted.cpp", "Dictation/platform/linux/CanberraSounds.h", None),
        ("Dictation/paste/Planted.cpp", "Dictation/controller/DictationController.h", None),
        ("Dictation/base/Planted.h", "Dictation/base/Log.h", None),
    ]

    def test_a_planted_include_is_reported_where_it_points_against_the_layers(self):
        for planted, include, expected in self.CASES:
            with self.subTest(planted=planted, include=include), tempfile.TemporaryDirectory() as tmp:
                copy = pathlib.Path(tmp)
                for tree in ("Dictation", "DictationKit"):
                    shutil.copytree(ROOT / tree, copy / tree)
                (copy / planted).parent.mkdir(parents=True, exist_ok=True)
                (copy / planted).write_text(f'#pragma once\n\n#include <string>\n#include "{include}"\n')
                code, out = check(copy)
                if expected is None:
                    self.assertEqual(code, 0, out)
                else:
                    self.assertEqual(code, 1, out)
                    self.assertEqual(out.splitlines(), [expected])


if __name__ == "__main__":
    unittest.main()
