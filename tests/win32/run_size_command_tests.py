"""The size command's own end-to-end tests (tests/peers, real nginx and
squid, the delayed peer of its many-address tests, the https cases),
run against tolvanix-size.exe under Wine.

    run_size_command_tests.py [MODULE...]

MODULE: test modules of tests/peers to run, by default test_size_command,
test_size_https and test_size_many.

TOLVANIX_WINE_EXE names the .exe; WINEPREFIX a prepared prefix, cloned
here onto a private desktop: without one, Wine spends a second at every
program's exit looking for it.
"""

import importlib
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'peers'))
sys.path.insert(0, os.path.join(HERE, 'e2e'))

from wine_desktop import WineDesktop  # noqa: E402

# Not run here: without any network Winsock's resolver says "try again"
# (11002) where the Linux one says "not found" (11001). The Win32 socket's
# own test covers that case and takes either.
LEFT_OUT = {
    'test_size_command.NetworkErrorTest.test_unknown_host',
    # Its figure is Wine's memory, not the program's.
    'test_size_many.ParallelTest.test_memory_does_not_grow_with_the_list',
}


def flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from flatten(item)
        else:
            yield item


def main():
    exe = os.environ.get('TOLVANIX_WINE_EXE', '')
    if not os.path.isfile(exe):
        sys.exit(f'TOLVANIX_WINE_EXE={exe!r}: no such program')
    with WineDesktop(os.environ.get('WINEPREFIX', '')) as desktop:
        os.environ.update(desktop.env(),
                          TOLVANIX_SIZE=os.path.join(HERE, 'wine-exec.sh'),
                          TOLVANIX_WINE=desktop.wine64)
        names = sys.argv[1:] or ['test_size_command', 'test_size_https', 'test_size_many']
        modules = [importlib.import_module(name) for name in names]
        tests = [t for module in modules
                 for t in flatten(unittest.defaultTestLoader.loadTestsFromModule(module))
                 if t.id() not in LEFT_OUT]
        result = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(tests))
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
