#!/usr/bin/env python3
"""scripts/retried-tests on the log of a real ctest run with --repeat until-pass:2."""
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[3]
SCRIPT = ROOT / "scripts" / "retried-tests"

# A test that fails on its first run only, one that always passes, one that always fails.
PROJECT = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.25)
    project(retries NONE)
    enable_testing()
    function(flaky name)
      string(MAKE_C_IDENTIFIER ${name} mark)
      add_test(NAME ${name} COMMAND sh -c "[ -f ${mark} ] || { touch ${mark}; exit 1; }")
    endfunction()
    flaky(first_flaky)
    flaky(Suite.Second/0)
    add_test(NAME steady COMMAND true)
    add_test(NAME broken COMMAND false)
    """)


class RetriedTestsTest(unittest.TestCase):
    def test_only_the_tests_that_passed_on_their_retry_are_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            source, build = pathlib.Path(tmp, "src"), pathlib.Path(tmp, "build")
            source.mkdir()
            (source / "CMakeLists.txt").write_text(PROJECT)
            subprocess.run(["cmake", "-S", source, "-B", build], check=True, capture_output=True)
            run = subprocess.run(["ctest", "--test-dir", build, "-j2", "--repeat", "until-pass:2"],
                                 capture_output=True, text=True)
            self.assertNotEqual(run.returncode, 0, "broken fails both of its runs")
            named = subprocess.run([sys.executable, SCRIPT, build], check=True, capture_output=True,
                                   text=True)
            self.assertEqual(sorted(named.stdout.splitlines()), ["Suite.Second/0", "first_flaky"])

    def test_a_run_without_retries_names_nothing(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = pathlib.Path(tmp, "Testing", "Temporary", "LastTest.log")
            log.parent.mkdir(parents=True)
            log.write_text('1/1 Test: steady\nOutput:\n<end of output>\nTest Passed.\n'
                           '"steady" end time: Dec 14 02:01 UTC\n')
            named = subprocess.run([sys.executable, SCRIPT, tmp], check=True, capture_output=True,
                                   text=True)
            self.assertEqual(named.stdout, "")


if __name__ == "__main__":
    unittest.main()
