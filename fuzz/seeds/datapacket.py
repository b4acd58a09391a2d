#!/usr/bin/python3
"""Seeds and regression inputs of the fuzz target datapacket (run from anywhere; writes into
fuzz/corpus/datapacket/ and fuzz/regressions/datapacket/ beside this folder).

Seeds are small XML table files that reach every column type, both encodings and the counter;
regressions are inputs an XML reader must refuse without expanding or recursing without end.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)


def folder(kind):
    path = os.path.join(FUZZ, kind, 'datapacket')
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        os.remove(os.path.join(path, name))
    return path


EVERY_TYPE = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<DATAPACKET Version="2.0">
<METADATA>
<FIELDS>
<FIELD attrname="ident" fieldtype="i4" SUBTYPE="Autoinc" required="true"/>
<FIELD attrname="nazev" fieldtype="string" WIDTH="40"/>
<FIELD attrname="mala" fieldtype="i2"/>
<FIELD attrname="slovo" fieldtype="ui2"/>
<FIELD attrname="velke" fieldtype="i8"/>
<FIELD attrname="ano" fieldtype="boolean"/>
<FIELD attrname="castka" fieldtype="r8" WIDTH="15" DECIMALS="2"/>
<FIELD attrname="mena" fieldtype="r8" SUBTYPE="Money"/>
<FIELD attrname="bcd" fieldtype="fixed" WIDTH="18" DECIMALS="4"/>
<FIELD attrname="datum" fieldtype="date"/>
<FIELD attrname="cas" fieldtype="time"/>
<FIELD attrname="kdy" fieldtype="dateTime"/>
<FIELD attrname="poznamka" fieldtype="bin.hex" SUBTYPE="Text"/>
<FIELD attrname="format" fieldtype="bin.hex" SUBTYPE="Formatted"/>
<FIELD attrname="data" fieldtype="bin.hex" SUBTYPE="Binary"/>
<FIELD attrname="jine" fieldtype="ui4" readonly="true"/>
</FIELDS>
<PARAMS AUTOINCVALUE="3" LCID="1029"/>
</METADATA>
<ROWDATA>
<ROW ident="1" nazev="\u017dlu\u0165ou\u010dk\u00fd &amp; &lt;k\u016f\u0148&gt;" mala="-32768" slovo="65535" velke="-9223372036854775807" ano="TRUE" castka="1234.5" mena="0.1" bcd="-1234.5678" datum="20240105" cas="10:30:15250" kdy="20240331T02:30:00000" poznamka="\u0159\u00e1dek&#13;&#10;&#9;dal\u0161\u00ed" format="  x  " data="AAH/IGJpbmFyeQ==" jine="4000000000"/>
<ROW ident="2" RowState="4"/>
<ROW/>
</ROWDATA>
</DATAPACKET>
'''

CP1250 = ('<DATAPACKET><METADATA><FIELDS><FIELD attrname="nazev" fieldtype="string" WIDTH="30"/></FIELDS>'
          '</METADATA><ROWDATA><ROW nazev="P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd"/></ROWDATA></DATAPACKET>')

DECLARED_1250 = '<?xml version="1.0" encoding="windows-1250"?>\n' + CP1250

EMPTY = '<DATAPACKET Version="2.0"><METADATA><FIELDS/></METADATA><ROWDATA/></DATAPACKET>'

LAUGHS = ('<?xml version="1.0"?>\n<!DOCTYPE DATAPACKET [\n<!ENTITY a "aaaaaaaaaa">\n'
          + ''.join('<!ENTITY %s "%s">\n' % (chr(98 + i), ('&%s;' % chr(97 + i)) * 10) for i in range(8))
          + ']>\n<DATAPACKET><METADATA><FIELDS><FIELD attrname="x" fieldtype="string"/></FIELDS></METADATA>'
          '<ROWDATA><ROW x="&i;"/></ROWDATA></DATAPACKET>')

DEEP = '<DATAPACKET><METADATA><FIELDS>' + '<FIELD attrname="n" fieldtype="nested"><FIELDS>' * 2000 + '</DATAPACKET>'

CHANGE_LOG = ('<DATAPACKET><METADATA><FIELDS><FIELD attrname="a" fieldtype="i4"/></FIELDS>'
              '<PARAMS CHANGE_LOG="1 0 8"/></METADATA><ROWDATA><ROW RowState="1" a="1"/><ROW RowState="8" a="2"/>'
              '</ROWDATA></DATAPACKET>')

seeds = folder('corpus')
for name, text, encoding in (('every_type.xml', EVERY_TYPE, 'utf-8'), ('cp1250.xml', CP1250, 'cp1250'),
                             ('declared_1250.xml', DECLARED_1250, 'cp1250'), ('empty.xml', EMPTY, 'utf-8')):
    with open(os.path.join(seeds, name), 'wb') as f:
        f.write(text.encode(encoding))
regressions = folder('regressions')
for name, text in (('entity_expansion.xml', LAUGHS), ('deep_nesting.xml', DEEP), ('change_log.xml', CHANGE_LOG)):
    with open(os.path.join(regressions, name), 'wb') as f:
        f.write(text.encode('utf-8'))
