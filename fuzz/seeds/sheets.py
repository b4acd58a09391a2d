#!/usr/bin/python3
"""Seeds and regression inputs of the fuzz targets xls and xlsx (run from anywhere; writes into
fuzz/corpus/<target>/ and fuzz/regressions/<target>/ beside this folder). Needs xlwt and openpyxl.

Seeds are small workbooks that reach every kind of record or part the readers know; regressions
are inputs that once made a reader crash, loop or run out of memory.
"""
import io, os, struct, sys, tempfile, zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(FUZZ, '..', 'platform', 'sheets', 'tests', 'data'))
import xls_fixtures  # noqa: E402


def folder(kind, target):
    path = os.path.join(FUZZ, kind, target)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        os.remove(os.path.join(path, name))
    return path


def xls_seed(path, formulas):
    import xlwt, datetime
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('List1')
    ws.write(0, 0, 'Žluťoučký kůň')
    ws.write(0, 1, 'text')
    ws.write(0, 2, 'text')  # shared twice
    ws.write(1, 0, 42)
    ws.write(1, 1, 1234.5)
    ws.write(1, 2, -0.25)
    ws.write(1, 3, 12345678.875)
    ws.write(2, 0, datetime.date(2100, 3, 1), xlwt.easyxf(num_format_str='d.m.yyyy'))
    ws.write(2, 1, 1.5, xlwt.easyxf(num_format_str='[h]:mm:ss'))
    ws.write(2, 2, datetime.time(8, 30), xlwt.easyxf(num_format_str='h:mm'))
    ws.write(3, 0, True)
    if formulas:
        ws.write(4, 0, xlwt.Formula('A2*2'))
        ws.write(4, 1, xlwt.Formula('"a"&"b"'))
    wb.save(path)


def xls(work):
    corpus = folder('corpus', 'xls')
    xls_seed(os.path.join(corpus, 'xlwt.xls'), False)
    xls_seed(os.path.join(corpus, 'formulas.xls'), True)
    xls_fixtures.biff5(os.path.join(corpus, 'excel95.xls'))
    regressions = folder('regressions', 'xls')
    # A text of the format's full length, carried on through CONTINUE records.
    import xlwt
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('List1')
    ws.write(0, 0, xls_fixtures.czech(32767))
    ws.write(0, 1, 'za textem')
    wb.save(os.path.join(regressions, 'longtext.xls'))
    for kind in ['chainloop', 'listloop', 'bothloops', 'minishift', 'sectorshift', 'bigstream', 'password',
                 'sstindex']:
        xls_fixtures.damage(os.path.join(corpus, 'xlwt.xls'), os.path.join(regressions, kind + '.xls'), kind)


def xlsx_bytes(sheet_xml, extra=None):
    parts = {
        '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>',
        '_rels/.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        'xl/workbook.xml': '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="0"/><sheets><sheet name="List1" sheetId="1" r:id="rId1"/></sheets></workbook>',
        'xl/_rels/workbook.xml.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        'xl/styles.xml': '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="2"><numFmt numFmtId="164" formatCode="d.m.yyyy"/><numFmt numFmtId="165" formatCode="[h]:mm:ss"/></numFmts><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>',
        'xl/sharedStrings.xml': '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2"><si><t>Žluťoučký kůň</t></si><si><r><rPr/><t>bohatý _x0041_ </t></r><r><t>text</t></r><rPh><t>x</t></rPh></si></sst>',
        'xl/worksheets/sheet1.xml': sheet_xml,
    }
    parts.update(extra or {})
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)
    return out.getvalue()


SHEET = ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
         '<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>inline</t></is></c></row>'
         '<row r="2"><c r="A2"><v>1234.5</v></c><c r="B2" s="1"><v>73109</v></c><c r="C2" s="2"><v>1.5</v></c>'
         '<c r="D2" t="b"><v>1</v></c><c r="E2" t="e"><v>#N/A</v></c><c r="F2" t="str"><f>A1</f><v>x</v></c>'
         '<c r="G2"><f>1/0</f></c><c r="H2" t="d"><v>2024-03-05T14:07:09</v></c></row>'
         '<row><c><v>1</v></c><c><v>2</v></c></row></sheetData></worksheet>')


def xlsx(work):
    import openpyxl, datetime
    corpus = folder('corpus', 'xlsx')
    open(os.path.join(corpus, 'handmade.xlsx'), 'wb').write(xlsx_bytes(SHEET))
    wb = openpyxl.Workbook()
    ws = wb.active
    ws['A1'] = 'Žluťoučký kůň'
    ws['B1'] = 42
    ws['C1'] = datetime.datetime(2024, 3, 5, 14, 7, 9)
    ws['D1'] = '=B1*2'
    wb.save(os.path.join(corpus, 'openpyxl.xlsx'))
    regressions = folder('regressions', 'xlsx')
    rows = ('<worksheet><sheetData>' + '<row r="1"/>' * (1048576 + 1) + '</sheetData></worksheet>')
    open(os.path.join(regressions, 'rows.xlsx'), 'wb').write(xlsx_bytes(rows))


if __name__ == '__main__':
    with tempfile.TemporaryDirectory() as work:
        xls(work)
        xlsx(work)
