"""Headers and the walk over a file: read_headers and what it gives, from
the walker of libpfhreading.so.1, which reads as the tools read.

Text rule: every text attribute (title, source, name, ... and text(id)) is a
str decoded from the item's bytes as UTF-8 with errors="surrogateescape", so
every byte survives: h.title.encode("utf-8", "surrogateescape") gives the
stored bytes back. data(id), raw and the item data stay bytes.
"""

import ctypes
import dataclasses
import datetime
import io
import os
import stat
import tempfile
from typing import Any, BinaryIO, Dict, Iterator, List, Optional, Tuple, Union

from . import _library as c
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
        low, high = item_id & 0xFF, item_id >> 8
        p = 2
        while True:
            n = raw[p + 2]
            if raw[p] == low and raw[p + 1] == high:
                return raw[p + 3:p + 3 + n] if item_id or n else None
            if not n and not raw[p] and not raw[p + 1]:
                return None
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


@dataclasses.dataclass(frozen=True)
class Skipped:
    """A stretch of bytes that holds no header: where it begins, how long."""
    offset: int
    length: int
    text: str  # the tools' report: "skipped 5 bytes at offset 40"


@dataclasses.dataclass(frozen=True)
class CutOff:
    """A header at `offset` that the end of the file cuts off, `length`
    bytes to the end."""
    offset: int
    length: int
    text: str


@dataclasses.dataclass(frozen=True)
class TooLong:
    """Stepping only: a magic at `offset` whose header does not end within
    MAX_HEADER bytes; the walk ends there."""
    offset: int
    text: str


@dataclasses.dataclass(frozen=True)
class RunsOver:
    """A damaged header (offset, length as read): its items ran over the
    headers at the offsets `over` (maybe none), or it holds an item with id
    0 and data before its terminator (`stray`, that item's offset, else
    None), or both. It is listed as read; the headers it ran over are listed
    after it as headers of their own."""
    offset: int
    length: int
    over: Tuple[int, ...]
    stray: Optional[int]
    text: str


@dataclasses.dataclass(frozen=True)
class SizeDiffers:
    """A single PFH file whose file size item is not its length."""
    text: str


@dataclasses.dataclass(frozen=True)
class BadItem:
    """The header at `offset` (listed before) holds an item of a length its
    kind does not accept, or a second item of an id a header holds once."""
    offset: int
    text: str


@dataclasses.dataclass(frozen=True)
class Other:
    """A report of a kind this module does not name (a newer library's)."""
    kind: int
    offset: int
    length: int
    text: str


Report = Union[Skipped, CutOff, TooLong, RunsOver, SizeDiffers, BadItem, Other]


def _text(raw: Optional[bytes]) -> str:
    return decode(raw or b"")


class _Damage:
    def __init__(self) -> None:
        self.reports: List[Report] = []
        self.status = 0
        self.count = 0


class Headers:
    """The headers of a file, read as they are iterated (see read_headers).

    Iterating walks the file once, in constant memory: each Header is made
    as its bytes are read, and its items are decoded only when asked for.
    Each new iteration walks the file again from its start.

    kind       "single" (one header, then the file's body) or "directory"
               (headers back to back, maybe behind damaged bytes); known
               when the object is made.
    reports    what the tools report of the file after "PROG: FILE: ", in
               file order: Skipped, CutOff, TooLong, RunsOver, SizeDiffers,
               BadItem (each with its `text`).
    skipped    the Skipped reports; cut_off, the offset of a header that the
               end of the file cuts off, or None; runs_over, the RunsOver
               reports.
    status     the tools' exit status for the file: 0 read whole, 1 damage
               found.
    damaged    status != 0.

    Cost: reports, skipped, cut_off, runs_over, status, damaged and len()
    need the whole walk; it is made once (without keeping the headers) when
    one of them is first asked for, unless an iteration to the end has made
    it already. headers[i] walks to the i-th header (a negative index needs
    len() first), a slice walks the whole file and keeps the headers;
    list(headers) keeps them all, in memory proportional to the file. The
    object holds the file open until close() or the end of a with block.
    """

    def __init__(self, stream: BinaryIO, kind: Optional[str], name: str) -> None:
        self._stream = stream
        self._name = name
        self._options = c.WalkOptions(c.AS_SINGLE if kind == "single" else
                                      c.AS_DIRECTORY if kind == "directory" else c.AS_FOUND, c.READ_SALVAGE)
        self._damage: Optional[_Damage] = None
        self._first: Optional[int] = self._walker()
        self.kind: str = c.INPUT_KINDS[c.reading_lib.pfh_walker_kind(self._first)]
        if self.kind in ("empty", "not_pfh"):
            # No header at all: the tools say "not a PFH file", and so does Error.
            for _ in self._headers():
                pass

    def _walker(self) -> int:
        walker = c.reading_lib.pfh_walker_new(self._stream.fileno(), ctypes.byref(self._options))
        if not walker:
            error = ctypes.get_errno() or 12
            raise Error("%s: %s" % (self._name, os.strerror(error)))
        return int(walker)

    def _headers(self) -> Iterator[Header]:
        walker = self._first if self._first is not None else self._walker()
        self._first = None
        damage = _Damage()
        event = c.Event()
        ref = ctypes.byref(event)
        next_event = c.reading_lib.pfh_walker_next
        string_at = ctypes.string_at
        reports = damage.reports
        header_length = 0
        try:
            while True:
                kind = next_event(walker, ref)
                if kind == c.EVENT_HEADER:
                    header_length = event.length
                    damage.count += 1
                    yield Header(event.offset, string_at(event.data, header_length))
                    continue
                if kind == c.EVENT_END:
                    break
                text = _text(event.text)
                if kind in (c.EVENT_READ_ERROR, c.EVENT_NOT_PFH, c.EVENT_EMPTY, c.EVENT_STOPPED):
                    raise Error("%s: %s" % (self._name, text))
                if kind == c.EVENT_SKIPPED:
                    reports.append(Skipped(event.offset, event.length, text))
                elif kind == c.EVENT_CUT_OFF:
                    reports.append(CutOff(event.offset, event.length, text))
                elif kind == c.EVENT_TOO_LONG:
                    reports.append(TooLong(event.offset, text))
                elif kind == c.EVENT_RUNS_OVER:
                    over = tuple(event.over[i] for i in range(event.over_count))
                    reports.append(RunsOver(event.offset, header_length, over,
                                            event.stray_at if event.stray else None, text))
                elif kind == c.EVENT_SIZE_DIFFERS:
                    reports.append(SizeDiffers(text))
                elif kind == c.EVENT_BAD_ITEM:
                    reports.append(BadItem(event.offset, text))
                else:
                    reports.append(Other(kind, event.offset, event.length, text))
            damage.status = c.reading_lib.pfh_walker_status(walker)
        finally:
            c.reading_lib.pfh_walker_free(walker)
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
    def reports(self) -> List[Report]:
        """What the tools report of the file (the whole walk, once)."""
        return self._walked().reports

    @property
    def skipped(self) -> List[Skipped]:
        """The stretches that hold no header (the whole walk, once)."""
        return [r for r in self.reports if isinstance(r, Skipped)]

    @property
    def cut_off(self) -> Optional[int]:
        """The offset of a header the end cuts off, or None (the whole walk, once)."""
        return next((r.offset for r in self.reports if isinstance(r, CutOff)), None)

    @property
    def runs_over(self) -> List[RunsOver]:
        """The headers that ran over further ones (the whole walk, once)."""
        return [r for r in self.reports if isinstance(r, RunsOver)]

    @property
    def status(self) -> int:
        """The tools' exit status for the file (the whole walk, once)."""
        return self._walked().status

    @property
    def damaged(self) -> bool:
        """Whether any damage was found (the whole walk, once)."""
        return self.status != 0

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
        """Closes the file the object holds open."""
        if self._first is not None:
            c.reading_lib.pfh_walker_free(self._first)
            self._first = None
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


# Pieces in which a file object is copied.
CHUNK = 1 << 20


def open_input(source: PathOrFile, what: str) -> Tuple[BinaryIO, str]:
    """(stream, name) for a path or a binary file object: the stream has a
    descriptor and stands at the first byte to read. A path must name a
    regular file; a file object is copied, from where it stands, into an
    unnamed temporary file first, in pieces."""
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
        return open(descriptor, "rb"), name
    if isinstance(source, io.TextIOBase):
        raise TypeError("%s needs a file opened in binary mode" % what)
    if not callable(getattr(source, "read", None)):
        raise TypeError("%s needs a path or a binary file, not %s" % (what, type(source).__name__))
    name_of = getattr(source, "name", None)
    name = os.fsdecode(name_of) if isinstance(name_of, (str, bytes)) else "<file>"
    scratch = tempfile.TemporaryFile()
    try:
        while True:
            piece = source.read(CHUNK)
            if not isinstance(piece, (bytes, bytearray)):
                raise TypeError("%s needs a file opened in binary mode" % what)
            if not piece:
                break
            scratch.write(piece)
        scratch.flush()
        scratch.seek(0)
    except OSError as e:
        scratch.close()
        raise Error("%s: %s" % (name, e.strerror or e)) from e
    except BaseException:
        scratch.close()
        raise
    return scratch, name  # type: ignore[return-value]


def read_headers(path_or_binary_file: PathOrFile, *, kind: Optional[str] = None) -> Headers:
    """The PFH headers of a directory file (headers back to back) or of a
    single PFH file (one header, then the file's body), as a Headers object
    that reads them as it is iterated, in constant memory, with the reports
    the tools make of the file.

    The argument is the path of a regular file, or a file object opened for
    reading in binary mode; offsets count from the position it stands at.
    A file object is first copied, from there to its end, into an unnamed
    temporary file. A path that names anything else (a FIFO, a device) is
    refused with Error at once, never waited on.

    kind is "single", "directory", or None for the tools' rule. The file is
    read as pfhls reads it, by the walker of libpfhreading.so.1: the same
    headers, the same reports and the same status (the rule, with salvage
    after damage and headers that ran over others, is stated in
    docs/pfh-format.md).

    Making the object tells the kind. Raises Error when the file cannot be
    read, or holds no header at all, with the tools' words ("not a PFH file
    (empty)", "not a PFH file (no header at its start)").
    """
    if kind not in (None, "single", "directory"):
        raise ValueError("kind must be 'single', 'directory' or None")
    stream, name = open_input(path_or_binary_file, "read_headers")
    try:
        return Headers(stream, kind, name)
    except BaseException:
        stream.close()
        raise
