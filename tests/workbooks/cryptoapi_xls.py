#!/usr/bin/python3
"""cryptoapi_xls.py SOURCE.xls TARGET.xls: rewrites an .xls that LibreOffice encrypted with
the default password (RC4, FILEPASS version 1.1) in the form Excel writes it: RC4 CryptoAPI
(FILEPASS version 4.2, 128-bit key, SHA-1, the Enhanced Cryptographic Provider), same
password. Run by make.py; needs python3-olefile."""
import hashlib
import os
import struct
import sys

import olefile

from encrypt_xlsx import compound_document

PASSWORD = "VelvetSweatshop".encode("utf-16-le")
CLEAR = {0x0809, 0x002F, 0x00E1, 0x0194, 0x0195, 0x0196, 0x0138}   # records never encrypted


def rc4(key, data):
    s, j = list(range(256)), 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


def standard_key(salt):
    h1 = hashlib.md5((hashlib.md5(PASSWORD).digest()[:5] + salt) * 16).digest()[:5]
    return lambda block: hashlib.md5(h1 + struct.pack("<I", block)).digest()


def cryptoapi_key(salt):
    h0 = hashlib.sha1(salt + PASSWORD).digest()
    return lambda block: hashlib.sha1(h0 + struct.pack("<I", block)).digest()[:16]


def crypt(stream, key):
    """Encrypts or decrypts (RC4 is its own inverse) all but the parts kept in the clear."""
    out = bytearray()
    for at in range(0, len(stream), 1024):
        out += rc4(key(at // 1024), stream[at:at + 1024])
    at = 0
    while at + 4 <= len(stream):
        kind, length = struct.unpack_from("<HH", stream, at)
        clear = length if kind in CLEAR else min(4, length) if kind == 0x0085 else 0
        out[at:at + 4 + clear] = stream[at:at + 4 + clear]
        at += 4 + length
    return bytes(out)


def records(stream):
    at = 0
    while at + 4 <= len(stream):
        kind, length = struct.unpack_from("<HH", stream, at)
        yield kind, stream[at + 4:at + 4 + length]
        at += 4 + length


def main():
    source, target = sys.argv[1:3]
    ole = olefile.OleFileIO(source)
    stream = ole.openstream("Workbook").read()
    filepass = next(body for kind, body in records(stream) if kind == 0x002F)
    assert struct.unpack_from("<HHH", filepass) == (1, 1, 1)
    plain = crypt(stream, standard_key(filepass[6:22]))

    salt, verifier = os.urandom(16), os.urandom(16)
    csp = "Microsoft Enhanced Cryptographic Provider v1.0\0".encode("utf-16-le")
    header = struct.pack("<IIIIIIII", 0x04, 0, 0x6801, 0x8004, 128, 1, 0, 0) + csp
    key = cryptoapi_key(salt)
    check = rc4(key(0), verifier + hashlib.sha1(verifier).digest())
    new_filepass = (struct.pack("<HHHII", 1, 4, 2, 0x04, len(header)) + header
                    + struct.pack("<I", 16) + salt + check[:16] + struct.pack("<I", 20) + check[16:])
    grown = len(new_filepass) - len(filepass)

    out = b""
    for kind, body in records(plain):
        if kind == 0x002F:
            body = new_filepass
        elif kind == 0x0085:   # BOUNDSHEET: its sheet moves with the longer FILEPASS
            body = struct.pack("<I", struct.unpack_from("<I", body)[0] + grown) + body[4:]
        out += struct.pack("<HH", kind, len(body)) + body
    streams = {"Workbook": crypt(out, key)}
    for name in ole.listdir():
        if name != ["Workbook"] and len(name) == 1:
            streams[name[0]] = ole.openstream(name).read()
    with open(target, "wb") as f:
        f.write(compound_document(streams))


if __name__ == "__main__":
    main()
