#!/usr/bin/python3
"""Seeds and regression inputs of the fuzz target paradox (run from anywhere; writes into
fuzz/corpus/paradox/ and fuzz/regressions/paradox/ beside this folder). Each input is one Paradox
table file (.DB), built byte by byte as pxlib's own writer lays it out: a header of 2048 bytes
(fields, names, the data header of version 7 files), then data blocks of 2048 bytes, each with
its six-byte head (next block, previous block, offset of its last record).

Seeds: a table of every field type the program reads, an empty one, one over three blocks, and
one whose field names hold a blank and Czech letters with a memo kept in its .MB file (that input is
"PXMB", the table file's length in four bytes, the table file, then the .MB file: one header block
and one block of small values, laid out as pxlib's own writer lays them).
Regressions: files whose header lies about the file, each of a kind that once made pxlib read
past its buffers, invent values or never return: a field wider than the record, a file cut inside
its first block, a record count of 2^31-1, the data header's encryption word set (offset 0x5C),
a chain of blocks that runs in a circle, a block number past the file's end; a date in the year
10000; an .MB file cut before the block a memo names, one whose block has another type, one whose
entry gives another length than the record.

The files named mutated_* are not made here: they are seeds with random bytes changed (600 such
copies were tried) on which pxlib alone hung (mutated_hang_*, "crash" for the one that aborted
it) or read outside its buffers under valgrind (mutated_overread_*). They are kept as they are."""
import os, struct

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)

ALPHA, DATE, SHORT, LONG, NUMBER, LOGICAL, MEMO, TIMESTAMP, AUTOINC = 0x01, 0x02, 0x03, 0x04, 0x06, 0x09, 0x0C, 0x15, 0x16
HEADER = 0x800
BLOCK = 0x800


def folder(kind, target):
    """The folder, emptied of what this script writes (mutated_* files are kept: see above)."""
    path = os.path.join(FUZZ, kind, target)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        if not name.startswith(('mutated_', 'nan_timestamp')):  # inputs the fuzzer found are kept
            os.remove(os.path.join(path, name))
    return path


def long_value(v):
    return struct.pack('>I', (v ^ 0x80000000) & 0xFFFFFFFF)


def short_value(v):
    return struct.pack('>H', (v ^ 0x8000) & 0xFFFF)


def double_value(v):
    raw = bytearray(struct.pack('>d', v))
    if v >= 0:
        raw[0] ^= 0x80
    else:
        raw = bytearray(b ^ 0xFF for b in raw)
    return bytes(raw)


def text_value(text, length):
    raw = text.encode('cp1250')[:length]
    return raw + bytes(length - len(raw))


def table(name, fields, records, codepage=1250, autoinc=0):
    """fields: (name, type, length); records: lists of encoded field values (None: NULL)."""
    record_size = sum(f[2] for f in fields)
    per_block = (BLOCK - 6) // record_size
    rows = [b''.join(v if v is not None else bytes(f[2]) for v, f in zip(r, fields)) for r in records]
    chunks = [rows[i:i + per_block] for i in range(0, len(rows), per_block)]
    header = bytearray(HEADER)
    struct.pack_into('<HHBBIHHHHH', header, 0, record_size, HEADER, 2, BLOCK // 1024, len(rows),
                     len(chunks), len(chunks), 1 if chunks else 0, len(chunks), 0x0C)
    struct.pack_into('<HHI', header, 0x21, len(fields), 0, 0xFF00FF00)
    header[0x29] = 0x62
    header[0x39] = 0x0C  # version 7
    struct.pack_into('<H', header, 0x3A, 1)
    struct.pack_into('<I', header, 0x49, autoinc)
    header[0x50:0x58] = bytes.fromhex('00a6010000f02000')
    struct.pack_into('<HHI', header, 0x58, 0x010C, 0x010C, 0)
    struct.pack_into('<HHHH', header, 0x64, len(fields) + 1, 0x0141, 0, codepage)
    header[0x6C:0x70] = bytes.fromhex('01014501')
    at = 0x78
    for _, kind, length in fields:
        header[at:at + 2] = bytes([kind, length])
        at += 2
    at += 4 + 4 * len(fields)
    table_name = (name + '.db').encode('ascii')
    header[at:at + len(table_name)] = table_name
    at += 261
    for field_name, _, _ in fields:
        encoded = field_name.encode('cp1250') + b'\0'
        header[at:at + len(encoded)] = encoded
        at += len(encoded)
    for i in range(len(fields)):
        struct.pack_into('<H', header, at, i + 1)
        at += 2
    header[at:at + 9] = b'ANSIINTL\0'
    blocks = bytearray()
    for i, chunk in enumerate(chunks):
        block = bytearray(BLOCK)
        following = i + 2 if i + 1 < len(chunks) else 0
        struct.pack_into('<HHh', block, 0, following, i, (len(chunk) - 1) * record_size)
        data = b''.join(chunk)
        block[6:6 + len(data)] = data
        blocks += block
    return bytearray(header + blocks)


def write(path, data):
    with open(path, 'wb') as f:
        f.write(bytes(data))


EVERY_TYPE = [('ident', AUTOINC, 4), ('nazev', ALPHA, 20), ('castka', NUMBER, 8), ('datum', DATE, 4),
              ('zmena', TIMESTAMP, 8), ('aktivni', LOGICAL, 1), ('mala', SHORT, 2), ('pocet', LONG, 4),
              ('poznam', MEMO, 40)]


def every_type():
    day = 738945  # 29.2.2024, days from 1.1.0001 counted from 1
    first = [long_value(1), text_value('Žluťoučký kůň', 20), double_value(1234.5), long_value(day),
             double_value(day * 86400000.0 + 9015000), b'\x81', short_value(-5), long_value(-70000),
             text_value('poznámka', 30) + struct.pack('<IIH', 0, 8, 0)]
    second = [long_value(2), None, double_value(-0.25), long_value(693596), None, b'\x80', None, None, None]
    return table('firma', EVERY_TYPE, [first, second], autoinc=2)


def memo_file_table():
    """A table with a blank and Czech letters in its field names; record 1's memo (300 bytes) is
    entry 0x3F of the .MB file's block at 4096, record 2's fits inside its record."""
    memo = ('ž' + ''.join(chr(97 + i % 26) for i in range(1, 300))).encode('cp1250')
    short = 'krátk'.encode('cp1250')
    fields = [('ident', LONG, 4), ('cena celkem', NUMBER, 8), ('Množství', SHORT, 2), ('poznámka', MEMO, 20)]
    rows = [[long_value(1), double_value(12.5), short_value(3), memo[:10] + struct.pack('<IIH', 0x1000 | 0x3F, len(memo), 1)],
            [long_value(2), double_value(7.25), short_value(4), short.ljust(10, b'\0') + struct.pack('<IIH', 0, len(short), 0)]]
    blobs = bytearray(2 * 4096)
    blobs[4096] = 3
    struct.pack_into('<H', blobs, 4097, 1)
    at = 0x150  # the value's place in its block, in units of 16 bytes after the 64 entries
    entry = 4096 + 12 + 5 * 0x3F
    blobs[entry:entry + 5] = bytes([at // 16, (len(memo) + 15) // 16, 1, 0, len(memo) % 16])
    blobs[4096 + at:4096 + at + len(memo)] = memo
    return table('ceny', fields, rows), blobs, entry


def with_memo_file(db, blobs):
    return b'PXMB' + struct.pack('<I', len(db)) + bytes(db) + bytes(blobs)


def main():
    corpus = folder('corpus', 'paradox')
    write(os.path.join(corpus, 'every_type.db'), every_type())
    write(os.path.join(corpus, 'empty.db'), table('prazdna', [('ident', LONG, 4), ('nazev', ALPHA, 10)], []))
    rows = [[long_value(i), text_value('řádek %d' % i, 200)] for i in range(25)]
    write(os.path.join(corpus, 'three_blocks.db'), table('bloky', [('ident', LONG, 4), ('text', ALPHA, 200)], rows))

    db, blobs, entry = memo_file_table()
    write(os.path.join(corpus, 'memo_file.bin'), with_memo_file(db, blobs))

    regressions = folder('regressions', 'paradox')
    far = every_type()
    far[HEADER + 6 + 32:HEADER + 6 + 36] = long_value(3652500)  # record 1's date: 1 January 10000
    write(os.path.join(regressions, 'date_year_10000.db'), far)
    write(os.path.join(regressions, 'memo_file_cut.bin'), with_memo_file(db, blobs[:4096]))
    other = bytearray(blobs)
    other[4096] = 5
    write(os.path.join(regressions, 'memo_block_type.bin'), with_memo_file(db, other))
    lies = bytearray(blobs)
    lies[entry + 1] = 200
    write(os.path.join(regressions, 'memo_entry_length.bin'), with_memo_file(db, lies))
    wide = every_type()
    wide[0x78 + 2 * 1 + 1] = 200  # nazev declared 200 bytes wide in a record of 97
    write(os.path.join(regressions, 'field_wider_than_record.db'), wide)
    write(os.path.join(regressions, 'cut_in_first_block.db'), every_type()[:HEADER + 100])
    count = every_type()
    struct.pack_into('<I', count, 0x06, 0x7FFFFFFF)
    write(os.path.join(regressions, 'record_count_2e31.db'), count)
    encrypted = every_type()
    encrypted[0x5C] = 1
    write(os.path.join(regressions, 'encryption_word_0x5c.db'), encrypted)
    circle = table('bloky', [('ident', LONG, 4), ('text', ALPHA, 200)], rows)
    struct.pack_into('<H', circle, HEADER + 2 * BLOCK, 1)  # the third block leads back to the first
    struct.pack_into('<I', circle, 0x06, 0x7FFF)
    write(os.path.join(regressions, 'block_chain_circle.db'), circle)
    beyond = table('bloky', [('ident', LONG, 4), ('text', ALPHA, 200)], rows)
    struct.pack_into('<H', beyond, HEADER, 0x7FFF)  # the first block leads past the file's end
    write(os.path.join(regressions, 'block_past_end.db'), beyond)


if __name__ == '__main__':
    main()
