"""Loading libpfh.so.1 and the few of its functions the module calls.

The library is looked for first at the path in the environment variable
PFH_LIBRARY, then in the library folder of the prefix the module was
installed under (written into _installed.py by the build's install step),
then wherever the system's loader looks (ld.so.conf, LD_LIBRARY_PATH).
"""

import ctypes
import os
from typing import Optional

# The longest header the library's readers return (PFH_MAX_HEADER of pfh.h):
# a header's terminator item ends within this many bytes of its magic.
MAX_HEADER = 32512

# The size of the text buffer that pfh_item_text writes into (PFH_TEXT_SIZE).
TEXT_SIZE = 256


class Error(Exception):
    """Input that is not what was asked for: no such file, no header, a header
    cut off. The message gives the file and the reason."""


def _installed_dir() -> Optional[str]:
    try:
        from . import _installed  # type: ignore[attr-defined]
    except ImportError:
        return None
    return _installed.LIBRARY_DIR


def load() -> ctypes.CDLL:
    """libpfh.so.1, from PFH_LIBRARY, the install prefix or the loader."""
    path = os.environ.get("PFH_LIBRARY")
    if path:
        return ctypes.CDLL(path)
    tried = []
    library_dir = _installed_dir()
    if library_dir is not None:
        candidate = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), library_dir,
                                                  "libpfh.so.1"))
        if os.path.exists(candidate):
            try:
                return ctypes.CDLL(candidate)
            except OSError as e:  # another architecture's library, say
                tried.append(str(e))
    try:
        return ctypes.CDLL("libpfh.so.1")
    except OSError as e:
        tried.append(str(e))
        raise ImportError("pfh: cannot load libpfh.so.1: " + "; ".join(tried)) from e


class Fields(ctypes.Structure):
    """struct pfh_fields of pfh.h, member for member."""
    _fields_ = [
        ("file_number", ctypes.c_uint32),
        ("file_name", ctypes.c_char_p),
        ("file_extension", ctypes.c_char_p),
        ("file_size", ctypes.c_int32),
        ("create_date", ctypes.c_uint32),
        ("last_modified", ctypes.c_uint32),
        ("upload_time", ctypes.c_uint32),
        ("file_type", ctypes.c_uint8),
        ("body_checksum", ctypes.c_uint16),
        ("header_checksum", ctypes.c_uint16),
        ("body_offset", ctypes.c_int16),
        ("source", ctypes.c_char_p),
        ("destination", ctypes.c_char_p),
        ("expiry_time", ctypes.POINTER(ctypes.c_uint32)),
        ("priority", ctypes.POINTER(ctypes.c_uint8)),
        ("compression_type", ctypes.POINTER(ctypes.c_uint8)),
        ("mbl_message_type", ctypes.c_char_p),
        ("bid", ctypes.c_char_p),
        ("title", ctypes.c_char_p),
        ("keywords", ctypes.c_char_p),
        ("body_description", ctypes.c_char_p),
        ("compression_info", ctypes.c_char_p),
        ("user_filename", ctypes.c_char_p),
    ]


def _bind(lib: ctypes.CDLL) -> ctypes.CDLL:
    def fn(name, restype, *argtypes):
        f = getattr(lib, name)
        f.restype = restype
        f.argtypes = list(argtypes)

    vp, u16, i16 = ctypes.c_void_p, ctypes.c_uint16, ctypes.c_int16
    fn("pfh_header_length", ctypes.c_int32, vp, ctypes.c_size_t)
    fn("pfh_item_name", ctypes.c_char_p, u16)
    fn("pfh_item_text", None, u16, ctypes.c_uint, vp, ctypes.c_char_p)
    fn("pfh_get_item", i16, u16, vp, ctypes.c_uint, vp)
    fn("pfh_put_item", i16, u16, vp, ctypes.c_uint, vp)
    fn("pfh_clear_fields", i16, ctypes.POINTER(Fields))
    fn("pfh_write_header", i16, ctypes.POINTER(Fields), vp)
    fn("pfh_finish_header", i16, vp)
    return lib


lib = _bind(load())

libc = ctypes.CDLL(None, use_errno=True)
libc.fdopen.restype = ctypes.c_void_p
libc.fdopen.argtypes = [ctypes.c_int, ctypes.c_char_p]
for _name in ("fclose", "fflush", "ferror"):
    getattr(libc, _name).restype = ctypes.c_int
    getattr(libc, _name).argtypes = [ctypes.c_void_p]
libc.fwrite.restype = ctypes.c_size_t
libc.fwrite.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p]
del _name


def address(data: bytes) -> int:
    """The address of the first byte of `data`, valid while `data` lives."""
    return ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value or 0


def get_item(header: bytes, item_id: int, width: int) -> Optional[bytes]:
    """The first `width` data bytes of item `item_id` as pfh_get_item finds
    them in a whole header, or None when it is missing or shorter."""
    value = (ctypes.c_ubyte * width)()
    if lib.pfh_get_item(item_id, header, width, value) != 0:
        return None
    return bytes(value)


def item_text(item_id: int, data: bytes) -> bytes:
    """pfh_item_text's text of an item, as bytes."""
    out = ctypes.create_string_buffer(TEXT_SIZE)
    lib.pfh_item_text(item_id, len(data), data, out)
    return out.value
