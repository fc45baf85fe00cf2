#!/usr/bin/env python3
"""Makes the archives that the tests read: a ZIP with Python's zipfile, or an
LHA archive by the recipe below. The archive is described by JSON on standard
input and written to standard output:

    {"format": "zip" or "lha",
     "members": [{"name": "A.TXT", "data": "text", "repeat": 1,
                  "mode": 0o100644, "deflate": true, "encrypted": false}]}

"data" is taken byte for byte (each character one byte, U+0000 to U+00FF)
and repeated "repeat" times. "mode" is the Unix mode the member says it has
(a symlink, a device, a FIFO); "encrypted" sets the member's encryption flag
without encrypting (enough for a reader to tell it is encrypted).

LHA recipe: every member is stored (method -lh0-) under a level-0 header:
  size of the header from byte 2 (1 byte), the sum of those bytes modulo 256
  (1 byte), "-lh0-", stored size and original size (32-bit little-endian),
  an MS-DOS time (4 bytes), attribute 0x20, level 0, the name's length and
  the name, the CRC-16 of the data (polynomial 0xA001, reflected, from 0),
  then the data; a zero byte ends the archive.
"""
import io
import json
import struct
import sys
import zipfile


def crc16(data: bytes) -> int:
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def member_data(m: dict) -> bytes:
    return m.get("data", "").encode("latin-1") * m.get("repeat", 1)


def make_zip(members: list) -> bytes:
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for m in members:
            info = zipfile.ZipInfo(m["name"], date_time=(2024, 5, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if m.get("deflate", True) else zipfile.ZIP_STORED
            info.create_system = 3
            info.external_attr = m.get("mode", 0o100644) << 16
            z.writestr(info, member_data(m))
        infos = z.infolist()
    made = bytearray(out.getvalue())
    # zipfile sets the flags itself: the encryption flag (bit 0) is set
    # afterwards, in the local header and in the central directory entry.
    central = made.rfind(b"PK\x05\x06")
    at = struct.unpack_from("<I", made, central + 16)[0]
    for m, info in zip(members, infos):
        if m.get("encrypted"):
            made[info.header_offset + 6] |= 1
            made[at + 8] |= 1
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", made, at + 28)
        at += 46 + name_length + extra_length + comment_length
    return bytes(made)


def make_lha(members: list) -> bytes:
    out = b""
    for m in members:
        name = m["name"].encode("latin-1")
        data = member_data(m)
        rest = (b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data), 0x58A16000, 0x20, 0, len(name)) + name
                + struct.pack("<H", crc16(data)))
        out += bytes([len(rest), sum(rest) % 256]) + rest + data
    return out + b"\0"


def main() -> None:
    recipe = json.load(sys.stdin)
    made = make_zip(recipe["members"]) if recipe["format"] == "zip" else make_lha(recipe["members"])
    sys.stdout.buffer.write(made)


if __name__ == "__main__":
    main()
