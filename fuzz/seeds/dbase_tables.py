#!/usr/bin/python3
"""Seeds and regression inputs of the fuzz target dbf (run from anywhere; writes into
fuzz/corpus/dbf/ and fuzz/regressions/dbf/ beside this folder). Needs python3-dbf. Each input is a
four-byte little-endian length, the table file and its memo file. Seeds: dBase III and Visual
FoxPro tables written by python3-dbf, a dBase IV and a dBase 7 table built byte by byte (no peer
here writes those). Regressions: damaged files whose sizes and pointers lie (a record count larger
than the file, a header longer than the file, memo pointers and lengths past the memo file, a
dBase III memo without its end mark, one without its end mark before the next value, a record
count smaller than the records the file holds, a column type byte that names no type)."""
import os, struct, sys, tempfile, datetime

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)


def folder(kind, target):
    path = os.path.join(FUZZ, kind, target)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        os.remove(os.path.join(path, name))
    return path


def seed(path, table, memo=b''):
    with open(path, 'wb') as f:
        f.write(struct.pack('<I', len(table)) + table + memo)


def read(path):
    if not os.path.exists(path):
        return b''
    with open(path, 'rb') as f:
        return f.read()


def python_tables(corpus):
    import dbf
    with tempfile.TemporaryDirectory() as tmp:
        db3 = os.path.join(tmp, 'a.dbf')
        t = dbf.Table(db3, 'nazev C(12); cena N(8,2); kusu N(4,0); datum D; platny L; pozn M',
                      dbf_type='db3', codepage='cp1250')
        t.open(dbf.READ_WRITE)
        t.append(('Žluťoučký', 12.5, 3, dbf.Date(2024, 2, 29), True, 'poznámka ěšč'))
        t.append(('smazaný', -1, None, None, None, 'x' * 600))
        with t[1] as r:
            dbf.delete(r)
        t.close()
        seed(os.path.join(corpus, 'dbase3.bin'), read(db3), read(os.path.join(tmp, 'a.dbt')))
        vfp = os.path.join(tmp, 'v.dbf')
        v = dbf.Table(vfp, 'ident I; kdy T; pozn M; cena B; castka Y; nazev C(6) null', dbf_type='vfp',
                      codepage='cp1250')
        v.open(dbf.READ_WRITE)
        v.append((5, datetime.datetime(2024, 3, 31, 2, 30, 15), 'čas', -0.1, 12.3456, 'Úterý'))
        v.append((-7, None, '', 2.5, -1, None))
        v.close()
        seed(os.path.join(corpus, 'vfp.bin'), read(vfp), read(os.path.join(tmp, 'v.fpt')))


def raw_table(version, columns, records, dbase7=False):
    start, size = (68, 48) if dbase7 else (32, 32)
    header_length = start + size * len(columns) + 1
    record_length = 1 + sum(c[2] for c in columns)
    header = bytearray(header_length)
    header[0] = version
    header[1:4] = bytes([124, 1, 1])
    struct.pack_into('<IHH', header, 4, len(records), header_length, record_length)
    header[29] = 0x64
    for i, (name, kind, length, decimals) in enumerate(columns):
        at = start + size * i
        header[at:at + len(name)] = name
        if dbase7:
            header[at + 32:at + 35] = bytes([ord(kind), length, decimals])
        else:
            header[at + 11] = ord(kind)
            header[at + 16:at + 18] = bytes([length, decimals])
    header[start + size * len(columns)] = 0x0D
    return bytes(header) + b''.join(records) + b'\x1a'


def main():
    corpus = folder('corpus', 'dbf')
    python_tables(corpus)
    memo = bytearray(64 * 3)
    memo[0] = 3
    memo[20] = 64
    memo[64:78] = b'\xff\xff\x08\x00\x0e\x00\x00\x00' + 'ščíťůÁ'.encode('cp852')
    memo[128:139] = b'\xff\xff\x08\x00\x0b\x00\x00\x00\x00\x1a\x1a'
    seed(os.path.join(corpus, 'dbase4.bin'),
         raw_table(0x8B, [(b'JMENO', 'C', 5, 0), (b'POZN', 'M', 10, 0), (b'DATA', 'B', 10, 0)],
                   [b' Eva           1         2', b'*Jan                     ']), bytes(memo))
    seed(os.path.join(corpus, 'dbase7.bin'),
         raw_table(0x04, [(b'ID', '+', 4, 0), (b'POCET', 'I', 4, 0), (b'CENA', 'O', 8, 0), (b'KDY', '@', 8, 0)],
                   [b' \x80\x00\x00\x01\x80\x00\x00\x05\xbf\xf8' + bytes(6) + bytes(8)], dbase7=True))

    regressions = folder('regressions', 'dbf')
    memo_column = [(b'POZN', 'M', 10, 0)]
    table = bytearray(raw_table(0x83, memo_column, [b'          1']))
    struct.pack_into('<I', table, 4, 0xFFFFFFFF)
    seed(os.path.join(regressions, 'record_count.bin'), bytes(table))
    table = bytearray(raw_table(0x83, memo_column, [b'          1']))
    struct.pack_into('<H', table, 8, 0xFFFF)
    seed(os.path.join(regressions, 'header_length.bin'), bytes(table))
    seed(os.path.join(regressions, 'memo_pointer.bin'), raw_table(0x83, memo_column, [b' 4294967295']),
         struct.pack('<I', 2) + bytes(508))
    seed(os.path.join(regressions, 'memo_unterminated.bin'), raw_table(0x83, memo_column, [b'          1']),
         struct.pack('<I', 2) + bytes(508) + b'x' * 3000)
    # The first value has lost its end mark: reading must stop where the second value starts.
    seed(os.path.join(regressions, 'memo_unterminated_before_next.bin'),
         raw_table(0x83, memo_column, [b'          1', b'          2']),
         struct.pack('<I', 3) + bytes(508) + (b'a' * 600).ljust(512, b' ') + b'druha\x1a\x1a'.ljust(512, b'\0'))
    # The header counts one record; the file holds two more and its end mark.
    table = bytearray(raw_table(0x03, [(b'NAZEV', 'C', 5, 0)], [b' prvni', b' druha', b' treti']))
    struct.pack_into('<I', table, 4, 1)
    seed(os.path.join(regressions, 'uncounted_records.bin'), bytes(table))
    # A column whose type byte is none of any level's.
    seed(os.path.join(regressions, 'column_type_byte.bin'),
         raw_table(0x03, [(b'NAZEV', 'C', 5, 0), (b'DIVNY', '\x00', 3, 0)], [b' prvniabc']))
    fox = bytearray(512 + 64)
    struct.pack_into('>IHH', fox, 0, 9, 0, 64)
    struct.pack_into('>II', fox, 512, 1, 0xFFFFFFF0)
    seed(os.path.join(regressions, 'fox_memo_length.bin'), raw_table(0x30, [(b'POZN', 'M', 4, 0)], [b' \x08\x00\x00\x00']),
         bytes(fox))


if __name__ == '__main__':
    main()
