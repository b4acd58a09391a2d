#!/usr/bin/python3
"""Workbooks in the binary .xls format for the reader's tests, and xlrd's reading of them.

  xls_fixtures.py xlwt OUT.xls        long texts, dates, durations, numbers (written by xlwt)
  xls_fixtures.py libreoffice DIR     the xlwt workbook saved again by LibreOffice (soffice on
                                      PATH) as DIR/libreoffice.xls, which is kept in the repository
  xls_fixtures.py biff5 OUT.xls       an Excel 95 workbook (texts in code page 1250), written record
                                      by record, since neither xlwt nor LibreOffice writes one
  xls_fixtures.py damage SRC DST KIND  SRC changed where its structure lies (KIND: chainloop,
                                      listloop, bothloops, minishift, sectorshift, bigstream,
                                      password, sstindex)
  xls_fixtures.py xlrd FILE.xls       xlrd's reading of the first sheet as JSON:
                                      {"A1": ["text", "..."], "B1": ["number", 1.5],
                                       "C1": ["date", serial], "D1": ["bool", 1], "E1": ["error", "#N/A"]}
"""
import datetime, json, os, shutil, struct, subprocess, sys, tempfile

CZECH = 'Příliš žluťoučký kůň úpěl ďábelské ódy. '


def czech(length):
    return (CZECH * (length // len(CZECH) + 1))[:length]


def write(path, long_texts):
    import xlwt
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('List1')
    date = xlwt.easyxf(num_format_str='d.m.yyyy')
    stamp = xlwt.easyxf(num_format_str='d.m.yyyy h:mm:ss')
    clock = xlwt.easyxf(num_format_str='h:mm:ss')
    elapsed = xlwt.easyxf(num_format_str='[h]:mm:ss')
    minutes = xlwt.easyxf(num_format_str='[mm]:ss')
    for column, caption in enumerate(['text', 'za textem', 'datum', 'doba', 'číslo']):
        ws.write(0, column, caption)
    # Texts: each is followed by a cell that must not be taken into it.
    texts = [czech(200), 'krátký', 'Žluťoučký kůň']
    if long_texts:
        texts += ['x' * 32767, czech(8000), czech(8219), czech(13000), czech(32767)]
    for row, text in enumerate(texts, start=1):
        ws.write(row, 0, text)
        ws.write(row, 1, 'za textem %d' % row)
    dates = [(datetime.date(1900, 3, 1), date), (datetime.datetime(2024, 3, 5, 14, 7, 9), stamp),
             (datetime.date(2100, 2, 28), date), (datetime.date(2100, 3, 1), date),
             (datetime.date(9999, 12, 31), date), (datetime.datetime(9999, 12, 31, 23, 59, 59), stamp),
             (datetime.time(8, 30), clock)]
    for row, (value, style) in enumerate(dates, start=1):
        ws.write(row, 2, value, style)
    durations = [(1.5 + 15 / 1440, elapsed), (0.25, elapsed), (100.0, elapsed), (2 / 1440 + 5 / 86400, minutes)]
    for row, (value, style) in enumerate(durations, start=1):
        ws.write(row, 3, value, style)
    for row, value in enumerate([42, -0.25, 1234.5, 12345678.875, 1e-7, 1e20, -123456789, 0.1], start=1):
        ws.write(row, 4, value)
    ws.write(9, 4, True)
    ws.write(10, 4, False)
    wb.add_sheet('Druhý').write(0, 0, 'jiný list')
    wb.save(path)


def libreoffice(folder):
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, 'libreoffice.xls')
        write(src, True)
        out = os.path.join(work, 'out')
        subprocess.run(['soffice', '--headless', '-env:UserInstallation=file://' + work + '/profile',
                        '--convert-to', 'xls:MS Excel 97', '--outdir', out, src], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(out, 'libreoffice.xls'), os.path.join(folder, 'libreoffice.xls'))


def record(kind, data):
    return struct.pack('<HH', kind, len(data)) + data


def biff5(path):
    def label(row, col, text):
        raw = text.encode('cp1250')
        return record(0x0204, struct.pack('<3HH', row, col, 15, len(raw)) + raw)

    def number(row, col, xf, value):
        return record(0x0203, struct.pack('<3Hd', row, col, xf, value))

    name = 'List1'.encode('cp1250')
    sheet = (record(0x0809, struct.pack('<4H', 0x0500, 0x0010, 0x0DBB, 0x07CC))
             + label(0, 0, 'Žluťoučký kůň') + label(0, 1, 'úpěl ďábelské ódy')
             + number(1, 0, 15, 1234.5) + number(1, 1, 16, 73110.0) + number(1, 2, 17, 1.5 + 15 / 1440)
             + record(0x027E, struct.pack('<3HI', 2, 0, 15, (42 << 2) | 2))
             + record(0x0205, struct.pack('<3HBB', 2, 1, 15, 1, 0))
             + record(0x000A, b''))
    formats = b''.join(record(0x041E, struct.pack('<HB', i, len(code)) + code)
                       for i, code in [(164, b'd.m.yyyy'), (165, b'[h]:mm:ss')])
    xfs = b''.join(record(0x00E0, struct.pack('<3H', 0, fmt, 0xFFF5 if i < 15 else 1) + b'\0' * 10)
                   for i, fmt in enumerate([0] * 16 + [164, 165]))
    font = record(0x0031, struct.pack('<5HBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + bytes([5]) + b'Arial')

    def globals_(sheet_at):
        return (record(0x0809, struct.pack('<4H', 0x0500, 0x0005, 0x0DBB, 0x07CC))
                + record(0x0042, struct.pack('<H', 1250)) + record(0x0022, struct.pack('<H', 0))
                + font * 5 + formats + xfs
                + record(0x0085, struct.pack('<IBBB', sheet_at, 0, 0, len(name)) + name) + record(0x000A, b''))

    book = globals_(len(globals_(0))) + sheet
    book += b'\0' * (4096 - len(book)) # a stream of 4096 bytes or more lies in regular sectors
    sectors = len(book) // 512
    free, end, fatsect = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
    fat = [fatsect, end] + [3 + i for i in range(sectors - 1)] + [end]
    fat += [free] * (128 - len(fat))

    def entry(text, kind, child, start, size):
        raw = (text + '\0').encode('utf-16-le')
        return (raw + b'\0' * (64 - len(raw)) + struct.pack('<HBB', len(raw), kind, 1)
                + struct.pack('<III', free, free, child) + b'\0' * 36 + struct.pack('<II', start, size) + b'\0' * 4)

    empty = b'\0' * 64 + struct.pack('<HBB', 0, 0, 0) + struct.pack('<III', free, free, free) + b'\0' * 48
    directory = entry('Root Entry', 5, 1, end, 0) + entry('Book', 2, free, 2, len(book)) + empty * 2
    header = (bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16 + struct.pack('<5H', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
              + struct.pack('<9I', 0, 1, 1, 0, 4096, end, 0, end, 0) + struct.pack('<I', 0) + struct.pack('<I', free) * 108)
    open(path, 'wb').write(header + struct.pack('<128I', *fat) + directory + book)


def damage(src, dst, kind):
    """A good workbook changed where its structure lies about itself."""
    d = bytearray(open(src, 'rb').read())
    ss = 1 << struct.unpack_from('<H', d, 0x1e)[0]
    tables = [struct.unpack_from('<I', d, 0x4c + 4 * i)[0] for i in range(struct.unpack_from('<I', d, 0x2c)[0])]
    def fat_at(n):
        return (tables[n // (ss // 4)] + 1) * ss + 4 * (n % (ss // 4))
    directory = struct.unpack_from('<I', d, 0x30)[0]
    if kind in ('chainloop', 'bothloops'):
        # the directory's chain comes back to its first sector
        s = directory
        while struct.unpack_from('<I', d, fat_at(s))[0] < 0xFFFFFFFA:
            s = struct.unpack_from('<I', d, fat_at(s))[0]
        struct.pack_into('<I', d, fat_at(s), directory)
    if kind in ('listloop', 'bothloops'):
        # the table claims a huge number of sectors, listed by a sector that lists itself as next
        d += b'\0' * (-len(d) % ss)
        own = len(d) // ss - 1
        d += struct.pack('<%dI' % (ss // 4), *([tables[0]] * (ss // 4 - 1) + [own]))
        struct.pack_into('<III', d, 0x2c, 0x00FFFFFF, directory, 0)
        struct.pack_into('<II', d, 0x44, own, 1)
    if kind == 'minishift':
        struct.pack_into('<H', d, 0x20, 64)
    if kind == 'sectorshift':
        struct.pack_into('<H', d, 0x1e, 146)
    if kind == 'bigstream':
        at = (directory + 1) * ss + 128 # the entry after the root: the workbook
        struct.pack_into('<I', d, at + 0x78, 0x7FFFFFF0)
    if kind == 'password':
        # the interface header record of the globals becomes a password record of the same size
        at = d.index(b'\xe1\x00\x02\x00\xb0\x04')
        d[at:at + 2] = b'\x2f\x00'
    if kind == 'sstindex':
        # a shared-text cell points past the shared texts
        at = d.index(b'\xfd\x00\x0a\x00')
        struct.pack_into('<I', d, at + 10, 0x7FFFFFFF)
    open(dst, 'wb').write(d)


def read_with_xlrd(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=False)
    sheet = book.sheet_by_index(0)
    out = {}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            name = xlrd.formula.colname(c) + str(r + 1)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                out[name] = ['text', cell.value]
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                out[name] = ['number', cell.value]
            elif cell.ctype == xlrd.XL_CELL_DATE:
                out[name] = ['date', cell.value]
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                out[name] = ['bool', cell.value]
            elif cell.ctype == xlrd.XL_CELL_ERROR:
                out[name] = ['error', xlrd.error_text_from_code[cell.value]]
    return {'date1904': book.datemode == 1, 'cells': out}


if __name__ == '__main__':
    mode, target = sys.argv[1], sys.argv[2]
    if mode == 'xlwt':
        write(target, True)
    elif mode == 'biff5':
        biff5(target)
    elif mode == 'damage':
        damage(target, sys.argv[3], sys.argv[4])
    elif mode == 'libreoffice':
        libreoffice(target)
    elif mode == 'xlrd':
        print(json.dumps(read_with_xlrd(target), ensure_ascii=False))
    else:
        sys.exit(__doc__)
