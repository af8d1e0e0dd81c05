#!/usr/bin/python3
"""Runs test modules of this folder with the package of the source tree:
    run_python_tests.py SOURCE_DIR MODULE...
Without pandas the tests are skipped (exit 77), except under CI=true, where they fail."""
import os
import sys
import unittest

SKIPPED = 77


def main(argv):
    source_dir, modules = argv[1], argv[2:]
    try:
        import pandas  # noqa: F401
    except ImportError:
        why = "pandas is not installed for this python (apt-get install python3-pandas)"
        if os.environ.get("CI") == "true":
            print(f"{why}, but CI must run the reader tests", file=sys.stderr)
            return 1
        print(f"{why}: reader tests skipped")
        return SKIPPED
    sys.path.insert(0, os.path.join(source_dir, "python"))
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.path.insert(0, os.path.join(source_dir, "tests", "support"))
    os.environ["HYDRO_SOURCE_DIR"] = source_dir
    suite = unittest.defaultTestLoader.loadTestsFromNames(modules)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
