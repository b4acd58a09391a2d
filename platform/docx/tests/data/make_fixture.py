"""Writes the Word packages the tests start from, with nothing but zipfile, so the fixtures do not
depend on the code under test.

usage: make_fixture.py VARIANT OUTPUT
"""
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
W14 = "http://schemas.microsoft.com/office/word/2010/wordml"
DOC_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
TEMPLATE_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"
MACRO_TEMPLATE_TYPE = "application/vnd.ms-word.template.macroEnabledTemplate.main+xml"


def content_types(main_type):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" ContentType="%s"/>'
            '</Types>' % main_type)


RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="word/document.xml"/></Relationships>')


def document(body):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<w:document xmlns:w="%s" xmlns:w14="%s" '
            'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="w14">'
            '<w:body>%s<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
            '<w:pgMar w:top="1417" w:right="1417" w:bottom="1417" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/>'
            '</w:sectPr></w:body></w:document>' % (W, W14, body))


def run(text, props=""):
    rpr = "<w:rPr>%s</w:rPr>" % props if props else ""
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (rpr, text)


def begin(name=None, kind="textInput"):
    ff = ""
    if name is not None:
        ff = '<w:ffData><w:name w:val="%s"/><w:enabled/><w:calcOnExit w:val="0"/><w:%s/></w:ffData>' % (name, kind)
    else:
        ff = '<w:ffData><w:enabled/><w:calcOnExit w:val="0"/><w:%s/></w:ffData>' % kind
    return '<w:r><w:fldChar w:fldCharType="begin">%s</w:fldChar></w:r>' % ff


def instr(text):
    return '<w:r><w:instrText xml:space="preserve"> %s </w:instrText></w:r>' % text


PLAIN_BEGIN = '<w:r><w:fldChar w:fldCharType="begin"/></w:r>'
SEP = '<w:r><w:fldChar w:fldCharType="separate"/></w:r>'
END = '<w:r><w:fldChar w:fldCharType="end"/></w:r>'


def form_field(name, result_runs, bookmark_id=None):
    field = begin(name) + instr("FORMTEXT") + SEP + result_runs + END
    if bookmark_id is None:
        return field
    return ('<w:bookmarkStart w:id="%d" w:name="%s"/>' % (bookmark_id, name)) + field + \
        ('<w:bookmarkEnd w:id="%d"/>' % bookmark_id)


def p(content):
    return "<w:p>%s</w:p>" % content


SHADE = '<w:shd w:val="clear" w:color="auto" w:fill="D9D9D9"/>'


def cell(text, shaded=False, props=""):
    tcpr = '<w:tcPr><w:tcW w:w="4536" w:type="dxa"/>%s</w:tcPr>' % (SHADE if shaded else "")
    return '<w:tc>%s<w:p w14:paraId="1A2B3C4D">%s</w:p></w:tc>' % (tcpr, run(text, props))


def form_body():
    return "".join([
        p(run("Zákazník: ") + form_field("Zakaznik", run("jméno"), 0) + run(" konec")),
        # the result split over runs of its own formatting
        p(run("Částka: ") + form_field("Castka", run("12", "<w:b/>") + run("3", "<w:b/>") + run(",50", "<w:i/>"), 1)),
        # a result over two paragraphs, with text after the field
        "<w:p>" + run("Poznámka: ") + begin("Poznamka") + instr("FORMTEXT") + SEP + run("řádek 1") + "</w:p>"
        + "<w:p>" + run("řádek 2") + END + run(" za polem") + "</w:p>",
        # an empty field as Word writes it
        p(run("Prázdné: ") + form_field("Prazdne", run("\u2002" * 5))),
        # a field without a result part
        p(run("Bez výsledku: ") + begin("BezVysledku") + instr("FORMTEXT") + END),
        # fields that are not text form fields
        p(run("Strana ") + PLAIN_BEGIN + instr("PAGE") + SEP + run("1") + END),
        p(begin("Zaskrtnuto", "checkBox") + instr("FORMCHECKBOX") + SEP + END),
        # a text form field without a name
        p(begin(None) + instr("FORMTEXT") + SEP + run("bez jména") + END),
        # a bookmark over plain text, and a lone space run
        p('<w:bookmarkStart w:id="7" w:name="Adresa"/>' + run("Dlouhá 5, Praha") + '<w:bookmarkEnd w:id="7"/>'),
        p(run("A") + run(" ") + run("B")),
        '<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>'
        '<w:tblGrid><w:gridCol w:w="4536"/><w:gridCol w:w="4536"/></w:tblGrid>'
        '<w:tr><w:trPr><w:tblHeader/></w:trPr>' + cell("Položka", props="<w:b/>") + cell("Cena", props="<w:b/>") + '</w:tr>'
        '<w:tr>' + cell("Šroub", True, "<w:i/>") + cell("10", True, "<w:i/>") + '</w:tr>'
        '</w:tbl>',
        p(run("Konec dokumentu")),
    ])


def nested_body():
    return "".join([
        p(begin("Vnejsi") + instr("FORMTEXT") + SEP + run("x")
          + begin("Vnitrni") + instr("FORMTEXT") + SEP + run("y") + END
          + run("z") + END),
        p(form_field("Posledni", run("p"))),
    ])


def write(path, main_type, body, extra=None):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", content_types(main_type))
        z.writestr("_rels/.rels", RELS)
        z.writestr("word/document.xml", document(body))
        for name, data in (extra or []):
            z.writestr(zipfile.ZipInfo(name), data)


def python_docx_document(out):
    """A document as python-docx makes it from its own Word-made default: every usual part (styles,
    settings, theme, fonts, properties), a styled table and a text form field."""
    import docx
    from docx.oxml import parse_xml
    from docx.oxml.ns import nsdecls

    d = docx.Document()
    d.add_heading("Objednávka", level=1)
    para = d.add_paragraph("Číslo objednávky: ")
    for fragment in [begin("Cislo"), instr("FORMTEXT"), SEP, run("\u2002" * 5), END]:
        para._p.append(parse_xml(fragment.replace("<w:r>", "<w:r %s>" % nsdecls("w"), 1)))
    para.add_run(" (interní)")
    table = d.add_table(rows=2, cols=2)
    table.style = "Table Grid"
    for r, values in enumerate([("Položka", "Množství"), ("Ventil", "4")]):
        for c, value in enumerate(values):
            table.cell(r, c).text = value
    d.save(out)


def main():
    variant, out = sys.argv[1], sys.argv[2]
    if variant == "form":
        write(out, TEMPLATE_TYPE, form_body())
    elif variant == "nested":
        write(out, TEMPLATE_TYPE, nested_body())
    elif variant == "nofields":
        write(out, TEMPLATE_TYPE, p(run("Jen text")))
    elif variant == "pydocx":
        python_docx_document(out)
    elif variant == "link":
        write(out, TEMPLATE_TYPE, p(run("x")))
        with zipfile.ZipFile(out, "a") as z:
            link = zipfile.ZipInfo("word/media/link.png")
            link.create_system = 3
            link.external_attr = 0o120777 << 16
            z.writestr(link, "/etc/passwd")
    elif variant == "deep":
        write(out, TEMPLATE_TYPE, "<w:customXml>" * 5000 + p(run("x")) + "</w:customXml>" * 5000)
    elif variant == "macro":
        write(out, MACRO_TEMPLATE_TYPE, p(run("x")))
    elif variant == "dotdot":
        write(out, TEMPLATE_TYPE, p(run("x")), [("word/../../evil.txt", "x")])
    elif variant == "absolute":
        write(out, TEMPLATE_TYPE, p(run("x")), [("/tmp/evil.txt", "x")])
    elif variant == "nomain":
        with zipfile.ZipFile(out, "w") as z:
            z.writestr("[Content_Types].xml", content_types(DOC_TYPE))
            z.writestr("_rels/.rels", RELS)
    elif variant == "dtd":
        with zipfile.ZipFile(out, "w") as z:
            z.writestr("[Content_Types].xml", content_types(DOC_TYPE))
            z.writestr("_rels/.rels", RELS)
            z.writestr("word/document.xml", '<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaa">]>'
                       '<w:document xmlns:w="%s"><w:body><w:p><w:r><w:t>&a;</w:t></w:r></w:p></w:body></w:document>' % W)
    elif variant == "duplicate":
        # the same part twice, the second time in other case
        write(out, TEMPLATE_TYPE, p(run("x")), [("word/media/a.png", "1"), ("WORD/Media/A.png", "2")])
    elif variant == "manyentries":
        # one entry more than the reader takes
        write(out, TEMPLATE_TYPE, p(run("x")), [("word/media/%05d.png" % i, "") for i in range(10000 - 2)])
    elif variant == "corrupt":
        write(out, TEMPLATE_TYPE, form_body())
        with open(out, "rb") as f:
            data = f.read()
        with open(out, "wb") as f:
            f.write(data[: len(data) // 2])
    elif variant == "ole":
        with open(out, "wb") as f:
            f.write(bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 504)
    elif variant == "text":
        with open(out, "w") as f:
            f.write("Toto není dokument.\n")
    else:
        raise SystemExit("unknown variant " + variant)


main()
