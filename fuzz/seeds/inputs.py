#!/usr/bin/python3
"""Seeds and regression inputs of the fuzz targets ini, xml, updatescript, sqltext, docx,
docxpart, report and numbers (run from anywhere; writes into fuzz/corpus/<target>/ and fuzz/regressions/<target>/
beside this folder). Needs python-docx.

Seeds are small inputs that reach what each parser knows: settings files as users and older tools
write them, the shipped update scripts and report templates, Word templates made by the Word
layer's own test fixtures and by python-docx, and number and date texts of every form. Regressions
are inputs that once broke a round trip or a parser: those made here, and the reproducers fuzzing
found (kept in the regression folders under names that say what they hold).
"""
import os, shutil, struct, subprocess, sys, zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)
ROOT = os.path.dirname(FUZZ)
FIXTURE = os.path.join(ROOT, 'platform', 'docx', 'tests', 'data', 'make_fixture.py')


def folder(kind, target):
    """The folder of a target's seeds (emptied) or regressions (kept: reproducers that fuzzing found
    are copied there by hand and stay)."""
    path = os.path.join(FUZZ, kind, target)
    os.makedirs(path, exist_ok=True)
    if kind == 'corpus':
        for name in os.listdir(path):
            os.remove(os.path.join(path, name))
    return path


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data.encode('utf-8') if isinstance(data, str) else data)


def ini():
    corpus = folder('corpus', 'ini')
    write(os.path.join(corpus, 'settings.ini'),
          '; nastavení klienta\n[CLIENT]\nUserIniFileDirectory=0\nIniFileName=beacon.ini\n\n'
          '[Database]\nServer=db1\nPort=0x0BEA\nTimeout=-30\nPath="C:\\Data\\firma.fdb"\n'
          'Jmeno=\'Žluťoučký kůň\'\n[Okna]\nHlavni=10,20,800,600\n')
    write(os.path.join(corpus, 'windows1250.ini'),
          '[Nastavení]\r\nFirma=Účetní s.r.o.\r\nMěsto = Brno \r\n'.encode('cp1250'))
    write(os.path.join(corpus, 'odd.ini'),
          '\ufeffklic=bez oddilu\n[ A ]\nx=1\n[a]\nX=2\ny==\n#komentar\n[prazdny]\n[B]\n=bez jmena\nz\n')
    regressions = folder('regressions', 'ini')
    # A section header without its closing bracket, followed by a key.
    write(os.path.join(regressions, 'openheader.ini'), '[Database\nServer=db1\n[Jiny]\nx=1\n')
    write(os.path.join(regressions, 'openheaderlast.ini'), 'a=1\n[Konec')


SHIPPED_SCRIPTS = os.path.join(ROOT, 'data', 'XML', 'Server')


def xml():
    corpus = folder('corpus', 'xml')
    shutil.copy(os.path.join(SHIPPED_SCRIPTS, '0001-010-updates.xml'), os.path.join(corpus, 'script.xml'))
    write(os.path.join(corpus, 'windows1250.xml'),
          '<?xml version="1.0" encoding="windows-1250"?>\n<koren a="Žluť"><b>kůň &amp; „pes“</b>'
          '<c/><![CDATA[<x>]]><!-- poznámka --><?cil data?></koren>'.encode('cp1250'))
    write(os.path.join(corpus, 'doctype.xml'),
          '<?xml version="1.0"?>\n<!DOCTYPE r [<!ELEMENT r ANY>]>\n<r xmlns:dt="urn:schemas-microsoft-com:datatypes">'
          '<data dt:dt="bin.base64">AAEC</data><t>&#x10FFFF;&#9;</t></r>')
    write(os.path.join(corpus, 'utf16.xml'), '<?xml version="1.0" encoding="UTF-16"?><a>ř</a>'.encode('utf-16'))
    regressions = folder('regressions', 'xml')
    # A processing instruction holding a control character after one beyond ASCII: the parser lets
    # it through, XML 1.0 cannot carry it.
    write(os.path.join(regressions, 'picontrol.xml'),
          b'<?xml version="1.0" encoding="windows-1250"?><r><a b="c">d</a><?ci\x89\x01x?></r>')
    write(os.path.join(regressions, 'attrcontrol.xml'), b'<a b="x"/>\x01\x02\x1f\x7f')


def updatescript():
    corpus = folder('corpus', 'updatescript')
    for name in sorted(os.listdir(SHIPPED_SCRIPTS)):
        shutil.copy(os.path.join(SHIPPED_SCRIPTS, name), os.path.join(corpus, name))
    write(os.path.join(corpus, 'params.xml'),
          '<update><ApplicationUpdate><build>2</build><order>5</order><side>client</side><Run>every</Run>'
          '<Action>sql</Action></ApplicationUpdate><sql><Database>main</Database><TaskList>'
          '<a><TaskType>Exec</TaskType><Params><JMENO>O\'Neil</JMENO></Params>'
          '<Command>UPDATE t SET a = *JMENO, b = \'*JMENO\', "*TEXT" = 1-*CISLO WHERE id = :identity '
          '-- *TEXT\n/* *CISLO */ AND c = *PRAZDNY</Command></a>'
          '<b><TaskType>Select</TaskType><Command>SELECT ident FROM t</Command><TaskList><c><TaskType>Insert</TaskType>'
          '<TableName>u</TableName><Fields><ident DataType="ftAutoInc"/><jmeno>*ident</jmeno>'
          '<data DataType="ftStream">soubor.bin</data></Fields></c></TaskList></b>'
          '</TaskList></sql><Finish><DeleteOnFinish>false</DeleteOnFinish></Finish></update>')
    write(os.path.join(corpus, 'message.xml'),
          '<update><ApplicationUpdate><build>3</build><Action>message</Action></ApplicationUpdate>'
          '<message><url>https://example.invalid/</url><Notice>x</Notice></message></update>')
    folder('regressions', 'updatescript')


def sqltext():
    """Every command of the shipped update scripts, and statements with each kind of token."""
    import xml.etree.ElementTree as ET
    corpus = folder('corpus', 'sqltext')
    for name in sorted(os.listdir(SHIPPED_SCRIPTS)):
        root = ET.parse(os.path.join(SHIPPED_SCRIPTS, name)).getroot()
        for i, command in enumerate(root.iter('Command')):
            if command.text and command.text.strip():
                write(os.path.join(corpus, '%s-%02d.sql' % (name[:-4], i)), command.text)
    statements = [
        "SELECT a, \"B\"\"c\" FROM t WHERE x = 'O''Neil' AND y = :param -- konec\n;",
        "select q'<it's>' , Q'{a}' , q'xtextx' from rdb$database /* blok */ ; // jen ve skriptech",
        "UPDATE t SET a = (1 + (2 * 3.5e2)) WHERE b IN (SELECT c FROM d) ; ; ",
        "SELECT 'neuzavřený",
        "SELECT /* neuzavřený komentář",
        "SELECT q' ' , q'(bez konce",
        "SELECT ((a) FROM t)) WHERE :1x = $a",
    ]
    for i, text in enumerate(statements):
        write(os.path.join(corpus, 'statement%02d.sql' % i), text)


def docx():
    corpus = folder('corpus', 'docx')
    parts = folder('corpus', 'docxpart')
    for variant in ['form', 'nested', 'nofields', 'pydocx', 'deep', 'macro', 'dtd']:
        path = os.path.join(corpus, variant + '.dotx')
        subprocess.run([sys.executable, FIXTURE, variant, path], check=True)
        with zipfile.ZipFile(path) as z:
            write(os.path.join(parts, variant + '.xml'), z.read('word/document.xml'))
    folder('regressions', 'docx')
    folder('regressions', 'docxpart')


REPORTS = os.path.join(ROOT, 'platform', 'report', 'data')


def report():
    corpus = folder('corpus', 'report')
    for name in sorted(os.listdir(REPORTS)):
        shutil.copy(os.path.join(REPORTS, name), os.path.join(corpus, name))
    write(os.path.join(corpus, 'all.ar'),
          '<report version="1"><page size="custom" width="100" height="50" orientation="landscape" '
          'margins="1 2 3 4"/><font family="DejaVu Serif" size="11" bold="1" italic="0"/>'
          '<band name="hlavicka" height="10" auto="page-header"><text x="0" y="0" w="50" h="5" align="right" '
          'valign="middle" wrap="1" stretch="1" frame="0.3" sides="lb" padding="1" color="#ff0000" fill="#eeeeee">'
          'Strana [#page]/[#pages] [[x]] [nazev]</text></band>'
          '<band name="polozka" height="6" keep-with-next="1" page-break="after"><picture x="1" y="1" w="4" h="4" '
          'var="logo" fit="stretch"/><line x1="0" y1="0" x2="10" y2="0" width="0.5" color="blue"/>'
          '<rect x="0" y="0" w="5" h="5" frame="0" fill="#000"/></band>'
          '<band name="suma" height="8" auto="summary"/><band name="pata" height="8" auto="page-footer"/></report>')
    folder('regressions', 'report')


def numbers():
    corpus = folder('corpus', 'numbers')
    texts = ['0', '-2147483648', '9223372036854775807', '0x7fffFFFF', '$FF', ' +12 ', '1234,5', '-0,0001',
             '1E20', '1,5E-10', '1,79769313486232E308', '4,94065645841247E-324', '123456789012345678',
             '5.1.2024', '5.1.24', '29.2.2024 23:59:59', '31.12.9999 23:59:59,999', '1.1.0001', '5.1.',
             '10:30', '9 dop.', 'odp. 1:02:03', '12:00:00 AM', '7.3', '0:00:00,5']
    for i, text in enumerate(texts):
        write(os.path.join(corpus, 'text%02d' % i), text)
    write(os.path.join(corpus, 'double-pi'), struct.pack('<d', 3.141592653589793))
    regressions = folder('regressions', 'numbers')
    # The largest doubles: a text of 15 digits rounds them past the largest number.
    write(os.path.join(regressions, 'dblmax'), struct.pack('<d', sys.float_info.max))
    write(os.path.join(regressions, 'dblmin'), struct.pack('<d', -sys.float_info.max))
    write(os.path.join(regressions, 'dblmaxtext'), '1,7976931348623157E308')


if __name__ == '__main__':
    ini()
    xml()
    updatescript()
    sqltext()
    docx()
    report()
    numbers()
