"""Headers and the walk over a file: read_headers and what it gives.

Text rule: every text attribute (title, source, name, ... and text(id)) is a
str decoded from the item's bytes as UTF-8 with errors="surrogateescape", so
every byte survives: h.title.encode("utf-8", "surrogateescape") gives the
stored bytes back. data(id), raw and the item data stay bytes.
"""

import datetime
import io
import os
import stat
import tempfile
from typing import IO, Any, BinaryIO, Dict, Iterator, List, NamedTuple, Optional, Tuple, Union

from . import reading
from ._library import Error, item_text, lib

PathOrFile = Union[str, bytes, "os.PathLike[Any]", BinaryIO]


def decode(data: bytes) -> str:
    """The module's text rule: UTF-8, every other byte kept as a surrogate."""
    return data.decode("utf-8", "surrogateescape")


_names: Dict[int, Optional[str]] = {}


def item_name(item_id: int) -> Optional[str]:
    """The library's name of an item id ("title"), or None for an unknown id."""
    try:
        return _names[item_id]
    except KeyError:
        name = lib.pfh_item_name(item_id)
        _names[item_id] = None if name is None else name.decode("ascii")
        return _names[item_id]


class Header:
    """One PFH header, its items decoded only when first asked for.

    offset  where it begins, counted from the first byte read
    length  its length in bytes, the terminator item included
    raw     its bytes
    items   its items in header order as (id, name or None, data bytes),
            without the terminator item

    The attributes of the common items are None when the item is missing or
    its data length is not the one its kind has: file_number, name and
    extension (blank padding removed), size (signed), create_time and
    upload_time (timezone-aware UTC datetimes; a time of 0 is None), source,
    destination, title and keywords (str, by the text rule). Where an id
    occurs twice, the first item counts.
    """

    __slots__ = ("offset", "raw", "_first", "_items", "_looked")

    def __init__(self, offset: int, raw: bytes) -> None:
        self.offset = offset
        self.raw = raw
        self._first: Optional[Dict[int, bytes]] = None
        self._items: Optional[List[Tuple[int, Optional[str], bytes]]] = None
        self._looked = False

    @property
    def length(self) -> int:
        """Its length in bytes, the terminator item included."""
        return len(self.raw)

    def _walk(self) -> Iterator[Tuple[int, bytes]]:
        raw = self.raw
        p = 2
        while True:
            item_id, n = raw[p] | raw[p + 1] << 8, raw[p + 2]
            if item_id == 0 and n == 0:
                return
            yield item_id, raw[p + 3:p + 3 + n]
            p += 3 + n

    @property
    def items(self) -> List[Tuple[int, Optional[str], bytes]]:
        """(id, name or None, data) of every item but the terminator, in order."""
        if self._items is None:
            self._items = [(i, item_name(i), d) for i, d in self._walk()]
        return self._items

    def data(self, item_id: int) -> Optional[bytes]:
        """The data bytes of the first item with this id, or None. The first
        lookup walks the items to that one; from the second on, every item is
        looked up in a table made once."""
        first = self._first
        if first is not None:
            return first.get(item_id)
        if self._items is not None or self._looked:
            first = self._first = {}
            for i, d in self._walk():
                first.setdefault(i, d)
            return first.get(item_id)
        self._looked = True
        raw = self.raw
        p = 2
        while True:
            i, n = raw[p] | raw[p + 1] << 8, raw[p + 2]
            if i == 0 and n == 0:
                return None
            if i == item_id:
                return raw[p + 3:p + 3 + n]
            p += 3 + n

    def text(self, item_id: int) -> Optional[str]:
        """The text form of the first item with this id, as pfhdump shows it
        (numbers, times in UTC, text, or a hexadecimal dump of an unknown
        item), by the text rule; None when the header has no such item."""
        data = self.data(item_id)
        return None if data is None else decode(item_text(item_id, data))

    def _number(self, item_id: int, width: int, signed: bool = False) -> Optional[int]:
        data = self.data(item_id)
        if data is None or len(data) != width:
            return None
        return int.from_bytes(data, "little", signed=signed)

    def _time(self, item_id: int) -> Optional[datetime.datetime]:
        seconds = self._number(item_id, 4)
        if not seconds:
            return None
        return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)

    def _string(self, item_id: int) -> Optional[str]:
        data = self.data(item_id)
        return None if data is None else decode(data)

    def _unpadded(self, item_id: int) -> Optional[str]:
        data = self.data(item_id)
        return None if data is None else decode(data.rstrip(b" "))

    file_number = property(lambda self: self._number(1, 4), doc="item 1, or None")
    name = property(lambda self: self._unpadded(2), doc="item 2 without its blank padding, or None")
    extension = property(lambda self: self._unpadded(3), doc="item 3 without its blank padding, or None")
    size = property(lambda self: self._number(4, 4, signed=True), doc="item 4 (signed), or None")
    create_time = property(lambda self: self._time(5), doc="item 5 as a UTC datetime, or None")
    upload_time = property(lambda self: self._time(18), doc="item 18 as a UTC datetime, or None")
    source = property(lambda self: self._string(16), doc="item 16, or None")
    destination = property(lambda self: self._string(20), doc="item 20, or None")
    title = property(lambda self: self._string(34), doc="item 34, or None")
    keywords = property(lambda self: self._string(35), doc="item 35, or None")

    def __repr__(self) -> str:
        return "<pfh.Header at offset %d, %d bytes, %d items>" % (self.offset, self.length, len(self.items))


class Skipped(NamedTuple):
    """A stretch of bytes that holds no header: where it begins, how long."""
    offset: int
    length: int


class RunsOver(NamedTuple):
    """A damaged header (offset, length as read): its items ran over the
    headers at the offsets `over` (maybe none), or it holds an item with id
    0 and data before its terminator (`stray`, that item's offset, else
    None), or both. It is listed as read; the headers it ran over are listed
    after it as headers of their own."""
    offset: int
    length: int
    over: Tuple[int, ...]
    stray: Optional[int] = None


class _Damage:
    def __init__(self) -> None:
        self.skipped: List[Skipped] = []
        self.cut_off: Optional[int] = None
        self.runs_over: List[RunsOver] = []
        self.size_differs = False
        self.count = 0


class Headers:
    """The headers of a file, read as they are iterated (see read_headers).

    Iterating walks the file once, in constant memory: each Header is made
    as its bytes are read, and its items are decoded only when asked for.
    Each new iteration walks the file again from its start.

    kind       "single" (one header, then the file's body) or "directory"
               (headers back to back); known when the object is made.
    skipped    the stretches that hold no header, as Skipped(offset,
               length), in file order. Empty for a single file.
    cut_off    the offset of a header that the end of the file cuts off, or
               None.
    runs_over  the headers that ran over further ones, as RunsOver(offset,
               length, over).
    damaged    True when skipped, cut_off or runs_over say so, or when a
               file read as a single one by the rule has a file size that
               is not its length (check() tells the rest).

    Cost: skipped, cut_off, runs_over, damaged and len() need the whole
    walk; it is made once (without keeping the headers) when one of them is
    first asked for, unless an iteration to the end has made it already.
    headers[i] walks to the i-th header (a negative index needs len()
    first), a slice walks the whole file and keeps the headers; list(headers) keeps them all, in memory proportional to the
    file. The object holds the file open until close() or the end of a with
    block.
    """

    def __init__(self, stream: BinaryIO, start: int, size: int, kind: Optional[str], name: str,
                 owned: bool) -> None:
        self._stream = stream
        self._start = start
        self._size = size
        self._owned = owned
        self._name = name
        self._asked = kind
        self._damage: Optional[_Damage] = None
        events = self._events()
        self.kind: str = next(events)[1]
        self._first = events

    def _events(self) -> Iterator[reading.Event]:
        try:
            yield from reading.read(self._stream, self._start, self._size, self._asked)
        except Error as e:
            raise Error("%s: %s" % (self._name, e)) from None
        except OSError as e:
            raise Error("%s: %s" % (self._name, e.strerror or e)) from e

    def _headers(self) -> Iterator[Header]:
        events = self._first
        if events is None:
            events = self._events()
            next(events)
        self._first = None
        damage = _Damage()
        for event in events:
            what = event[0]
            if what == "header":
                damage.count += 1
                yield Header(event[1], event[2])
            elif what == "skipped":
                damage.skipped.append(Skipped(event[1], event[2]))
            elif what == "cut_off":
                damage.cut_off = event[1]
            elif what == "size_differs":
                damage.size_differs = True
            else:
                damage.runs_over.append(RunsOver(event[1], event[2], event[3], event[4]))
        self._damage = damage

    def __iter__(self) -> Iterator[Header]:
        return self._headers()

    def _walked(self) -> _Damage:
        if self._damage is None:
            for _ in self._headers():
                pass
        assert self._damage is not None
        return self._damage

    @property
    def skipped(self) -> List[Skipped]:
        """The stretches that hold no header (the whole walk, once)."""
        return self._walked().skipped

    @property
    def cut_off(self) -> Optional[int]:
        """The offset of a header the end cuts off, or None (the whole walk, once)."""
        return self._walked().cut_off

    @property
    def runs_over(self) -> List[RunsOver]:
        """The headers that ran over further ones (the whole walk, once)."""
        return self._walked().runs_over

    @property
    def damaged(self) -> bool:
        """Whether any damage was found (the whole walk, once)."""
        d = self._walked()
        return bool(d.skipped or d.runs_over or d.cut_off is not None or d.size_differs)

    def __len__(self) -> int:
        """The number of headers (the whole walk, once)."""
        return self._walked().count

    def __getitem__(self, index: Union[int, slice]) -> Any:
        if isinstance(index, slice):
            return list(self)[index]
        if not isinstance(index, int):
            raise TypeError("Headers indices must be integers or slices")
        if index < 0:
            index += len(self)
        if index >= 0:
            for i, h in enumerate(self):
                if i == index:
                    return h
        raise IndexError("Headers index out of range")

    def close(self) -> None:
        """Closes the file the object holds open (when it opened it)."""
        if self._owned:
            self._stream.close()

    def __enter__(self) -> "Headers":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        return "<pfh.Headers: %s of %s>" % (self.kind, self._name)


def open_input(source: PathOrFile, what: str) -> Tuple[BinaryIO, int, int, str, bool]:
    """(stream, start, size, name, owned) for a path or a binary file object.
    A path must name a regular file; a file object that cannot seek (a pipe)
    is copied into an unnamed temporary file first, in pieces."""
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
            info = os.fstat(descriptor)
            if stat.S_ISDIR(info.st_mode):
                raise Error("%s: %s" % (name, os.strerror(21)))
            if not stat.S_ISREG(info.st_mode):
                raise Error("%s: not a regular file" % name)
            os.set_blocking(descriptor, True)
        except BaseException:
            os.close(descriptor)
            raise
        return open(descriptor, "rb"), 0, info.st_size, name, True
    if isinstance(source, io.TextIOBase):
        raise TypeError("%s needs a file opened in binary mode" % what)
    if not callable(getattr(source, "read", None)):
        raise TypeError("%s needs a path or a binary file, not %s" % (what, type(source).__name__))
    name_of = getattr(source, "name", None)
    name = os.fsdecode(name_of) if isinstance(name_of, (str, bytes)) else "<file>"
    try:
        if _seekable(source):
            start = source.tell()
            size = source.seek(0, os.SEEK_END) - start
            source.seek(start)
            probe = source.read(0)
            if not isinstance(probe, (bytes, bytearray)):
                raise TypeError("%s needs a file opened in binary mode" % what)
            return source, start, size, name, False
        scratch: IO[bytes] = tempfile.TemporaryFile()
        size = 0
        while True:
            piece = source.read(reading.CHUNK)
            if not isinstance(piece, (bytes, bytearray)):
                scratch.close()
                raise TypeError("%s needs a file opened in binary mode" % what)
            if not piece:
                break
            scratch.write(piece)
            size += len(piece)
        return scratch, 0, size, name, True  # type: ignore[return-value]
    except OSError as e:
        raise Error("%s: %s" % (name, e.strerror or e)) from e


def _seekable(source: Any) -> bool:
    try:
        return bool(source.seekable())
    except (AttributeError, OSError, ValueError):
        return False


def read_headers(path_or_binary_file: PathOrFile, *, kind: Optional[str] = None) -> Headers:
    """The PFH headers of a directory file (headers back to back) or of a
    single PFH file (one header, then the file's body), as a Headers object
    that reads them as it is iterated, in constant memory.

    The argument is the path of a regular file, or a file object opened for
    reading in binary mode; offsets count from the position it stands at.
    One that cannot seek (a pipe) is first copied, read to its end, into an
    unnamed temporary file. A path that names anything else (a FIFO, a
    device) is refused with Error at once, never waited on.

    kind is "single", "directory", or None for the tools' rule (pfhls,
    pfhdump): a single file when the first header's file size (item 4) is
    the file's length; else a directory when another header is found after
    the first one, or when it holds that header and nothing else; else a
    single file, damaged. Damage is read as the tools
    read it: where bytes are not a header, the next header is looked for at
    every following byte, in time linear in the input on any bytes; a header
    that ran over further whole headers is listed, reported in runs_over,
    and the headers it ran over are listed after it. See pfh.reading.

    Making the object reads up to the second header (a damaged single file:
    to its end). Raises Error when the file cannot be read, or when it holds
    bytes but no whole header anywhere, the reason that of its first bytes:
    "no PFH header", "header cut off (the file ends before its terminator
    item)" or "no terminator item within 32512 bytes of the header's start".
    Here it differs from the tools: pfhls reports such bytes as skipped,
    lists no header and ends with status 1. An empty file is a directory of
    no headers.
    """
    if kind not in (None, "single", "directory"):
        raise ValueError("kind must be 'single', 'directory' or None")
    stream, start, size, name, owned = open_input(path_or_binary_file, "read_headers")
    if size == 0:
        kind = "directory"
    try:
        return Headers(stream, start, size, kind, name, owned)
    except BaseException:
        if owned:
            stream.close()
        raise
