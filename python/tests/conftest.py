"""The tests import the package from this source tree unless AMEQ_TEST_INSTALLED is set (then the
package on sys.path is used); the library comes from AMEQ_LIBRARY or the usual search."""
import os
import sys

if not os.environ.get("AMEQ_TEST_INSTALLED"):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
