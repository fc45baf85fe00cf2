"""PFH file headers: read, check and make them.

A PFH header begins every file of an amateur-radio store-and-forward file
server and every entry of its directory file (PFHDIR.PFH): the magic bytes
AA 55, then items (a 16-bit little-endian id, a length byte, that many data
bytes), ended by the terminator item, three zero bytes.

This package is pure Python over the shared libraries libpfh.so.1 and
libpfhreading.so.1 (ctypes), so it needs no compiler. It loads each from the
path in its environment variable (PFH_LIBRARY, PFH_READING_LIBRARY), else
from the library folder of the prefix it was installed under, else wherever
the system's loader looks.

    import pfh

    for header in pfh.read_headers("PFHDIR.PFH"):
        print(header.offset, header.file_number, header.title)

    data = pfh.make(b"73 de the file server\\r\\n", title="greeting",
                    source="G0ABC", file_name="HELLO", file_extension="TXT")
    with open("HELLO.PFH", "wb") as f:
        f.write(data)
    print(pfh.check("HELLO.PFH").intact)

Text: item text is UTF-8, as the tools take it. Text attributes are str
decoded with errors="surrogateescape", so every byte survives
(h.title.encode("utf-8", "surrogateescape") gives the stored bytes back);
make() takes str (written as UTF-8, the limits counting bytes) or bytes.
Text from files is untrusted: it is handed back as it is, never made safe
for a terminal.

Reading: read_headers() streams, in constant memory, and reads a file as
pfhls does, through libpfhreading.so.1: the same kind, headers, reports
(with the tools' words) and status. check() gives pfhdump --check
--as-single's verdict. The reading rule is stated in docs/pfh-format.md.

The parts:
    pfh.headers   read_headers, Headers, Header, and the reports: Skipped,
                  CutOff, TooLong, RunsOver, SizeDiffers, BadItem
    pfh.checks    check, Checks, Check
    pfh.making    make
    pfh.items     Item, the item ids by name (Item.TITLE == 34)

Wrong input raises pfh.Error with the file and the reason; an argument of
the wrong type raises TypeError, a value out of range ValueError.
"""

from ._library import MAX_HEADER, Error
from ._library import lib as _lib  # noqa: F401 (the loaded library, for checks of the install)
from .checks import Check, Checks, check
from .headers import BadItem, CutOff, Header, Headers, RunsOver, SizeDiffers, Skipped, TooLong, read_headers
from .items import Item
from .making import make

MAGIC = b"\xaa\x55"

__all__ = ["Error", "Header", "Headers", "Skipped", "CutOff", "TooLong", "RunsOver", "SizeDiffers", "BadItem", "Check",
           "Checks", "Item", "MAX_HEADER", "MAGIC", "read_headers", "check", "make"]
