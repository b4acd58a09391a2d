#!/usr/bin/python3
"""Seeds of the fuzz targets csobtxt and csobinternal (run from anywhere; writes into
fuzz/corpus/<target>/ beside this folder): the cash book tests' statement fixtures, a UTF-8 copy,
and small files with the faults an import meets (short lines, missing keys, bad amounts and dates,
a record cut off at the end).
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)
ROOT = os.path.dirname(FUZZ)
FIXTURES = os.path.join(ROOT, 'modules', 'invoices', 'records', 'tests', 'statements')


def folder(target):
    path = os.path.join(FUZZ, 'corpus', target)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        os.remove(os.path.join(path, name))
    return path


def write(path, text, encoding='cp1250'):
    with open(path, 'wb') as f:
        f.write(text.replace('\n', '\r\n').encode(encoding))


def fixture(name):
    with open(os.path.join(FIXTURES, name), 'rb') as f:
        return f.read().decode('cp1250').replace('\r\n', '\n')


def seeds(target, fixture_name, extra):
    corpus = folder(target)
    text = fixture(fixture_name)
    write(os.path.join(corpus, 'fixture.txt'), text)
    write(os.path.join(corpus, 'fixture-utf8.txt'), '\ufeff' + text, 'utf-8')
    write(os.path.join(corpus, 'cut.txt'), text[:len(text) * 2 // 3])
    for name, body in extra.items():
        write(os.path.join(corpus, name), body)


if __name__ == '__main__':
    seeds('csobtxt', 'csob.txt', {
        'short.txt': 'h\nDatum zaúčtování:\nČástka:\nVS\n:\n',
        'badamount.txt': 'h\nDatum zaúčtování: 02.02.2009\nČástka:           0 OR 1=1\n',
        'baddate.txt': 'h\nDatum zaúčtování: 31.02.2009\nČástka:           1\n',
        'noamount.txt': 'h\nDatum zaúčtování: 02.02.2009\nVS:               1\n',
        'account.txt': 'h\nDatum zaúčtování: 1.3.2009\nČástka: +10,5\nProtiúčet: 12/SWIFTCZPP\n',
    })
    seeds('csobinternal', 'interni.txt', {
        'short.txt': 'h\n09/\n09/02/02\n',
        'badamount.txt': 'h\n09/02/02 09/02/02 000012345 DWITBJB      0 OR 1=1 CZK\n',
        'baddate.txt': 'h\n09/13/02 09/02/02 000012345 DWITBJB       1500.00\n',
        'codes.txt': 'h\n' + ''.join('09/02/0%d 09/02/02 000012345 %-10s %10s CZK\n    VAR#%d~SCID#1~SINST#x~\n'
                                     % (i + 1, c, '-1.5', i) for i, c in enumerate(
                                         ['DWCOJB', 'DWITBJB', 'DDJPU', 'DWCARD', 'HDW', 'NPDW'])),
    })
