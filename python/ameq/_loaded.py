"""The loaded library, shared by the wrapper modules."""
from ._codes_load import DEFINES
from ._library import load

lib = load(DEFINES["AMEQ_VERSION_MAJOR"])
