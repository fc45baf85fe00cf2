"""The records and constants that the module mirrors by hand
(pfh/_library.py) against the C compiler's layout of pfh/pfh.h and
<pfh/reading.h>, printed by the program layout.c (PFH_LAYOUT): every
record's size, every field's name, offset and size in order, every
constant's value. A field added, moved or resized on either side fails."""

import ctypes
import os
import subprocess
import unittest

from pfh import _library

RECORDS = {"pfh_fields": _library.Fields, "struct pfh_walk_options": _library.WalkOptions,
           "struct pfh_event": _library.Event, "struct pfh_check_value": _library.CheckValue,
           "struct pfh_check_result": _library.CheckResult}
# C names that are Python keywords have a trailing underscore in the module.
NAMES = {"as": "as_"}

CONSTANTS = {"PFH_MAX_HEADER": _library.MAX_HEADER, "PFH_TEXT_SIZE": _library.TEXT_SIZE,
             "PFH_AS_FOUND": _library.AS_FOUND, "PFH_AS_SINGLE": _library.AS_SINGLE,
             "PFH_AS_DIRECTORY": _library.AS_DIRECTORY, "PFH_READ_SALVAGE": _library.READ_SALVAGE,
             "PFH_READ_STEP": _library.READ_STEP}
CONSTANTS.update({"PFH_INPUT_" + name.upper(): value for value, name in _library.INPUT_KINDS.items()})
CONSTANTS.update({"PFH_" + name: getattr(_library, name) for name in dir(_library) if name.startswith("EVENT_")})


def c_layout():
    """{record: (size, [(field, offset, size)])}, {constant: value}."""
    done = subprocess.run([os.environ["PFH_LAYOUT"]], capture_output=True, text=True, check=True)
    records, constants, record = {}, {}, None
    for line in done.stdout.splitlines():
        what, rest = line.split(" ", 1)
        if what == "record":
            record, size = rest.rsplit(" ", 1)
            records[record] = (int(size), [])
        elif what == "field":
            name, offset, size = rest.split()
            records[record][1].append((NAMES.get(name, name), int(offset), int(size)))
        else:
            name, value = rest.split()
            constants[name] = int(value)
    return records, constants


@unittest.skipUnless(os.environ.get("PFH_LAYOUT"), "PFH_LAYOUT names the built layout program")
class LayoutTest(unittest.TestCase):
    def test_every_record_field_for_field(self):
        records, _ = c_layout()
        self.assertEqual(sorted(records), sorted(RECORDS))
        for name, (size, fields) in records.items():
            mirror = RECORDS[name]
            with self.subTest(record=name):
                mine = [(f[0], getattr(mirror, f[0]).offset, getattr(mirror, f[0]).size) for f in mirror._fields_]
                self.assertEqual(mine, fields)
                self.assertEqual(ctypes.sizeof(mirror), size)

    def test_every_constant(self):
        _, constants = c_layout()
        self.assertEqual(CONSTANTS, constants)


if __name__ == "__main__":
    unittest.main()
