# The compiled module (python/src): its functions take and return numpy
# arrays and plain values; the typed interface is the Python layer above it.
from typing import Any

def __getattr__(name: str) -> Any: ...
