#!/usr/bin/env python3
"""Writes the package fixtures of this folder, byte by byte.

Layout: a 64-byte header ("FYR!", version 3, inventory offset at 16, a u64 at
24), the entries' bytes back to back from offset 64, then the inventory:
"INV!", the entry count, and per entry the name length (terminator included),
the name bytes, the size and the offset. All numbers little-endian.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# A one-effect library for the README's example: a fountain of sparks with no
# shape image.
FOUNTAIN = b"""16776960
name=Fountain
16776964
global_amount,0.000000,1.000000,0,0.000000,0.000000,0.000000,0.000000
global_life,0.000000,1.000000,0,0.000000,0.000000,0.000000,0.000000
16776965
16776962
name=Sparks
emission_type=0
16776964
base_amount,0.000000,300.000000,0,0.000000,0.000000,0.000000,0.000000
base_life,0.000000,900.000000,0,0.000000,0.000000,0.000000,0.000000
base_velocity,0.000000,3.000000,0,0.000000,0.000000,0.000000,0.000000
base_width,0.000000,0.200000,0,0.000000,0.000000,0.000000,0.000000
base_height,0.000000,0.200000,0,0.000000,0.000000,0.000000,0.000000
16776965
16776963
16776961
"""


def header(inventory_offset, magic=b"FYR!", version=3, user_value=0):
    return magic + struct.pack("<IQQQ", version, 0, inventory_offset, user_value) + bytes(32)


def inventory(entries, magic=b"INV!", count=None):
    """entries: list of (name bytes with terminator, size, offset)."""
    out = magic + struct.pack("<I", len(entries) if count is None else count)
    for name, size, offset in entries:
        out += struct.pack("<I", len(name)) + name + struct.pack("<QQ", size, offset)
    return out


def package(blobs, **kw):
    """blobs: list of (name, bytes); a valid package as the writer lays it out."""
    data = b""
    entries = []
    for name, blob in blobs:
        entries.append((name.encode() + b"\0", len(blob), 64 + len(data)))
        data += blob
    return header(64 + len(data), **kw) + data + inventory(entries)


def write(name, content):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(content)


def main():
    # Valid packages.
    write("empty.fyr", package([]))
    write("fountain.fyr", package([("data.txt", FOUNTAIN)]))
    write("one_entry.fyr", package([("data.txt", b"0123456789")]))
    write("no_data_txt.fyr", package([("notes.md", b"hello")]))
    write("two_entries.fyr", package([("data.txt", b"16776972\n"), ("image.png", bytes(range(200)))]))
    # Ends exactly at its inventory offset: no inventory at all.
    write("ends_at_inventory.fyr", header(64))
    # Two inventory records of the same name: the later one counts.
    dup = b"firstsecond!"
    write("duplicate_names.fyr",
          header(64 + len(dup)) + dup + inventory([(b"a\0", 5, 64), (b"a\0", 7, 69)]))

    # Load errors.
    write("empty_file.bin", b"")
    write("short63.bin", package([])[:63])
    write("bad_magic.fyr", header(64, magic=b"FYR?") + inventory([]))
    write("inventory_offset_past_end.fyr", header(73) + inventory([]))  # 72 bytes, offset size + 1
    write("bad_inventory_magic.fyr", header(64) + inventory([], magic=b"INV?"))

    # Damaged inventories, refused as a bad inventory.
    blob = b"0123456789"
    write("name_length_600.fyr",
          header(64 + len(blob)) + blob + b"INV!" + struct.pack("<II", 1, 600) + b"n" * 600 +
          struct.pack("<QQ", 10, 64))
    write("name_unterminated_512.fyr",
          header(64 + len(blob)) + blob + inventory([(b"n" * 512, 10, 64)]))
    write("entry_past_end.fyr", header(64 + len(blob)) + blob + inventory([(b"data.txt\0", 48, 64)]))  # 64 + 48 passes the 111 bytes
    write("entry_offset_wraps.fyr",
          header(64 + len(blob)) + blob + inventory([(b"data.txt\0", 16, 2**64 - 8)]))
    write("count_huge.fyr", header(64) + inventory([], count=0xFFFFFFFF))
    write("count_too_large.fyr", header(64 + len(blob)) + blob + inventory([(b"data.txt\0", 10, 64)], count=2))
    write("inventory_magic_only.fyr", header(64) + b"INV!")
    write("inventory_count_cut.fyr", header(64) + b"INV!" + b"\0\0")
    whole = header(64 + len(blob)) + blob + inventory([(b"data.txt\0", 10, 64)])
    write("entry_field_cut.fyr", whole[:-4])  # the last offset loses half its bytes
    # Same count but the last record's name runs past the end.
    write("entry_name_cut.fyr",
          header(64 + len(blob)) + blob + b"INV!" + struct.pack("<II", 1, 40) + b"data.txt\0" + bytes(11))


if __name__ == "__main__":
    main()
