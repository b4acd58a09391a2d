#!/usr/bin/python3
"""Seeds and regression inputs of the fuzz targets mime, pop3, icalendar, feed, feedpage,
calendarxml, updatelist, package, connectionstring, clause, xmlfilter, positionalsql and scripttext
(run from anywhere; writes into fuzz/corpus/<target>/ and fuzz/regressions/<target>/ beside this
folder).

The seeds are the inputs the tests of each reader use (messages, replies, feed entries, update
lists, connection strings, clauses and WHERE lists), the calendar files of Debian's
python3-icalendar and of the exchange tests that the calendar tests read, and packages made here with every kind of entry
the installer checks. Regressions are inputs that once showed a fault.
"""
import glob, io, os, shutil, stat, zipfile

from inputs import folder, write

ICALENDAR_FILES = '/usr/lib/python3/dist-packages/icalendar/tests'
PROJECT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHIPPED_SCRIPTS = os.path.join(PROJECT, 'data', 'XML', 'Server')
ICS_FIXTURES = os.path.join(PROJECT, 'calendar', 'exchange', 'tests', 'icsfixtures')


def seeds(target, inputs):
    corpus = folder('corpus', target)
    for name, data in inputs.items():
        write(os.path.join(corpus, name), data)


def mime():
    seeds('mime', {
        'alternative.eml':
            b'From: a@b.cz\r\nTo: c@d.cz\r\nSubject: =?utf-8?q?P=C5=99=C3=ADli?=\r\nMIME-Version: 1.0\r\n'
            b'Content-Type: multipart/alternative; boundary=x\r\n\r\n--x\r\nContent-Type: text/plain; '
            b'charset=windows-1250\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\x9e\x9d\r\n--x\r\nContent-Type: '
            b'text/html; charset=utf-8\r\nContent-ID: <h1>\r\n\r\n<b>x</b>\r\n--x--\r\n',
        'attachments.eml':
            b'From: "Nov\xc3\xa1k, Jan" <jan@x.cz>\r\nTo: eva@y.cz, Karel <karel@z.cz>\r\nDate: Wed, 1 May 2024 10:00:00 +0200\r\n'
            b'Message-ID: <1@x.cz>\r\nSubject: =?iso-8859-2?b?xb5sdbtvdehr/Q==?=\r\nMIME-Version: 1.0\r\n'
            b'Content-Type: multipart/mixed; boundary="b1"\r\n\r\npreamble\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n'
            b'Content-Transfer-Encoding: quoted-printable\r\n\r\nDobr=C3=BD den,=\r\n pos=C3=ADl=C3=A1m\r\n--b1\r\n'
            b'Content-Type: application/pdf; name*=utf-8\'\'Nab%C3%ADdka.pdf\r\nContent-Disposition: attachment; '
            b'filename*=utf-8\'\'Nab%C3%ADdka.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n--b1\r\n'
            b'Content-Type: message/rfc822\r\n\r\nFrom: z@z.cz\r\nSubject: vnoreny\r\n\r\ntelo\r\n--b1--\r\n',
        'headers-only.eml': b'From: a@b.cz\r\nTo: c@d.cz\r\nSubject: jen hlavicky\r\n\r\n',
        'uuencode.eml':
            b'From: a@b.cz\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n'
            b'begin 644 a.txt\r\n#86)C\r\n`\r\nend\r\n',
    })


def pop3():
    seeds('pop3', {
        'uidl': b'1 0000000158a2c1e3\r\n2 00000002x\r\n3 abc def\r\n',
        'odd': b'0 nula\r\n-1 zaporne\r\nx y\r\n1\r\n 4  mezery \r\n2147483648 velke\r\n',
    })


def icalendar():
    corpus = folder('corpus', 'icalendar')
    for i, path in enumerate(sorted(glob.glob(os.path.join(ICALENDAR_FILES, '*.ics')))):
        shutil.copy(path, os.path.join(corpus, 'python-icalendar-%02d.ics' % i))
    # The exchange tests' calendar files: zones, time changes, exceptions, damaged ones.
    for path in sorted(glob.glob(os.path.join(ICS_FIXTURES, '*.ics'))):
        shutil.copy(path, os.path.join(corpus, 'fixture-' + os.path.basename(path)))
    write(os.path.join(corpus, 'own.ics'),
          'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Office Beacon//CZ\r\nBEGIN:VEVENT\r\nUID:1@beacon\r\n'
          'DTSTART;TZID="Europe/Prague":20240601T100000\r\nDTEND;VALUE=DATE:20240602\r\nSUMMARY:Porada\\, '
          'vedení\\; sklad\\nřádek\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;UNTIL=20241231T000000Z\r\n'
          'DESCRIPTION:dlouhý text přeložený na víc řádků aby se přelomil na sedmdesáti pěti oktetech a po\r\n'
          ' kračoval\r\nDURATION:P1DT2H30M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n')


def feed():
    seeds('feed', {
        'entry.xml': '<entry><dates><value>20240601T100000/20240601T113000</value></dates><summary><html>Jedna</html>'
                     '</summary><description><html><b>Tučně</b> a <i>kurzívou</i></html></description>'
                     '<location><value>Brno</value></location></entry>',
        'repeated.xml': '<entry><dates><value>20240603T100000/20240603T110000</value></dates><summary><html>Tři</html>'
                        '</summary><first-start><value>20240529T100000</value></first-start>'
                        '<rrule freq="WEEKLY" byday="MO,WE" interval="1" until="20240612"/></entry>',
        'monthly.xml': '<entry><dates><value>20240131T233000:20240201T003000</value></dates><summary><html>M</html>'
                       '</summary><rrule freq="MONTHLY" interval="0"/><description><html/></description></entry>',
        'page.xml': '<feed><entry><title>Jedna</title><link type="text/html" href="/e1"/></entry>'
                    '<link rel="next" href="feed2"/></feed>',
    })


def feedpage():
    """Pages as the feed tests serve them, and links of every kind a page may hold."""
    seeds('feedpage', {
        'page.xml': '<feed><entry><title>Jedna</title><link type="text/html" href="/e1"/></entry>'
                    '<entry><title>Bez odkazu</title></entry><link rel="next" href="feed2"/></feed>',
        'links.xml': '<feed><entry><link type="text/plain" href="/x"/><link type="text/html" href="../e2?a=1#b"/>'
                     '<link type="text/html" href="/druhy"/></entry><entry><link type="text/html" href="file:///etc/passwd"/>'
                     '</entry><entry><link type="text/html" href="HTTP://Jiny.example:8080/e%20f"/></entry><entry><link '
                     'type="text/html" href="//bez-schematu.example/x"/></entry><entry><link type="text/html" href=""/>'
                     '</entry><entry><link type="text/html" href="http:e3"/></entry><link rel="next" '
                     'href="ftp://kalendar.example/dalsi"/></feed>',
    })


def calendarxml():
    """The calendar's own XML export (as the export of the exchange test's items writes it), the same
    written by hand with numbers for code-list values, and an iCalendar tree kept as XML (the tree
    the project's reader makes of the icalendar target's own.ics, with a moved occurrence)."""
    own = ('<?xml version="1.0" encoding="UTF-8"?>\n<oBeacon><Appointments>'
           '<Appointment><subjec>Porada; &lt;sklad> &amp; "dvůr"</subjec><descpt/><wheris/><stazan>plánováno</stazan>'
           '<platod>13.5.2024 10:00:00</platod><platdo>13.5.2024 11:30:00</platdo><reptyp>jednou</reptyp>'
           '<repper>0</repper><repdet>0</repdet><repend/><typpla>událost</typpla><gpsloc/></Appointment>'
           '<Appointment><subjec>Kontrola</subjec><descpt>Sklad a dvůr</descpt><wheris>Brno</wheris>'
           '<stazan>plánováno</stazan><platod>3.6.2024 10:00:00</platod><platdo>3.6.2024 11:00:00</platdo>'
           '<reptyp>týdně</reptyp><repper>2</repper><repdet>20</repdet><repend>30.6.2024</repend>'
           '<typpla>událost</typpla><gpsloc/></Appointment>'
           '<Appointment><subjec>Dovolená</subjec><platod>12.5.2024</platod><platdo>13.5.2024</platdo>'
           '<reptyp>ročně</reptyp></Appointment></Appointments></oBeacon>\n')
    seeds('calendarxml', {
        'own.xml': own,
        'numbers.xml': '<oBeacon><Appointments><Appointment><SUBJEC>Měsíčně</SUBJEC><reptyp>4</reptyp>'
                       '<platdo>31.1.2024 11:00</platdo><platod>31.1.2024 10:00</platod><repdet>-1</repdet>'
                       '<neznamy>x</neznamy></Appointment></Appointments></oBeacon>',
        'tree.xml': '<VCALENDAR><VERSION>2.0</VERSION><PRODID>-//Office Beacon//CZ</PRODID><VEVENT><UID>1@beacon</UID>'
                    '<SUMMARY>Porada\\, vedení</SUMMARY><DTSTART attr="TZID=Europe/Prague">20240603T100000</DTSTART>'
                    '<DTEND attr="TZID=Europe/Prague">20240603T113000</DTEND><RRULE>FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;UNTIL=20241231T000000Z'
                    '<FREQ>WEEKLY</FREQ><INTERVAL>2</INTERVAL>'
                    '<BYDAY>MO,WE</BYDAY><UNTIL>20241231T000000Z</UNTIL></RRULE><EXDATE>20240605T100000</EXDATE>'
                    '</VEVENT><VEVENT><UID>1@beacon</UID><RECURRENCE-ID>20240610T100000</RECURRENCE-ID>'
                    '<DTSTART>20240611T120000</DTSTART><DURATION>PT1H</DURATION><SUMMARY>Přesunuto</SUMMARY>'
                    '</VEVENT></VCALENDAR>',
    })


def updatelist():
    seeds('updatelist', {
        'reply.xml':
            '<?xml version="1.0"?><reply><FILES><a><CAPTION>Opravy</CAPTION><url>http://h/p1.zip</url><id>11</id>'
            '<version>5</version><update>1</update><sha256>ABCDEF</sha256></a><b><caption>Nové sestavy</caption>'
            '<url>http://h/p2.zip</url><id>12</id><version></version><update>2</update></b><c><caption>Příklady'
            '</caption><url>http://h/p3.zip</url><id>13</id><version>x</version><update>3</update></c><d><caption>'
            'Neznámá</caption><url>http://h/p4.zip</url><id>14</id><update>9</update></d><e><caption>Bez čísla'
            '</caption><url>http://h/p5.zip</url><id>x1</id><update>1</update></e></FILES></reply>',
        'names.xml':
            '<reply><files><a><url>http://h/a/..%2F..%2Fetc%2Fpasswd</url><id>1</id><update>1</update></a>'
            '<b><url>https://h/.skryty.zip?x=1#y</url><id>2</id><update>1</update></b><c><url>p1.zip</url><id>3</id>'
            '<update>2</update></c><d><url>http://h/p1.zip</url><id>-4</id><update>1</update></d>'
            '<e><url>http://127.0.0.1:8080/live/updater0905.asp?eorgnaz=%s&amp;eorgprg=%s&amp;eversio=%d&amp;eorguid=%s'
            '</url><caption>Firma &lt;s.r.o.&gt; %_</caption><version>7</version><id>5</id></e></files></reply>',
    })


def zipped(entries):
    """A zip of (name, data, unix mode or None) entries."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, (2024, 5, 1, 10, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)
    return buffer.getvalue()


def package():
    seeds('package', {
        'sides.zip': zipped([('_Program Files/beacon.ini', b'[CLIENT]\nx=1\n', 0o100644),
                             ('_program files/sestavy/', b'', 0o40755),
                             ('_Program Files/sestavy/faktura.ar', b'<report/>', 0o100600),
                             ('_Common Files/data.xml', b'<a/>', None),
                             ('_Local Files/uzivatel.ini', b'', None),
                             ('jinde/readme.txt', b'vynecha se', None)]),
        'escape.zip': zipped([('_Program Files/../../mimo.txt', b'x', None)]),
        'absolute.zip': zipped([('/etc/mimo.txt', b'x', None), ('C:/mimo.txt', b'x', None)]),
        'backslash.zip': zipped([('_Program Files\\sub\\..\\..\\..\\mimo.txt', b'x', None)]),
        'link.zip': zipped([('_Program Files/odkaz', b'/etc/passwd', 0o120777)]),
        'device.zip': zipped([('_Program Files/fifo', b'', 0o10644)]),
        'dots.zip': zipped([('_Program Files/./a/./b.txt', b'x', None), ('_Program Files//c.txt', b'y', None)]),
    })


def connectionstring():
    strings = [
        'firma\njan\ntajne',
        'firma\njan\na;DRIVER={x}',
        'DRIVER={SQLite3};Database=/data/a.db\n\n',
        'DSN=firma;UID=u;PWD=p\njan\nx',
        'Provider=SQLOLEDB.1;Password=heslo;Persist Security Info=True;User ID=sa;Initial Catalog=beacon;'
        'Data Source=server\\SQLEXPRESS\n\n',
        'Provider=SQLNCLI11;Server=tcp:db.firma.cz,1533;Database=beacon;Encrypt=yes\njan\np;w',
        'Provider=MSOLEDBSQL;Data Source=(local);Integrated Security=SSPI;Initial Catalog=beacon\n\n',
        'Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\data\\firma.mdb;Persist Security Info=False\n\n',
        'Provider=MSDASQL.1;Extended Properties="DSN=firma;DATABASE=beacon"\njan\nx',
        'Provider=MSDASQL;Data Source=firma;User ID=jan;Password=x\n\n',
        ' Provider = SQLOLEDB ; Password=\'a;\'\'b\' ; Extended Properties="x=1;y=2";PWD={c}}d};\n\n',
        # An Access file in a folder with a blank, and user names only some drivers can be given.
        'Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/Moje data/firma.mdb\n\n',
        "firma\n'quoted'\np;w{1}",
        'firma\nsemi;colon\n{x',
        'DRIVER={SQLite3};Database=/data/a {b} c/t.db\nclose}brace\n Množství ',
    ]
    seeds('connectionstring', {'string%02d' % i: text for i, text in enumerate(strings)})
    regressions = folder('regressions', 'connectionstring')
    # A password and a user name that start with a quote: written without braces, the reader took
    # them for quoted values, so the driver got another password or refused an unclosed value.
    write(os.path.join(regressions, 'quotedpassword'), "firma\njan\n'abc'")
    write(os.path.join(regressions, 'quoteduser'), "firma\n\"jan\nx")
    write(os.path.join(regressions, 'openquote'), "Provider=MSDASQL;Data Source=firma\njan\n'abc")
    # A login holding ".dsn" made QtSql take a data source for a file data source.
    write(os.path.join(regressions, 'dsninlogin'), "firma\njan.dsn\nheslo.DSN")
    write(os.path.join(regressions, 'dsninpassworddriver'), "DRIVER={FreeTDS};SERVER=db\njan\nx.dsn")
    # A data source named with a quote first: its name goes bare, as the driver manager reads it.
    write(os.path.join(regressions, 'quotedsourcename'), b"'i\xff\x04'\n")


def clause():
    text = "ident in (select refeid from parval where syspar=9401 and valstr %s)"
    clauses = [
        '( ' + text % '= :qp1' + ' AND ' + text % 'LIKE :qp2' + ' )',
        "( ident in (select refeid from parval where syspar=9401 and valstr like '%O''Brien a syn%' and 1=1) )",
        '( NOT ( ' + text % '= :qp1' + ' OR ' + text % 'IS NULL' + ' ))',
        "1=1) OR (1=1", "a = 'neuzavřený", 'a = 1; DROP TABLE x', 'a = 1 -- konec', "a = q'<it's>'",
    ]
    inputs = {}
    for i, c in enumerate(clauses):
        inputs['clause%02d' % i] = '%s\n%s\n%s\n%s' % (c, ['=', ' not  like ', 'IS NOT', '=='][i % 4],
                                                     ['AND', 'or not', 'XOR', ''][i % 4], ['((', ' NOT (', ')', 'AND'][i % 4])
    seeds('clause', inputs)


def xmlfilter():
    seeds('xmlfilter', {
        'and-or': 'nazev\t1\tAlfa\t=\tOR\t(\t\nid\t0\t3\t>=\tAND\t\t)\n',
        'like': 'nazev\t1\t%a_\tLIKE\tAND\t\t\ncastka\t4\t10,5\t<>\tAND\t\t\n',
        'dates': 'datum\t2\t5.1.2024\t<\tOR\t\t\nkdy\t3\t\tIS NOT\tAND\t\t\n',
        'text-ops': 'nazev\t1\tAL\tCONTAINING\tAND\tNOT (\t)\nnazev\t1\tžlu\tSTARTING WITH\tAND\t\t\n',
        'refused': 'nikdo\t1\tx\t=\tAND\t((\t\naktivni\t8\tano\t=\tXOR\t\t\n',
    })


def positionalsql():
    corpus = folder('corpus', 'positionalsql')
    statements = [
        "SELECT a FROM t WHERE x = :x AND y = ':y' AND z = ? -- :komentar\n",
        "UPDATE t SET a = :a, b = :b WHERE c = :a /* :blok */ AND d::int = 1",
        "SELECT \"sloupec:jmeno\", q'<:uvnitr>' FROM rdb$database WHERE a = :p1x",
        "INSERT INTO t VALUES (:ident, :č, :_x, ::y, :)",
        "SELECT 'neuzavřený :x",
    ]
    for i, text in enumerate(statements):
        write(os.path.join(corpus, 'statement%02d.sql' % i), text)


def scripttext():
    corpus = folder('corpus', 'scripttext')
    inputs = [
        "SELECT a // komentář\r\nFROM t\r\nWHERE b = 'x // není komentář'\x1eAND c = 1 /* // ani tohle */\n",
        "'víceřádkový\rtext // uvnitř'\n// celý řádek\n\tx = \"a//b\"",
        "/* neuzavřený\n// komentář\x1e*/ y // z",
    ]
    for i, text in enumerate(inputs):
        write(os.path.join(corpus, 'script%02d' % i), text)


if __name__ == '__main__':
    mime()
    pop3()
    icalendar()
    feed()
    feedpage()
    calendarxml()
    updatelist()
    package()
    connectionstring()
    clause()
    xmlfilter()
    positionalsql()
    scripttext()
