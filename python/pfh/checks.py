"""The checks of a single PFH file: check(), as pfhdump --check --as-single
makes them, by libpfhreading.so.1."""

import ctypes
import os
from typing import Any, Iterator, NamedTuple, Optional, Tuple, Union

from . import _library as c
from ._library import Error
from .headers import Header, decode, open_input


class Check(NamedTuple):
    """One check of a single PFH file: the stored value (None when the item is
    missing or too short) and the value computed from the file; ok when they
    agree."""
    name: str
    stored: Optional[int]
    computed: int
    ok: bool


class Checks:
    """The checks of a single PFH file, as pfhdump makes them; iterating gives
    the four value checks in this order.

    file_size        item 4 (signed) against the file's length; a negative
                     value, or a file longer than 2147483647 bytes, fails
    body_offset      item 11 against the header's length
    body_checksum    item 9 against the 16-bit sum of the body's bytes
    header_checksum  item 10 against the 16-bit sum of the header's bytes,
                     taken with item 10's data as 0
    header_end       None, or the offset in the header of an item with id 0
                     and data before the terminator: the header has no
                     single end, and the file is damaged
    intact           True when the file passes every check
    reason           "" when intact, else the first failure in pfhdump's
                     words ("file size: stored 70, computed 74")
    verdict          what pfhdump --check says after "FILE: ": "intact" or
                     "DAMAGED (reason)"
    header           the file's Header
    """

    __slots__ = ("file_size", "body_offset", "body_checksum", "header_checksum", "header_end", "header", "intact",
                 "reason", "verdict")

    def __init__(self, header: Header, header_end: Optional[int], checks: Tuple[Check, Check, Check, Check],
                 intact: bool, reason: str, verdict: str) -> None:
        self.header = header
        self.header_end = header_end
        self.file_size, self.body_offset, self.body_checksum, self.header_checksum = checks
        self.intact = intact
        self.reason = reason
        self.verdict = verdict

    def __iter__(self) -> Iterator[Check]:
        return iter((self.file_size, self.body_offset, self.body_checksum, self.header_checksum))

    def __repr__(self) -> str:
        return "<pfh.Checks: %s>" % self.verdict


def check(path: Union[str, bytes, "os.PathLike[Any]"]) -> Checks:
    """The checks of the single PFH file at `path` (a Checks object), read
    once in constant memory: the verdict and reason of pfhdump --check
    --as-single. The file is always taken as a single file: a directory file
    (PFHDIR.PFH) is checked as one whose first header describes the whole
    file, and so fails its file size check; for the headers of a directory,
    use read_headers().

    Raises Error when the file cannot be read, is not a regular file, is
    empty ("empty") or does not begin with a whole header ("not a PFH
    file")."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError("check needs a path, not %s" % type(path).__name__)
    stream, name = open_input(path, "check")
    result = c.CheckResult()
    with stream:
        if c.reading_lib.pfh_check_single(stream.fileno(), ctypes.byref(result)) != 0:
            raise Error("%s: %s" % (name, os.strerror(ctypes.get_errno() or 12)))
    try:
        if result.status == 2:
            raise Error("%s: %s" % (name, os.strerror(result.error)))
        verdict = decode(result.verdict or b"")
        if not result.header_found:
            raise Error("%s: %s" % (name, verdict))
        header = Header(0, ctypes.string_at(result.header, result.header_length))
        values = tuple(Check(v.name.decode("ascii"), v.stored if v.present else None, v.computed, bool(v.ok))
                       for v in result.checks)
        return Checks(header, result.stray_at if result.stray_at >= 0 else None, values,  # type: ignore[arg-type]
                      result.status == 0, decode(result.reason or b""), verdict)
    finally:
        c.reading_lib.pfh_check_release(ctypes.byref(result))
