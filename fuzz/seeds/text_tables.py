#!/usr/bin/python3
"""Seeds and regression inputs of the fuzz target texttable (run from anywhere; writes into
fuzz/corpus/texttable/ beside this folder). Each input is a two-byte little-endian length and the
definition file, again a length and the row file, then the memo file, all in windows-1250 with
CR LF as the format has them, written by hand from the format: escaped values ending in "|",
memo sections of LINEn pieces.

Seeds: a table with a column of every kind, rows with escapes, a date and a float in their
display texts, a memo over two pieces; an empty table. Regressions: a memo cut inside an escape,
a line without its last "|", a memo section that is missing, bytes windows-1250 does not define,
a row file cut right after a "|" (fewer values than columns, no line break), a definition with a
type word that names no kind."""
import os, struct

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)


def folder(kind, target):
    path = os.path.join(FUZZ, kind, target)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        os.remove(os.path.join(path, name))
    return path


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('cp1250')


def part(data):
    return struct.pack('<H', len(data)) + data


def write(path, definition, rows, memo=b''):
    with open(path, 'wb') as f:
        f.write(part(definition) + part(rows) + memo)


DEFINITION = crlf(['[TABLE INFO]', 'CREATE=5.1.2024', '', '[DEFINE TABLE]',
                   'COLUMN1=ident|autoinc|0|0|True|', 'COLUMN2=nazev|string|40|0|True|',
                   'COLUMN3=pocet|integer|0|0|False|', 'COLUMN4=mala|smallint|0|0|False|',
                   'COLUMN5=datum|date|0|0|False|', 'COLUMN6=kdy|datetime|0|0|False|',
                   'COLUMN7=castka|float|15|2|False|', 'COLUMN8=aktivni|boolean|0|0|False|',
                   'COLUMN9=poznamka|memo|0|0|False|', '', '[TABLE PROPERTIES]', 'BLOB_ID=1', '',
                   '[DEFINE INDEX]', 'PRIMARY=ident|primary|'])
ROWS = crlf(['1\\M|Žluťoučký.kůň\\.\\/\\\\\\M|42\\M|-5\\M|5.1.2024|5.1.2024 10:30:15|1234,5|1\\M|MEMO_ID-1|',
             '2\\M|x\\M|||1.1.1850||||||'])
MEMO = crlf(['[MEMO_ID-1]', 'LINE0=' + 'ř' * 78 + '\\', 'LINE1=n\\dkonec\\M\\M'])


def main():
    corpus = folder('corpus', 'texttable')
    write(os.path.join(corpus, 'every_kind.bin'), DEFINITION, ROWS, MEMO)
    write(os.path.join(corpus, 'empty.bin'), DEFINITION.replace(b'BLOB_ID=1', b'BLOB_ID=0'), b'')

    regressions = folder('regressions', 'texttable')
    write(os.path.join(regressions, 'memo_cut_in_escape.bin'), DEFINITION, ROWS,
          crlf(['[MEMO_ID-1]', 'LINE0=konec\\']))
    write(os.path.join(regressions, 'line_without_end.bin'), DEFINITION, ROWS[:-3])
    write(os.path.join(regressions, 'memo_missing.bin'), DEFINITION, ROWS, b'')
    cut = ROWS.rstrip(b'\r\n')
    write(os.path.join(regressions, 'rows_cut_after_bar.bin'), DEFINITION, cut[:cut.rindex(b'|', 0, len(cut) - 1) + 1])
    write(os.path.join(regressions, 'unknown_type_word.bin'), DEFINITION.replace(b'|integer|', b'|integr|'), ROWS, MEMO)
    write(os.path.join(regressions, 'undefined_bytes.bin'), DEFINITION,
          b'3\\M|\x81\x83\x88\x90\x98\\M|||||||||\r\n')


if __name__ == '__main__':
    main()
