#!/usr/bin/env python3
"""Packs files into a zip that depends on nothing but their names and bytes.

    make-zip.py ZIP EPOCH TOP FILE...

Each FILE is stored as TOP/its name, after the entry of the folder TOP
itself, in the order of their names; every entry carries the time EPOCH
(seconds since 1970, as UTC, which is what the zip format's local times
become on the machines that unpack it), no owner and no permissions of the
machine that packed it, so that two builds of the same source give the same
zip.
"""
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 4:
        sys.stderr.write("usage: make-zip.py ZIP EPOCH TOP FILE...\n")
        return 2
    output, epoch, top, files = argv[0], int(argv[1]), argv[2], argv[3:]
    # The zip format keeps times from 1980 on, in steps of two seconds.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    names = {}
    for path in files:
        name = path.replace("\\", "/").rsplit("/", 1)[-1]
        if name in names:
            sys.stderr.write(f"make-zip.py: {path} and {names[name]} have the same name\n")
            return 1
        names[name] = path

    def entry(name, is_folder):
        info = zipfile.ZipInfo(name, date_time=stamp)
        # Made on FAT (0), with the attributes Windows itself gives a folder
        # and a file (the archive bit): no Unix owner or mode is stored.
        info.create_system = 0
        info.external_attr = 0x10 if is_folder else 0x20
        info.compress_type = zipfile.ZIP_STORED if is_folder else zipfile.ZIP_DEFLATED
        return info

    with zipfile.ZipFile(output, "w") as archive:
        archive.writestr(entry(top + "/", True), b"")
        for name in sorted(names):
            with open(names[name], "rb") as f:
                data = f.read()
            archive.writestr(entry(f"{top}/{name}", False), data, compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
