"""Reads a Word package the way an independent program sees it and prints JSON: the main part's
content type, what python-docx makes of it (paragraph texts, runs with bold/italic, table cells),
and, from the raw XML, the text form fields, bookmarks and cell shading.

usage: read_docx.py FILE
"""
import hashlib
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"


def form_fields(root):
    """Name and shown text of every FORMTEXT field, in the order the fields begin."""
    fields, stack, order = [], [], 0
    for el in root.iter():
        if el.tag == W + "fldChar":
            kind = el.get(W + "fldCharType")
            if kind == "begin":
                name = el.find(W + "ffData/" + W + "name")
                stack.append({"order": order, "name": None if name is None else name.get(W + "val"),
                              "instr": "", "result": None})
                order += 1
            elif kind == "separate" and stack:
                stack[-1]["result"] = ""
            elif kind == "end" and stack:
                done = stack.pop()
                if done["instr"].split()[:1] == ["FORMTEXT"]:
                    fields.append(done)
        elif el.tag == W + "instrText" and stack and stack[-1]["result"] is None:
            stack[-1]["instr"] += el.text or ""
        elif stack:
            text = None
            if el.tag == W + "t":
                text = el.text or ""
            elif el.tag == W + "tab":
                text = "\t"
            elif el.tag in (W + "br", W + "cr"):
                text = "\n"
            elif el.tag == W + "p":
                text = "\n"
            if text is not None:
                for open_field in stack:  # an outer field shows an inner one's text too
                    if open_field["result"] is not None:
                        open_field["result"] += text
    fields.sort(key=lambda f: f["order"])
    return [[f["name"] or "", f["result"] or ""] for f in fields]


def main():
    path = sys.argv[1]
    out = {}
    with zipfile.ZipFile(path) as z:
        types = ET.fromstring(z.read("[Content_Types].xml"))
        for o in types.iter(CT + "Override"):
            if o.get("PartName") == "/word/document.xml":
                out["content_type"] = o.get("ContentType")
        root = ET.fromstring(z.read("word/document.xml"))
        out["names"] = z.namelist()
        out["digests"] = {n: hashlib.sha256(z.read(n)).hexdigest() for n in z.namelist()}
    out["fields"] = form_fields(root)
    out["bookmarks"] = [b.get(W + "name") for b in root.iter(W + "bookmarkStart")]
    out["bookmark_ids"] = [b.get(W + "id") for b in root.iter(W + "bookmarkStart")]
    out["shading"] = [[[(s.get(W + "fill") if s is not None else None) for s in
                        [tc.find(W + "tcPr/" + W + "shd")]][0] for tc in tr.findall(W + "tc")]
                      for tbl in root.iter(W + "tbl") for tr in tbl.findall(W + "tr")]
    out["header_rows"] = [tr.find(W + "trPr/" + W + "tblHeader") is not None
                          for tbl in root.iter(W + "tbl") for tr in tbl.findall(W + "tr")]
    try:
        import docx
        d = docx.Document(path)
        out["docx_ok"] = True
        out["paragraphs"] = [p.text for p in d.paragraphs]
        out["runs"] = [[r.text, bool(r.bold), bool(r.italic)] for p in d.paragraphs for r in p.runs]
        out["tables"] = [[[c.text for c in row.cells] for row in t.rows] for t in d.tables]
        out["cell_runs"] = [[[[r.text, bool(r.bold), bool(r.italic)] for p in c.paragraphs for r in p.runs]
                             for c in row.cells] for t in d.tables for row in t.rows]
    except Exception as e:  # python-docx refuses anything but a document
        out["docx_ok"] = False
        out["docx_error"] = str(e)
    print(json.dumps(out, ensure_ascii=False))


main()
