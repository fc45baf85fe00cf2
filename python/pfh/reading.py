"""The reading of a file: its kind, its headers and the damage between them.

This is the one rule the module reads by, the modern tools' own (pfhls,
pfhdump, pfhextract):

Kind.  Given as "single" or "directory", it holds. Else a file whose header
at offset 0 reads whole and whose stored file size (item 4, signed) is the
file's length is a single file; else a file that holds that header and
nothing else, or in which another header is found behind the first one
(right behind it, or later, looking at every byte), is a directory; else a
single file, damaged (its size differs; its body is not read as headers). A
file that does not begin with a header is a directory when a header is
found in it at all.

Salvage.  Where the bytes at an offset do not begin a whole header, the next
header is looked for at every following byte: the next magic (AA 55) from
which the items reach a terminator item within MAX_HEADER bytes and before
the end of the input, and inside which no whole header begins. A header
found so that holds the start of another whole header is junk read up to
the terminator of a header behind it (junk made of magics reads so at every
magic): it is not taken, and the search goes on at the header inside it.
Only a header found behind skipped bytes is judged so; one read back to
back behind a header read whole (every header of an intact directory) is
taken as it reads. The bytes passed over are one stretch, reported with
its offset and length; a magic near the end whose header the end cuts off
is reported as a cut-off header, and the stretch ends before it.

Linear time.  Item walks from different magics that meet at one item go on
as one walk from there (a chain of items is a function of its start), so
every byte of a damaged stretch is walked once, whatever the bytes are. The
constant is Python's: 10 MB of AA 55 00 repeated, where every magic begins
a walk, takes about 6 s, against 0.02 s for 10 MB of random bytes (the
tools take 0.27 s and 0.01 s).

Damage and runs over.  A header read at P, of length H, is damaged from D
on: T + 3 when it holds an item with id 0 and data at T (damage of its own,
reported as a RunsOver with `stray` = T), or X, its first item whose id
bytes are the magic (a terminator whose id byte was hit, the next header's
magic read as an item), whichever comes first. It runs over the header at
Q when P + 2 <= Q < P + H, a header reads whole from Q, and either Q >= D,
or the three bytes before Q are zero (a terminator item ends there) and
that header is not made of P's own items (Q + 2 is where one of P's items
begins, and it ends where P ends, and no whole header inside P leads back to
back to Q). When there is no such Q and no header begins at P + H (before the
input's end), a whole header at Q inside P that ends behind P + H is one P
ran over. Only the first such Q counts. The
headers run over begin at M, the earliest header inside P that leads back
to back to Q (one whose terminator the damage hit), taken as the search
takes a header (while a whole header begins inside the one at M, M moves
to it), and are M and those back to back behind it while they begin
before P + H. P is listed as read and reported with them, and the walk goes
on from M, so they are listed too. An intact header is taken for damaged
only when its item data hold three zero bytes, a magic and bytes that read
as a header of their own (no text item can: text holds no NUL), or when it
holds an item 0 with data or an item of id 0x55AA; a changed byte inside a
text item that keeps the header whole is not visible at all.
"""

import ctypes
from typing import BinaryIO, Dict, Iterator, List, Optional, Tuple

from ._library import MAX_HEADER, Error, address, get_item, lib

MAGIC = b"\xaa\x55"
CHUNK = 1 << 20

# Events of a walk: ("kind", "single" | "directory") once, first; then in file
# order ("header", offset, bytes), ("skipped", offset, length),
# ("cut_off", offset, length), ("runs_over", offset, length, offsets run
# over, offset of its item 0 with data or None) for a damaged header,
# ("size_differs",) for a single file whose size does not match.
Event = Tuple


class _Chains:
    """Whether a header reads whole from each magic of one damaged stretch,
    the magics asked in increasing order, in time linear in the stretch.

    Every item position walked belongs to a chain; a walk that reaches a
    position of an earlier chain takes that chain's answer, or goes on from
    where that chain stopped. Chains that meet are joined (union-find)."""

    def __init__(self) -> None:
        self.at: Dict[int, int] = {}   # item position -> chain
        self.parent: List[int] = []
        self.frontier: List[int] = []  # next position to walk
        self.end: List[int] = []       # the terminator's position, or -1
        self.pruned = 0

    def _find(self, c: int) -> int:
        parent = self.parent
        while parent[c] != c:
            parent[c] = parent[parent[c]]
            c = parent[c]
        return c

    def _new(self, position: int) -> int:
        c = len(self.parent)
        self.parent.append(c)
        self.frontier.append(position)
        self.end.append(-1)
        return c

    def length(self, buf: bytes, base: int, magic: int, limit: int) -> int:
        """The length of the header at absolute `magic`, or -1; `limit` is
        the absolute end of the bytes it may use (at most magic +
        MAX_HEADER, at most the input's end); buf[0] is at absolute base."""
        at = self.at
        if magic - self.pruned > 4 * MAX_HEADER:  # positions behind a magic are never met again
            self.at = at = {p: c for p, c in at.items() if p >= magic}
            self.pruned = magic
        # Walk the positions no chain holds yet; then join the chain met, or
        # start one.
        p = magic + 2
        fresh = []
        c = at.get(p)
        while c is None:
            k = p - base
            if p + 3 > limit or (buf[k] == 0 and buf[k + 1] == 0 and buf[k + 2] == 0):
                c = self._new(p)
                break
            fresh.append(p)
            p += 3 + buf[k + 2]
            c = at.get(p)
        c = self._find(c)
        for q in fresh:
            at[q] = c
        while self.end[c] < 0:
            p = self.frontier[c]
            if p + 3 > limit:
                break
            other = at.get(p)
            if other is not None and self._find(other) != c:
                other = self._find(other)
                self.parent[c] = other
                c = other
                continue
            at[p] = c
            k = p - base
            if buf[k] == 0 and buf[k + 1] == 0 and buf[k + 2] == 0:
                self.end[c] = p
                break
            self.frontier[c] = p + 3 + buf[k + 2]
        end = self.end[c]
        return end + 3 - magic if end >= 0 and end + 3 <= limit else -1


def _item_starts(buf: bytes, i: int, length: int, at: int) -> bool:
    """Whether an item of the header buf[i:i+length] begins at buf[at]."""
    p = i + 2
    while p < at:
        p += 3 + buf[p + 2]
    return p == at and at < i + length


_ONE_BYTE = (ctypes.c_ubyte * 1)()


def stray_item(buf: bytes, i: int, length: int) -> int:
    """The index of the first item with id 0 and data in the whole header
    buf[i:i+length], or -1."""
    end = i + length - 3
    if buf.find(b"\0\0", i + 2, end) < 0:
        return -1
    # The library finds the first item with id 0 (the header is whole, so
    # one is there): with no data it is the terminator, as it mostly is.
    if lib.pfh_get_item(0, buf[i:i + length], 1, _ONE_BYTE) != 0:
        return -1
    p = i + 2
    while p < end:
        if buf[p] == 0 and buf[p + 1] == 0:
            return p if buf[p + 2] else -1
        p += 3 + buf[p + 2]
    return -1


def _earlier_header(buf: bytes, i: int, q: int) -> int:
    """The first magic inside the header at buf[i] (from i + 2 on) whose
    headers lead back to back to buf[q], or q: a header whose terminator the
    damage hit is still run over."""
    leads = {q}
    first = q
    m = q
    while True:
        m = buf.rfind(MAGIC, i + 2, m + 1) if m > i + 2 else -1
        if m < 0:
            return first
        length = length_at(buf, m)
        if length > 0 and m + length <= q and m + length in leads:
            leads.add(m)
            first = m
        m -= 1


def _taken(buf: bytes, chains: "_Chains", m: int, length: int, end: int) -> int:
    """The header at buf[m], `length` bytes, taken as the salvage search
    takes one: while a whole header begins inside it, the one inside it,
    the bytes up to buf[end] looked at. Returns its index."""
    while True:
        q = buf.find(MAGIC, m + 1, m + length + 1)
        while q >= 0:
            n = chains.length(buf, 0, q, min(end, q + MAX_HEADER)) if end - q >= 5 else -1
            if n > 0:
                break
            q = buf.find(MAGIC, q + 1, m + length + 1)
        if q < 0:
            return m
        m, length = q, n


def runs_over(buf: bytes, i: int, length: int, stray: int = -1) -> Tuple[int, List[int]]:
    """Whether the whole header buf[i:i+length] runs over further headers:
    (where the walk goes on, the indexes of the headers it ran over), or
    (-1, []). `stray`: the index of its item 0 with data, or -1.

    It is damaged from D on: stray + 3, or its first item whose id bytes
    are the magic, whichever comes first. It runs over the header at Q when
    i + 2 <= Q < i + length, a header reads whole from Q, and either Q >= D
    or the three bytes before Q are zero (a terminator item ends there) and
    that header is not made of its own items (Q + 2 is where one of its
    items begins, both end at one terminator, and no whole header inside it
    leads back to back to Q). Only the first such Q
    counts; the headers run over begin at the earliest header inside it
    that leads back to back to Q, taken as the salvage search takes one,
    and are those back to back from there while they begin before its end."""
    end = i + length
    damaged_from = stray + 3 if stray >= 0 else end
    x = i + 2
    while x + 3 <= end and x < damaged_from:
        if buf[x] == 0xAA and buf[x + 1] == 0x55:
            damaged_from = x
            break
        x += 3 + buf[x + 2]
    q = buf.find(MAGIC, i + 2, end)
    while 0 <= q < end:
        damaged = q >= damaged_from
        if damaged or (q - 3 >= i and buf[q - 3:q] == b"\0\0\0"):
            n = length_at(buf, q)
            earlier = _earlier_header(buf, i, q) if n > 0 else q
            if n > 0 and not (not damaged and earlier == q and q + n == end and _item_starts(buf, i, length, q + 2)):
                first = earlier
                first = _taken(buf, _Chains(), first, length_at(buf, first), min(len(buf), i + 2 * MAX_HEADER))
                if first >= end:
                    return -1, []
                return first, _listed_over(buf, first, end)
        q = buf.find(MAGIC, q + 1, end)
    # A header that no header follows may have run, damaged, into the next
    # one: a whole header that begins inside it and ends behind it is one it
    # ran over (an intact directory never meets this).
    q = buf.find(MAGIC, i + 2, end)
    while 0 <= q < end:
        n = length_at(buf, q)
        if n > 0 and q + n > end:
            if end >= len(buf) or length_at(buf, end) > 0:
                return -1, []
            first = _earlier_header(buf, i, q)
            return first, _listed_over(buf, first, end)
        q = buf.find(MAGIC, q + 1, end)
    return -1, []


def _listed_over(buf: bytes, first: int, end: int) -> List[int]:
    """The headers back to back from buf[first] that begin before `end`:
    those a header ending at `end` ran over."""
    over = []
    e = first
    while e < end:
        n = length_at(buf, e)
        if n <= 0:
            break
        over.append(e)
        e += n
    return over


def length_at(buf: bytes, i: int) -> int:
    """The length of the whole header at buf[i], as pfh_header_length finds
    it in the bytes that follow (at most MAX_HEADER of them), or -1."""
    n = len(buf) - i
    if n < 5:
        return -1
    return lib.pfh_header_length(address(buf) + i, n if n < MAX_HEADER else MAX_HEADER)


def stored_size(header: bytes) -> Optional[int]:
    """Item 4 of a whole header as a signed number, or None."""
    value = get_item(header, 4, 4)
    return None if value is None else int.from_bytes(value, "little", signed=True)


def _walk(stream: BinaryIO, start: int, size: int) -> Iterator[Event]:
    """The headers, stretches, cut-off headers and overruns of stream[start:
    start + size] read as a directory with salvage, in file order."""
    stream.seek(start)
    buf = b""
    base = 0          # the absolute offset of buf[0]
    pos = 0           # the absolute offset reached
    read_to = 0       # bytes read so far
    header_length = lib.pfh_header_length
    addr = 0          # the address of buf[0], made again with buf
    while True:
        i = pos - base
        while len(buf) - i < 2 * MAX_HEADER + 8 and read_to < size:
            more = stream.read(min(CHUNK, size - read_to))
            if not more:
                raise Error("the file shrank while it was read")
            buf = buf[i:] + more
            addr = address(buf)
            base, i = pos, 0
            read_to += len(more)
        n = len(buf) - i
        if n == 0:
            return
        h = header_length(addr + i, n if n < MAX_HEADER else MAX_HEADER) if n >= 5 else -1
        if h > 0:
            stray = stray_item(buf, i, h)
            q = buf.find(MAGIC, i + 2, i + h)
            first, over = runs_over(buf, i, h, stray) if q >= 0 else (-1, [])
            yield ("header", pos, buf[i:i + h])
            if first >= 0 or stray >= 0:
                yield ("runs_over", pos, h, tuple(base + e for e in over), base + stray if stray >= 0 else None)
            pos = base + first if first >= 0 else pos + h
            continue
        # A stretch that holds no header: look at every following magic.
        stretch = pos
        chains = _Chains()
        cut = -1
        found = -1
        j = i
        while True:
            m = buf.find(MAGIC, j)
            at_end = read_to >= size
            if m < 0 or (not at_end and len(buf) - m < 2 * MAX_HEADER + 8):
                if at_end:
                    break
                keep = max(len(buf) - 1, i) if m < 0 else m
                more = stream.read(min(CHUNK, size - read_to))
                if not more:
                    raise Error("the file shrank while it was read")
                buf = buf[keep:] + more
                addr = address(buf)
                base += keep
                read_to += len(more)
                i = max(i - keep, 0)
                j = 0
                continue
            left = len(buf) - m
            if left >= 5:
                limit = base + len(buf) if left < MAX_HEADER else base + m + MAX_HEADER
                length = chains.length(buf, base, base + m, limit)
                if length > 0:
                    # A header found so inside which a whole header begins
                    # is not taken: the search goes on at that header.
                    while True:
                        q = buf.find(MAGIC, m + 1, m + length + 1)
                        while q >= 0:
                            inner = -1
                            if len(buf) - q >= 5:
                                inner = chains.length(buf, base, base + q, base + min(len(buf), q + MAX_HEADER))
                            if inner > 0:
                                break
                            q = buf.find(MAGIC, q + 1, m + length + 1)
                        if q < 0:
                            break
                        m, length = q, inner
                    found = base + m
                    break
                if at_end and left < MAX_HEADER and cut < 0:
                    cut = base + m
            j = m + 1
        end = base + len(buf)
        if found >= 0:
            yield ("skipped", stretch, found - stretch)
            pos = found
            continue
        if cut >= 0:
            if cut > stretch:
                yield ("skipped", stretch, cut - stretch)
            yield ("cut_off", cut, end - cut)
        else:
            yield ("skipped", stretch, end - stretch)
        return


def read(stream: BinaryIO, start: int, size: int, kind: Optional[str]) -> Iterator[Event]:
    """The events of reading stream[start:start + size] by the rule above:
    first ("kind", ...), then the headers and the damage. Raises Error, before
    the first event, when the bytes hold no header (the reason only)."""
    stream.seek(start)
    first = stream.read(min(size, MAX_HEADER))
    h0 = length_at(first, 0)
    if kind == "single" or (kind is None and h0 > 0 and stored_size(first[:h0]) == size):
        if h0 < 0:
            raise Error(no_header_reason(first))
        yield ("kind", "single")
        yield ("header", 0, first[:h0])
        return
    if kind == "directory" or h0 < 0 or h0 == size:
        # Told so; or a file that does not begin with a header (a directory
        # when a header is found in it); or a header and nothing else (a
        # directory of one entry).
        if kind is None and h0 < 0:
            events = _walk(stream, start, size)
            held = []
            for event in events:
                held.append(event)
                if event[0] == "header":
                    break
            else:
                raise Error(no_header_reason(first))
            yield ("kind", "directory")
            yield from held
            yield from events
            return
        yield ("kind", "directory")
        yield from _walk(stream, start, size)
        return
    # A directory when a further header is found behind the first one;
    # else a single file, damaged (its size does not match).
    further = any(event[0] == "header" for event in _walk(stream, start + h0, size - h0))
    if not further:
        yield ("kind", "single")
        yield ("header", 0, first[:h0])
        yield ("size_differs",)
        return
    yield ("kind", "directory")
    yield from _walk(stream, start, size)


def no_header_reason(data: bytes) -> str:
    """Why the bytes at the start of a file are not a header."""
    if not (data.startswith(MAGIC) or data == MAGIC[:1]):
        return "no PFH header"
    if len(data) < MAX_HEADER:
        return "header cut off (the file ends before its terminator item)"
    return "no terminator item within %d bytes of the header's start" % MAX_HEADER
