"""The checks of a single PFH file: check(), as pfhdump --check --as-single makes them."""

import ctypes
import os
from typing import Any, Iterator, NamedTuple, Optional, Union

from . import reading
from ._library import MAX_HEADER, Error, get_item, lib
from .headers import Header, item_name, open_input

# A file longer than this cannot be stored: item 4 is a signed 32-bit number.
MAX_FILE_SIZE = 0x7FFFFFFF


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
    intact           True when there is no such item and all four hold
    reason           "" when intact, else the first failure in pfhdump's
                     words ("file size: stored 70, computed 74")
    header           the file's Header
    """

    __slots__ = ("file_size", "body_offset", "body_checksum", "header_checksum", "header_end", "header", "bad_item",
                 "length")

    def __init__(self, header: Header, header_end: Optional[int], *checks: Check, length: int = 0) -> None:
        self.header = header
        self.header_end = header_end
        self.file_size, self.body_offset, self.body_checksum, self.header_checksum = checks
        self.bad_item = bad_item(header.raw)
        self.length = length

    def __iter__(self) -> Iterator[Check]:
        return iter((self.file_size, self.body_offset, self.body_checksum, self.header_checksum))

    @property
    def intact(self) -> bool:
        return self.header_end is None and self.bad_item is None and all(c.ok for c in self)

    @property
    def reason(self) -> str:
        size = self.file_size.stored
        if (self.length == len(self.header.raw) and size is not None and size > self.length
                and self.body_offset.stored == self.length):
            return "body missing: stored size %d, file holds %d byte%s" % (size, self.length,
                                                                           "" if self.length == 1 else "s")
        if self.header_end is not None:
            return "an item 0 with data at offset %d, before the terminator" % self.header_end
        if self.bad_item is not None:
            return self.bad_item
        for c in self:
            if c.stored is None:
                return c.name + " missing"
            if not c.ok:
                form = "0x%x" if "checksum" in c.name else "%d"
                return ("%s: stored " + form + ", computed " + form) % (c.name, c.stored, c.computed)
        return ""

    def __repr__(self) -> str:
        return "<pfh.Checks: %s>" % ("intact" if self.intact else "DAMAGED (%s)" % self.reason)


def _stored(header: bytes, item_id: int, width: int, signed: bool = False) -> Optional[int]:
    value = get_item(header, item_id, width)
    return None if value is None else int.from_bytes(value, "little", signed=signed)


def stray_end_item(header: bytes) -> Optional[int]:
    """The offset of the first item with id 0 in a whole header when it has
    data (the readers end a header only at three zero bytes, a lookup of id 0
    at the first such item), else None."""
    p = 2
    while p + 2 < len(header):
        if header[p] == 0 and header[p + 1] == 0:
            return p if header[p + 2] else None
        p += 3 + header[p + 2]
    return None


# The data length of each known item of a fixed width, and the ids a
# header holds once.
_WIDTHS = {1: 4, 4: 4, 5: 4, 6: 4, 18: 4, 22: 4, 23: 4, 9: 2, 10: 2, 11: 2}
_ONCE = (1, 2, 4)


def bad_item(header: bytes) -> Optional[str]:
    """The words for the first known item of a fixed width with another
    data length, or a second item of an id held once, else None."""
    p, seen = 2, set()
    while p + 2 < len(header) and header[p:p + 3] != b"\0\0\0":
        item_id, n = header[p] | header[p + 1] << 8, header[p + 2]
        name = "item %d (%s)" % (item_id, item_name(item_id))
        if item_id in _WIDTHS and n != _WIDTHS[item_id]:
            return "%s at offset %d holds %d data byte%s, its kind takes %d" % (
                name, p, n, "" if n == 1 else "s", _WIDTHS[item_id])
        if item_id in _ONCE:
            if item_id in seen:
                return "a second %s at offset %d" % (name, p)
            seen.add(item_id)
        p += 3 + n
    return None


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
    stream, _, size, name, _ = open_input(path, "check")
    with stream:
        try:
            first = stream.read(max(MAX_HEADER, reading.CHUNK))
            length = reading.length_at(first, 0)
            if size == 0 and not first:
                raise Error("%s: empty" % name)
            if length < 0:
                raise Error("%s: not a PFH file" % name)
            raw = first[:length]
            body_sum = sum(memoryview(first)[length:]) & 0xFFFF
            total = len(first)
            while True:
                piece = stream.read(reading.CHUNK)
                if not piece:
                    break
                body_sum = (body_sum + sum(piece)) & 0xFFFF
                total += len(piece)
        except OSError as e:
            raise Error("%s: %s" % (name, e.strerror or e)) from e
    copy = bytearray(raw)
    lib.pfh_put_item(10, (ctypes.c_ubyte * len(copy)).from_buffer(copy), 2, b"\0\0")
    stored_size = _stored(raw, 4, 4, signed=True)
    checks = (
        Check("file size", stored_size, total,
              stored_size is not None and 0 <= stored_size == total <= MAX_FILE_SIZE),
        _check("body offset", _stored(raw, 11, 2), length),
        _check("body checksum", _stored(raw, 9, 2), body_sum),
        _check("header checksum", _stored(raw, 10, 2), sum(copy) & 0xFFFF),
    )
    return Checks(Header(0, raw), stray_end_item(raw), *checks, length=total)


def _check(name: str, stored: Optional[int], computed: int) -> Check:
    return Check(name, stored, computed, stored is not None and stored == computed)
