"""Loading libpfh.so.1 and libpfhreading.so.1 and the few of their functions
the module calls, with the records they share with it.

Each library is looked for first at the path in its environment variable
(PFH_LIBRARY, PFH_READING_LIBRARY), then in the library folder of the prefix
the module was installed under (written into _installed.py by the build's
install step), then wherever the system's loader looks (ld.so.conf,
LD_LIBRARY_PATH). The records below mirror those of pfh/pfh.h and
<pfh/reading.h> member for member; python/tests/layout_test.py compares
them with the C compiler's layout.
"""

import ctypes
import os
from typing import Any, List, Optional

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
    folder: Optional[str] = _installed.LIBRARY_DIR
    return folder


def load(name: str = "libpfh.so.1", variable: str = "PFH_LIBRARY") -> ctypes.CDLL:
    """The library `name`, from the environment `variable`, the install
    prefix or the loader; libpfhreading.so.1 also from the folder of
    PFH_LIBRARY, where an installation keeps both."""
    path = os.environ.get(variable)
    if path:
        return ctypes.CDLL(path, use_errno=True)
    tried: List[str] = []
    beside = os.environ.get("PFH_LIBRARY")
    if variable != "PFH_LIBRARY" and beside:
        candidate = os.path.join(os.path.dirname(beside), name)
        if os.path.exists(candidate):
            return ctypes.CDLL(candidate, use_errno=True)
    library_dir = _installed_dir()
    if library_dir is not None:
        candidate = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), library_dir, name))
        if os.path.exists(candidate):
            try:
                return ctypes.CDLL(candidate, use_errno=True)
            except OSError as e:  # another architecture's library, say
                tried.append(str(e))
    try:
        return ctypes.CDLL(name, use_errno=True)
    except OSError as e:
        tried.append(str(e))
        raise ImportError("pfh: cannot load %s: %s" % (name, "; ".join(tried))) from e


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


class WalkOptions(ctypes.Structure):
    """struct pfh_walk_options of <pfh/reading.h>."""
    _fields_ = [("as_", ctypes.c_int), ("reading", ctypes.c_int), ("max_input", ctypes.c_uint64)]


class Event(ctypes.Structure):
    """struct pfh_event of <pfh/reading.h>."""
    _fields_ = [
        ("kind", ctypes.c_int),
        ("offset", ctypes.c_uint64),
        ("length", ctypes.c_uint64),
        ("data", ctypes.c_void_p),
        ("over", ctypes.POINTER(ctypes.c_uint64)),
        ("over_count", ctypes.c_size_t),
        ("stray", ctypes.c_int),
        ("stray_at", ctypes.c_uint64),
        ("error", ctypes.c_int),
        ("text", ctypes.c_char_p),
    ]


class CheckValue(ctypes.Structure):
    """struct pfh_check_value of <pfh/reading.h>."""
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("present", ctypes.c_int),
        ("stored", ctypes.c_int64),
        ("computed", ctypes.c_uint64),
        ("ok", ctypes.c_int),
    ]


class CheckResult(ctypes.Structure):
    """struct pfh_check_result of <pfh/reading.h>."""
    _fields_ = [
        ("status", ctypes.c_int),
        ("error", ctypes.c_int),
        ("header_found", ctypes.c_int),
        ("file_length", ctypes.c_uint64),
        ("header", ctypes.c_void_p),
        ("header_length", ctypes.c_size_t),
        ("stray_at", ctypes.c_int64),
        ("checks", CheckValue * 4),
        ("verdict", ctypes.c_char_p),
        ("reason", ctypes.c_char_p),
        ("internal", ctypes.c_void_p),
    ]


# The values of the enumerations of <pfh/reading.h>.
INPUT_KINDS = {0: "empty", 1: "not_pfh", 2: "single", 3: "directory"}
AS_FOUND, AS_SINGLE, AS_DIRECTORY = 0, 1, 2
READ_SALVAGE, READ_STEP = 0, 1
(EVENT_END, EVENT_HEADER, EVENT_SKIPPED, EVENT_CUT_OFF, EVENT_TOO_LONG, EVENT_RUNS_OVER, EVENT_READ_ERROR,
 EVENT_SIZE_DIFFERS, EVENT_NOT_PFH, EVENT_BAD_ITEM, EVENT_STOPPED, EVENT_EMPTY) = range(12)


def _fn(lib: ctypes.CDLL, name: str, restype: Any, *argtypes: Any) -> None:
    f = getattr(lib, name)
    f.restype = restype
    f.argtypes = list(argtypes)


def _bind(lib: ctypes.CDLL) -> ctypes.CDLL:
    def fn(name: str, restype: Any, *argtypes: Any) -> None:
        _fn(lib, name, restype, *argtypes)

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


def _bind_reading(reading: ctypes.CDLL) -> ctypes.CDLL:
    vp = ctypes.c_void_p
    _fn(reading, "pfh_walker_new", vp, ctypes.c_int, ctypes.POINTER(WalkOptions))
    _fn(reading, "pfh_walker_kind", ctypes.c_int, vp)
    _fn(reading, "pfh_walker_next", ctypes.c_int, vp, ctypes.POINTER(Event))
    _fn(reading, "pfh_walker_status", ctypes.c_int, vp)
    _fn(reading, "pfh_walker_free", None, vp)
    _fn(reading, "pfh_check_single", ctypes.c_int, ctypes.c_int, ctypes.POINTER(CheckResult))
    _fn(reading, "pfh_check_release", None, ctypes.POINTER(CheckResult))
    return reading


lib = _bind(load())
# Loaded after libpfh.so.1, which it needs, so that it finds that one.
reading_lib = _bind_reading(load("libpfhreading.so.1", "PFH_READING_LIBRARY"))

libc = ctypes.CDLL(None, use_errno=True)
libc.fdopen.restype = ctypes.c_void_p
libc.fdopen.argtypes = [ctypes.c_int, ctypes.c_char_p]
for _name in ("fclose", "fflush", "ferror"):
    getattr(libc, _name).restype = ctypes.c_int
    getattr(libc, _name).argtypes = [ctypes.c_void_p]
libc.fwrite.restype = ctypes.c_size_t
libc.fwrite.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p]
del _name


def item_text(item_id: int, data: bytes) -> bytes:
    """pfh_item_text's text of an item, as bytes."""
    out = ctypes.create_string_buffer(TEXT_SIZE)
    lib.pfh_item_text(item_id, len(data), data, out)
    return out.value
