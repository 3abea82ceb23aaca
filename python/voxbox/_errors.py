"""The exceptions a refused call raises."""

from __future__ import annotations


class VoxboxError(ValueError):
    """A call the routine refused.

    ``identifier`` is ``"<routine>:<reason>"`` (for example
    ``"patchgather:invalidBlockSize"``), the same identifier GNU Octave gives;
    ``str(error)`` is Octave's message, ``"<routine>: <sentence>"``, and
    ``message`` the sentence alone.
    """

    def __init__(self, identifier: str, message: str) -> None:
        self.identifier = identifier
        self.routine, _, self.reason = identifier.partition(":")
        self.message = message
        super().__init__(f"{self.routine}: {message}")

    def __reduce__(self):
        # Rebuilt from the constructor's own arguments (BaseException's default passes
        # str(self) alone), so that copies, process pools and dask workers keep the identifier.
        return type(self), (self.identifier, self.message), self.__dict__


class VoxboxMemoryError(VoxboxError, MemoryError):
    """The memory a call needs could not be had (``<routine>:outOfMemory``)."""


def make_error(identifier: str, message: str) -> VoxboxError:
    """The exception for a refused call; the extension raises what this returns."""
    if identifier.endswith(":outOfMemory"):
        return VoxboxMemoryError(identifier, message)
    return VoxboxError(identifier, message)


def table_error(routine: str, reason: str, number: int = 0) -> VoxboxError:
    """The error for a refusal made on the Python side, its message from the library's one
    table (a message's %d is the number)."""
    from . import _core

    message = dict(_core.message_table(routine))[reason].replace("%d", str(number))
    return make_error(f"{routine}:{reason}", message)
