"""Making a PFH file: make()."""

import ctypes
import datetime
import os
import tempfile
from typing import Any, List, Union

from ._library import Error, Fields, lib, libc

# The keywords of make(): the pfh_fields members, how each is given, and its
# range or width.
_NUMBERS = {
    "file_number": (0, 0xFFFFFFFF), "file_size": (-0x80000000, 0x7FFFFFFF),
    "file_type": (0, 0xFF), "body_checksum": (0, 0xFFFF), "header_checksum": (0, 0xFFFF),
    "body_offset": (-0x8000, 0x7FFF),
}
_TIMES = ("create_date", "last_modified", "upload_time")
_OPTIONAL_NUMBERS = {"expiry_time": (ctypes.c_uint32, 0, 0xFFFFFFFF), "priority": (ctypes.c_uint8, 0, 0xFF),
                     "compression_type": (ctypes.c_uint8, 0, 0xFF)}
_STRINGS = {"file_name": 8, "file_extension": 3, "source": 255, "destination": 255, "mbl_message_type": 1,
            "bid": 255, "title": 255, "keywords": 255, "body_description": 255, "compression_info": 255,
            "user_filename": 255}


def _number(key: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, datetime.datetime) and key in _TIMES + ("expiry_time",):
        if value.tzinfo is None:
            raise ValueError("%s: a datetime needs its time zone" % key)
        value = int(value.timestamp())
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an integer, not %s" % (key, type(value).__name__))
    if not low <= value <= high:
        raise ValueError("%s: %d is out of range %d to %d" % (key, value, low, high))
    return value


def _string(key: str, value: Union[str, bytes, bytearray], width: int) -> bytes:
    if isinstance(value, str):
        # The text rule: UTF-8, and a str read from a header (with its
        # undecodable bytes as surrogates) gives those bytes back.
        try:
            value = value.encode("utf-8", "surrogateescape")
        except UnicodeEncodeError as e:
            raise ValueError("%s: %s" % (key, e)) from e
    elif isinstance(value, (bytes, bytearray)):
        value = bytes(value)
    else:
        raise TypeError("%s must be str or bytes, not %s" % (key, type(value).__name__))
    if b"\0" in value:
        raise ValueError("%s: a NUL cannot be stored" % key)
    if len(value) > width or (key == "mbl_message_type" and len(value) != 1):
        raise ValueError("%s: %d bytes, the item holds %s %d" % (
            key, len(value), "exactly" if key == "mbl_message_type" else "at most", width))
    return value


def make(body: Union[bytes, bytearray, memoryview], **fields: Any) -> bytes:
    """A complete PFH file as bytes: a header written from `fields`, then
    `body`, completed as pfh_finish_header completes it (file size, last
    modified time, body offset and both checksums).

    The keywords are the members of pfh_fields: file_number, file_size,
    file_type, body_checksum, header_checksum, body_offset (integers);
    create_date, last_modified, upload_time, expiry_time (seconds since 1970
    UTC, or timezone-aware datetimes); priority, compression_type (integers
    0 to 255); file_name (at most 8 bytes, blank-padded), file_extension
    (at most 3), mbl_message_type (one byte), source, destination, bid,
    title, keywords, body_description, compression_info, user_filename (at
    most 255 bytes each), each as str (written as UTF-8: the limits count
    its bytes; a str read from a header gives back the bytes it came from)
    or bytes (written as they are). Items that completion sets need no
    value. expiry_time, priority, source, destination and the text items
    are written only when given (or when another of them is).

    Raises TypeError for an argument of the wrong type, ValueError for a
    value that cannot be stored (too long, a NUL, out of range)."""
    if not isinstance(body, (bytes, bytearray, memoryview)):
        raise TypeError("body must be bytes, not %s" % type(body).__name__)
    body = bytes(body)
    record = Fields()
    lib.pfh_clear_fields(ctypes.byref(record))
    keep: List[Any] = []  # what the record points at, alive until the header is written
    for key, value in fields.items():
        if key in _NUMBERS:
            setattr(record, key, _number(key, value, *_NUMBERS[key]))
        elif key in _TIMES:
            setattr(record, key, _number(key, value, 0, 0xFFFFFFFF))
        elif key in _OPTIONAL_NUMBERS:
            ctype, low, high = _OPTIONAL_NUMBERS[key]
            cell = ctype(_number(key, value, low, high))
            keep.append(cell)
            setattr(record, key, ctypes.pointer(cell))
        elif key in _STRINGS:
            text = _string(key, value, _STRINGS[key])
            keep.append(text)
            setattr(record, key, text)
        else:
            raise TypeError("make() got an unexpected keyword argument %r" % key)

    with tempfile.TemporaryFile() as scratch:
        descriptor = os.dup(scratch.fileno())
        stream = libc.fdopen(descriptor, b"w+b")
        if not stream:
            os.close(descriptor)
            raise OSError(ctypes.get_errno(), "make: " + os.strerror(ctypes.get_errno()))
        try:
            if lib.pfh_write_header(ctypes.byref(record), stream) != 0 or \
                    (body and libc.fwrite(body, 1, len(body), stream) != len(body)) or \
                    libc.fflush(stream) != 0 or libc.ferror(stream) != 0:
                raise OSError(ctypes.get_errno(), "make: cannot write the temporary file: " +
                              os.strerror(ctypes.get_errno()))
            status = lib.pfh_finish_header(stream)
            if status != 0:
                raise Error("make: the header could not be completed (status %d)" % status)
        finally:
            closed = libc.fclose(stream)
        if closed != 0:
            raise OSError(ctypes.get_errno(), "make: cannot write the temporary file: " +
                          os.strerror(ctypes.get_errno()))
        scratch.seek(0)
        return scratch.read()
