#!/usr/bin/python3
"""Reads or sets a Windows program's load-configuration directory entry.

  pe-load-config.py set PROGRAM.exe   points the image's load-configuration
      entry at the `_load_config_used` structure the program defines (this
      tool chain's linker leaves the entry empty) and renews the checksum
  pe-load-config.py show PROGRAM.exe  prints the entry and the structure's
      Size and DependentLoadFlags as the loader reads them

Reads the image's own headers and symbol table only; fails on anything else.
"""
import struct
import sys

LOAD_CONFIG_ENTRY = 10


class Image:
    def __init__(self, data: bytearray):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a PE image")
        self.pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[self.pe:self.pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = self.pe + 4
        (self.machine, sections, _, self.symbols, self.symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, coff)
        self.optional = coff + 20
        magic = struct.unpack_from("<H", data, self.optional)[0]
        self.wide = magic == 0x20B
        self.checksum_at = self.optional + 64
        self.directories = self.optional + (112 if self.wide else 96)
        self.sections = []
        table = self.optional + optional_size
        for i in range(sections):
            at = table + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode()
            vsize, vaddr, rsize, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, vaddr, max(vsize, rsize), raw, rsize))

    def entry(self, index):
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def offset_of(self, rva):
        for _, vaddr, size, raw, rsize in self.sections:
            if vaddr <= rva < vaddr + size and rva - vaddr < rsize:
                return raw + rva - vaddr
        raise ValueError(f"RVA {rva:#x} lies in no section's file data")

    def symbol_rva(self, wanted):
        if self.symbols == 0:
            raise ValueError("the image has no symbol table (stripped?)")
        strings = self.symbols + 18 * self.symbol_count
        i = 0
        while i < self.symbol_count:
            at = self.symbols + 18 * i
            raw_name = self.data[at:at + 8]
            if raw_name[:4] == b"\0\0\0\0":
                start = strings + struct.unpack_from("<I", raw_name, 4)[0]
                name = self.data[start:self.data.index(b"\0", start)].decode()
            else:
                name = raw_name.rstrip(b"\0").decode()
            value, section, _, _, aux = struct.unpack_from("<IhHBB", self.data, at + 8)
            if name == wanted and section > 0:
                return self.sections[section - 1][1] + value
            i += 1 + aux
        raise ValueError(f"no symbol {wanted}")

    def renew_checksum(self):
        data = self.data
        total = 0
        for at in range(0, len(data) - len(data) % 2, 2):
            if at in (self.checksum_at, self.checksum_at + 2):
                continue
            total += data[at] | (data[at + 1] << 8)
            total = (total & 0xFFFF) + (total >> 16)
        if len(data) % 2:
            total += data[-1]
            total = (total & 0xFFFF) + (total >> 16)
        total = (total & 0xFFFF) + (total >> 16)
        struct.pack_into("<I", data, self.checksum_at, (total + len(data)) & 0xFFFFFFFF)


def set_entry(path):
    with open(path, "rb") as f:
        image = Image(bytearray(f.read()))
    # The 32-bit tool chain puts an underscore before C names.
    name = "_load_config_used" if image.wide else "__load_config_used"
    rva = image.symbol_rva(name)
    size = struct.unpack_from("<I", image.data, image.offset_of(rva))[0]
    struct.pack_into("<II", image.data, image.directories + 8 * LOAD_CONFIG_ENTRY, rva, size)
    if struct.unpack_from("<I", image.data, image.checksum_at)[0] != 0:
        image.renew_checksum()
    with open(path, "wb") as f:
        f.write(image.data)


def show(path):
    with open(path, "rb") as f:
        image = Image(bytearray(f.read()))
    rva, size = image.entry(LOAD_CONFIG_ENTRY)
    print(f"LoadConfigEntry {rva:#x} {size}")
    if rva == 0:
        return
    at = image.offset_of(rva)
    declared = struct.unpack_from("<I", image.data, at)[0]
    flags_offset = 78 if image.wide else 54
    print(f"Size {declared}")
    if declared >= flags_offset + 2:
        flags = struct.unpack_from("<H", image.data, at + flags_offset)[0]
        print(f"DependentLoadFlags {flags:#06x}")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("set", "show"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        (set_entry if sys.argv[1] == "set" else show)(sys.argv[2])
    except (OSError, ValueError) as error:
        print(f"pe-load-config.py: {sys.argv[2]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
