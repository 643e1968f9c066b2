#!/usr/bin/python3
"""encrypt_xlsx.py SOURCE.xlsx TARGET.xlsx PASSWORD: writes SOURCE with a password to open in
the form Excel 2010 and later write it: a compound document holding the agile
"EncryptionInfo" (AES-256, SHA-512, 100,000 spins) and the "EncryptedPackage" (the
DataSpaces storage beside them is left out). Run by make.py; needs python3-cryptography."""
import base64
import hashlib
import hmac
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

BLOCK_VERIFIER_INPUT = bytes.fromhex("fea7d2763b4b9e79")
BLOCK_VERIFIER_VALUE = bytes.fromhex("d7aa0f6d3061344e")
BLOCK_KEY_VALUE = bytes.fromhex("146e0be7abacd0d6")
BLOCK_HMAC_KEY = bytes.fromhex("5fb2ad010cb9e1f6")
BLOCK_HMAC_VALUE = bytes.fromhex("a0677f02b22c8433")


def aes(key, iv, data):
    data += b"\0" * (-len(data) % 16)
    e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return e.update(data) + e.finalize()


def sha512(*parts):
    return hashlib.sha512(b"".join(parts)).digest()


def encrypt(package, password):
    key_salt, pw_salt = os.urandom(16), os.urandom(16)
    secret, verifier, hmac_key = os.urandom(32), os.urandom(16), os.urandom(64)
    h = sha512(pw_salt, password.encode("utf-16-le"))
    for i in range(100000):
        h = sha512(struct.pack("<I", i), h)

    def pw_key(block):
        return sha512(h, block)[:32]

    def iv(block):
        return sha512(key_salt, block)[:16]

    data = struct.pack("<Q", len(package))
    for n, at in enumerate(range(0, len(package), 4096)):
        data += aes(secret, iv(struct.pack("<I", n)), package[at:at + 4096])
    mac = hmac.new(hmac_key, data, hashlib.sha512).digest()
    b64 = lambda b: base64.b64encode(b).decode()
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password" '
           'xmlns:c="http://schemas.microsoft.com/office/2006/keyEncryptor/certificate">'
           '<keyData saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
           'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s"/>'
           '<dataIntegrity encryptedHmacKey="%s" encryptedHmacValue="%s"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<p:encryptedKey spinCount="100000" saltSize="16" blockSize="16" keyBits="256" hashSize="64" '
           'cipherAlgorithm="AES" cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s" '
           'encryptedVerifierHashInput="%s" encryptedVerifierHashValue="%s" encryptedKeyValue="%s"/>'
           '</keyEncryptor></keyEncryptors></encryption>') % (
        b64(key_salt), b64(aes(secret, iv(BLOCK_HMAC_KEY), hmac_key)), b64(aes(secret, iv(BLOCK_HMAC_VALUE), mac)),
        b64(pw_salt), b64(aes(pw_key(BLOCK_VERIFIER_INPUT), pw_salt, verifier)),
        b64(aes(pw_key(BLOCK_VERIFIER_VALUE), pw_salt, sha512(verifier))),
        b64(aes(pw_key(BLOCK_KEY_VALUE), pw_salt, secret)))
    info = struct.pack("<HHI", 4, 4, 0x40) + xml.encode()
    return {"EncryptionInfo": info, "EncryptedPackage": data}


def compound_document(streams):
    """A version 3 compound document (512-byte sectors) of streams in its root storage."""
    end, free, fat_mark = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    sectors, fat = [], []

    def chain(data):
        start = len(sectors)
        count = max(1, -(-len(data) // 512))
        for i in range(count):
            sectors.append(data[i * 512:(i + 1) * 512].ljust(512, b"\0"))
            fat.append(start + i + 1 if i < count - 1 else end)
        return start

    mini, minifat, placed = b"", [], {}
    for name, data in streams.items():
        if len(data) < 4096:
            start, count = len(mini) // 64, max(1, -(-len(data) // 64))
            minifat += [start + i + 1 if i < count - 1 else end for i in range(count)]
            mini += data.ljust(count * 64, b"\0")
            placed[name] = start
    for name, data in streams.items():
        if len(data) >= 4096:
            placed[name] = chain(data)
    mini_start = chain(mini) if mini else end
    minifat_start = chain(b"".join(struct.pack("<I", v) for v in minifat)) if minifat else end
    names = sorted(streams, key=lambda n: (len(n), n.upper()))

    def entry(name, kind, child, right, start, size):
        raw = name.encode("utf-16-le") + b"\0\0"
        return (raw.ljust(64, b"\0") + struct.pack("<HBBIII", len(raw), kind, 1, free, right, child) + bytes(16)
                + bytes(4) + bytes(16) + struct.pack("<III", start, size, 0))

    directory = entry("Root Entry", 5, 1, free, mini_start, len(mini))
    for i, name in enumerate(names):
        directory += entry(name, 2, free, i + 2 if i + 1 < len(names) else free, placed[name], len(streams[name]))
    dir_start = chain(directory.ljust(-(-len(directory) // 512) * 512, b"\0"))
    fat_count = 1
    while (len(fat) + fat_count) > fat_count * 128:
        fat_count += 1
    fat_start = len(sectors)
    fat += [fat_mark] * fat_count
    fat += [free] * (fat_count * 128 - len(fat))
    fat_bytes = b"".join(struct.pack("<I", v) for v in fat)
    sectors += [fat_bytes[i * 512:(i + 1) * 512] for i in range(fat_count)]
    difat = [fat_start + i for i in range(fat_count)] + [free] * (109 - fat_count)
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + bytes(16) + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + bytes(6) + struct.pack("<IIIIIIIII", 0, fat_count, dir_start, 0, 4096, minifat_start,
                                       1 if minifat else 0, end, 0)
              + b"".join(struct.pack("<I", v) for v in difat))
    return header + b"".join(sectors)


def main():
    source, target, password = sys.argv[1:4]
    with open(source, "rb") as f:
        package = f.read()
    with open(target, "wb") as f:
        f.write(compound_document(encrypt(package, password)))


if __name__ == "__main__":
    main()
