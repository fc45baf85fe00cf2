"""PFH file headers: read, check and make them.

A PFH header begins every file of an amateur-radio store-and-forward file
server and every entry of its directory file (PFHDIR.PFH): the magic bytes
AA 55, then items (a 16-bit little-endian id, a length byte, that many data
bytes), ended by the terminator item, three zero bytes.

This module is pure Python over the shared library libpfh.so.1 (ctypes), so
it needs no compiler. It looks for the library first at the path in the
environment variable PFH_LIBRARY, then in the library folder of the prefix
it was installed under, then where the system's loader looks.

    import pfh

    for header in pfh.read_headers("PFHDIR.PFH"):
        print(header.offset, header.file_number, header.title)

    data = pfh.make(b"73 de the file server\\r\\n", title="greeting",
                    source="G0ABC", file_name="HELLO", file_extension="TXT")
    with open("HELLO.PFH", "wb") as f:
        f.write(data)
    print(pfh.check("HELLO.PFH").intact)

Text from files is untrusted: it is handed back as it is (each byte one
character, Latin-1), never made safe for a terminal.

Wrong input raises pfh.Error with the reason; an argument of the wrong type
raises TypeError, a value out of range ValueError.
"""

import collections
import ctypes
import datetime
import errno
import functools
import io
import os
import stat
import tempfile

__all__ = ["Error", "Header", "Headers", "Skipped", "Check", "Checks", "read_headers", "check", "make"]

MAGIC = b"\xaa\x55"

# The longest header that the library's directory reader takes (PFH_MAX_HEADER
# of pfh.h); a header is looked for within that many bytes.
MAX_HEADER = 32512

# The size of the text buffer that pfh_item_text writes into (PFH_TEXT_SIZE).
_TEXT_SIZE = 256


class Error(Exception):
    """Input that is not what was asked for: no such file, no header, a header
    cut off. The message gives the file and the reason."""


# ---------------------------------------------------------------------------
# The library.

def _load_library():
    tried = []
    path = os.environ.get("PFH_LIBRARY")
    if path:
        return ctypes.CDLL(path)
    try:
        from . import _installed
        library_dir = _installed.LIBRARY_DIR
    except ImportError:
        library_dir = None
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


class _Fields(ctypes.Structure):
    # struct pfh_fields of pfh.h, member for member.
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


def _bind(lib):
    def fn(name, restype, *argtypes):
        f = getattr(lib, name)
        f.restype = restype
        f.argtypes = list(argtypes)
        return f

    vp, u16, i16 = ctypes.c_void_p, ctypes.c_uint16, ctypes.c_int16
    fn("pfh_header_length", ctypes.c_int32, vp, ctypes.c_size_t)
    fn("pfh_item_name", ctypes.c_char_p, u16)
    fn("pfh_item_text", None, u16, ctypes.c_uint, vp, ctypes.c_char_p)
    fn("pfh_get_item", i16, u16, vp, ctypes.c_uint, vp)
    fn("pfh_put_item", i16, u16, vp, ctypes.c_uint, vp)
    fn("pfh_clear_fields", i16, ctypes.POINTER(_Fields))
    fn("pfh_write_header", i16, ctypes.POINTER(_Fields), vp)
    fn("pfh_finish_header", i16, vp)
    return lib


_lib = _bind(_load_library())
_libc = ctypes.CDLL(None, use_errno=True)
_libc.fdopen.restype = ctypes.c_void_p
_libc.fdopen.argtypes = [ctypes.c_int, ctypes.c_char_p]
for _name in ("fclose", "fflush", "ferror"):
    getattr(_libc, _name).restype = ctypes.c_int
    getattr(_libc, _name).argtypes = [ctypes.c_void_p]
_libc.fwrite.restype = ctypes.c_size_t
_libc.fwrite.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p]
del _name


@functools.lru_cache(maxsize=None)
def _item_name(item_id):
    name = _lib.pfh_item_name(item_id)
    return None if name is None else name.decode("ascii")


def _item_text(item_id, data):
    out = ctypes.create_string_buffer(_TEXT_SIZE)
    _lib.pfh_item_text(item_id, len(data), data, out)
    return out.value.decode("latin-1")


def _le(data):
    return int.from_bytes(data, "little")


# ---------------------------------------------------------------------------
# Headers.

class Header:
    """One PFH header.

    offset  where it begins, counted from the first byte read
    length  its length in bytes, the terminator item included
    raw     its bytes
    items   its items in header order as (id, name or None, data bytes),
            without the terminator item

    The attributes of the common items are None when the item is missing or
    its data length is not the one its kind has: file_number, name and
    extension (blank padding removed), size, create_time and upload_time
    (timezone-aware UTC datetimes; a time of 0 is None), source, destination,
    title and keywords. Where an id occurs twice, the first item counts.
    """

    __slots__ = ("offset", "length", "raw", "items")

    def __init__(self, offset, raw):
        self.offset = offset
        self.length = len(raw)
        self.raw = raw
        self.items = []
        p = 2
        while True:
            item_id, n = _le(raw[p:p + 2]), raw[p + 2]
            if item_id == 0 and n == 0:
                break
            self.items.append((item_id, _item_name(item_id), raw[p + 3:p + 3 + n]))
            p += 3 + n

    def data(self, item_id):
        """The data bytes of the first item with this id, or None."""
        for i, _, data in self.items:
            if i == item_id:
                return data
        return None

    def text(self, item_id):
        """The text form of the first item with this id (as pfhdump shows it:
        numbers, times in UTC, text, or a hexadecimal dump of an unknown
        item), or None when the header has no such item."""
        data = self.data(item_id)
        return None if data is None else _item_text(item_id, data)

    def _number(self, item_id, width, signed=False):
        data = self.data(item_id)
        if data is None or len(data) != width:
            return None
        return int.from_bytes(data, "little", signed=signed)

    def _time(self, item_id):
        seconds = self._number(item_id, 4)
        if not seconds:
            return None
        return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)

    def _string(self, item_id):
        data = self.data(item_id)
        return None if data is None else _item_text(item_id, data)

    file_number = property(lambda self: self._number(1, 4), doc="item 1, or None")
    name = property(lambda self: _unpad(self._string(2)), doc="item 2 without its blank padding, or None")
    extension = property(lambda self: _unpad(self._string(3)), doc="item 3 without its blank padding, or None")
    size = property(lambda self: self._number(4, 4, signed=True), doc="item 4, or None")
    create_time = property(lambda self: self._time(5), doc="item 5 as a UTC datetime, or None")
    upload_time = property(lambda self: self._time(18), doc="item 18 as a UTC datetime, or None")
    source = property(lambda self: self._string(16), doc="item 16, or None")
    destination = property(lambda self: self._string(20), doc="item 20, or None")
    title = property(lambda self: self._string(34), doc="item 34, or None")
    keywords = property(lambda self: self._string(35), doc="item 35, or None")

    def __repr__(self):
        return "<pfh.Header at offset %d, %d bytes, %d items>" % (self.offset, self.length, len(self.items))


def _unpad(text):
    return None if text is None else text.rstrip(" ")


Skipped = collections.namedtuple("Skipped", "offset length")
Skipped.__doc__ = "A stretch of bytes that is not a header: where it begins and how long it is."


class Headers:
    """The headers that read_headers found, in file order: iterate over it,
    index it or take its len().

    kind     "single" (one header, then the file's body) or "directory"
             (headers back to back)
    skipped  the stretches of a directory that are not headers, as
             (offset, length) pairs in file order: bytes between headers,
             a header cut off by the end of the file. Empty for a single file.
    """

    def __init__(self, kind, headers, skipped):
        self.kind = kind
        self.skipped = skipped
        self._headers = headers

    def __iter__(self):
        return iter(self._headers)

    def __len__(self):
        return len(self._headers)

    def __getitem__(self, index):
        return self._headers[index]

    def __repr__(self):
        return "<pfh.Headers: %s, %d headers, %d stretches skipped>" % (
            self.kind, len(self._headers), len(self.skipped))


def _header_length(buffer, offset, size):
    """The length of the header at `offset` of the ctypes buffer, or -1."""
    return _lib.pfh_header_length(ctypes.addressof(buffer) + offset, min(size - offset, MAX_HEADER))


def _read_all(source, what):
    """The bytes of a path or a binary file object, and the name to report."""
    if isinstance(source, (str, bytes, os.PathLike)):
        name = os.fsdecode(source)
        try:
            # Opened without waiting (a FIFO without a writer would keep
            # open() waiting for ever) and read only when it is a regular
            # file: a device such as /dev/zero never ends.
            descriptor = os.open(source, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
        except OSError as e:
            raise Error("%s: %s" % (name, e.strerror or e)) from e
        try:
            mode = os.fstat(descriptor).st_mode
            if stat.S_ISDIR(mode):
                raise Error("%s: %s" % (name, os.strerror(errno.EISDIR)))
            if not stat.S_ISREG(mode):
                raise Error("%s: not a regular file" % name)
            os.set_blocking(descriptor, True)
            with open(descriptor, "rb", closefd=False) as f:
                return f.read(), name
        except OSError as e:
            raise Error("%s: %s" % (name, e.strerror or e)) from e
        finally:
            os.close(descriptor)
    if isinstance(source, io.TextIOBase):
        raise TypeError("%s needs a file opened in binary mode" % what)
    if not callable(getattr(source, "read", None)):
        raise TypeError("%s needs a path or a binary file, not %s" % (what, type(source).__name__))
    name = getattr(source, "name", None)
    name = os.fsdecode(name) if isinstance(name, (str, bytes)) else "<file>"
    try:
        data = source.read()
    except OSError as e:
        raise Error("%s: %s" % (name, e.strerror or e)) from e
    if not isinstance(data, (bytes, bytearray)):
        raise TypeError("%s needs a file opened in binary mode" % what)
    return bytes(data), name


def read_headers(path_or_binary_file, *, kind=None):
    """The PFH headers of a directory file (headers back to back) or of a
    single PFH file (one header, then the file's body), as a Headers object.

    The argument is the path of a regular file, or a file object opened for
    reading in binary mode (a pipe as well, read to its end); offsets count
    from the first byte read. A path that names anything else (a FIFO, a
    device) is refused with Error at once, never waited on. kind is
    "single", "directory", or None to tell them apart as pfhdump does: a
    directory when another header follows right behind the first one and the
    first header's file size is not the length of the whole.

    Raises Error when the file cannot be read, or holds bytes but no header
    (the reason: no header, or a header cut off).
    """
    if kind not in (None, "single", "directory"):
        raise ValueError("kind must be 'single', 'directory' or None")
    data, name = _read_all(path_or_binary_file, "read_headers")
    size = len(data)
    if size == 0:
        return Headers(kind or "directory", [], [])
    buffer = (ctypes.c_ubyte * size).from_buffer_copy(data)

    first = _header_length(buffer, 0, size) if data.startswith(MAGIC) else -1
    if kind is None:
        kind = "directory"
        if first > 0:
            follows = data[first:first + 2] == MAGIC
            if not follows or Header(0, data[:first]).size == size:
                kind = "single"
    if kind == "single":
        if first < 0:
            raise Error("%s: %s" % (name, _no_header_reason(data)))
        return Headers("single", [Header(0, data[:first])], [])

    headers, skipped = [], []
    at = 0
    stretch = None
    while at < size:
        length = _header_length(buffer, at, size) if data.startswith(MAGIC, at) else -1
        if length > 0:
            if stretch is not None:
                skipped.append(Skipped(stretch, at - stretch))
                stretch = None
            headers.append(Header(at, data[at:at + length]))
            at += length
            continue
        if stretch is None:
            stretch = at
        following = data.find(MAGIC, at + 1)
        at = size if following < 0 else following
    if stretch is not None:
        skipped.append(Skipped(stretch, size - stretch))
    if not headers:
        raise Error("%s: %s" % (name, _no_header_reason(data)))
    return Headers("directory", headers, skipped)


def _no_header_reason(data):
    if not (data.startswith(MAGIC) or data == MAGIC[:1]):
        return "no PFH header"
    if len(data) < MAX_HEADER:
        return "header cut off (the file ends before its terminator item)"
    return "no terminator item within %d bytes of the header's start" % MAX_HEADER


# ---------------------------------------------------------------------------
# The checks of a single file.

Check = collections.namedtuple("Check", "name stored computed ok")
Check.__doc__ = """One check of a single PFH file: the stored value (None when the
item is missing or too short) and the value computed from the file; ok when
they agree."""


class Checks:
    """The four checks of a single PFH file, as pfhdump makes them; iterate
    over it for all four in this order.

    file_size        item 4 against the file's length
    body_offset      item 11 against the header's length
    body_checksum    item 9 against the 16-bit sum of the body's bytes
    header_checksum  item 10 against the 16-bit sum of the header's bytes,
                     taken with item 10's data as 0
    intact           True when all four hold
    header           the file's Header
    """

    __slots__ = ("file_size", "body_offset", "body_checksum", "header_checksum", "header")

    def __init__(self, header, *checks):
        self.header = header
        self.file_size, self.body_offset, self.body_checksum, self.header_checksum = checks

    def __iter__(self):
        return iter((self.file_size, self.body_offset, self.body_checksum, self.header_checksum))

    @property
    def intact(self):
        return all(c.ok for c in self)

    def __repr__(self):
        return "<pfh.Checks: %s>" % ", ".join("%s %s" % (c.name, "ok" if c.ok else "BAD") for c in self)


def _stored(buffer, item_id, width):
    value = (ctypes.c_ubyte * width)()
    if _lib.pfh_get_item(item_id, buffer, width, value) != 0:
        return None
    return _le(bytes(value))


def check(path):
    """The four checks of the single PFH file at `path` (a Checks object).

    Raises Error when the file cannot be read, is not a regular file, or
    does not begin with a whole header."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError("check needs a path, not %s" % type(path).__name__)
    data, name = _read_all(path, "check")
    length = -1
    if data.startswith(MAGIC):
        buffer = (ctypes.c_ubyte * len(data)).from_buffer_copy(data)
        length = _header_length(buffer, 0, len(data))
    if length < 0:
        raise Error("%s: %s" % (name, _no_header_reason(data)))
    header = (ctypes.c_ubyte * length).from_buffer_copy(data[:length])
    _lib.pfh_put_item(10, header, 2, (ctypes.c_ubyte * 2)())
    checks = (
        ("file size", _stored(buffer, 4, 4), len(data)),
        ("body offset", _stored(buffer, 11, 2), length),
        ("body checksum", _stored(buffer, 9, 2), sum(data[length:]) & 0xFFFF),
        ("header checksum", _stored(buffer, 10, 2), sum(bytes(header)) & 0xFFFF),
    )
    return Checks(Header(0, data[:length]), *(Check(n, s, c, s == c) for n, s, c in checks))


# ---------------------------------------------------------------------------
# Making a PFH file.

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


def _number(key, value, low, high):
    if isinstance(value, datetime.datetime) and key in _TIMES + ("expiry_time",):
        if value.tzinfo is None:
            raise ValueError("%s: a datetime needs its time zone" % key)
        value = int(value.timestamp())
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an integer, not %s" % (key, type(value).__name__))
    if not low <= value <= high:
        raise ValueError("%s: %d is out of range %d to %d" % (key, value, low, high))
    return value


def _string(key, value, width):
    if isinstance(value, str):
        try:
            value = value.encode("latin-1")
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


def make(body, **fields):
    """A complete PFH file as bytes: a header written from `fields`, then
    `body`, completed as pfh_finish_header completes it (file size, last
    modified time, body offset and both checksums).

    The keywords are the members of pfh_fields: file_number, file_size,
    file_type, body_checksum, header_checksum, body_offset (integers);
    create_date, last_modified, upload_time, expiry_time (seconds since 1970
    UTC, or timezone-aware datetimes); priority, compression_type (integers
    0 to 255); file_name (at most 8 characters, blank-padded), file_extension
    (at most 3), mbl_message_type (one character), source, destination, bid,
    title, keywords, body_description, compression_info, user_filename (at
    most 255 bytes each), as str (Latin-1) or bytes. Items that completion
    sets need no value. expiry_time, priority, source, destination and the
    text items are written only when given (or when another of them is)."""
    if not isinstance(body, (bytes, bytearray, memoryview)):
        raise TypeError("body must be bytes, not %s" % type(body).__name__)
    body = bytes(body)
    record = _Fields()
    _lib.pfh_clear_fields(ctypes.byref(record))
    keep = []  # what the record points at, alive until the header is written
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
        stream = _libc.fdopen(descriptor, b"w+b")
        if not stream:
            os.close(descriptor)
            raise OSError(ctypes.get_errno(), "make: " + os.strerror(ctypes.get_errno()))
        try:
            if _lib.pfh_write_header(ctypes.byref(record), stream) != 0 or \
                    (body and _libc.fwrite(body, 1, len(body), stream) != len(body)) or \
                    _libc.fflush(stream) != 0 or _libc.ferror(stream) != 0:
                raise OSError(ctypes.get_errno(), "make: cannot write the temporary file: " +
                              os.strerror(ctypes.get_errno()))
            status = _lib.pfh_finish_header(stream)
            if status != 0:
                raise Error("make: the header could not be completed (status %d)" % status)
        finally:
            closed = _libc.fclose(stream)
        if closed != 0:
            raise OSError(ctypes.get_errno(), "make: cannot write the temporary file: " +
                          os.strerror(ctypes.get_errno()))
        scratch.seek(0)
        return scratch.read()
