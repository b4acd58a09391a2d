"""Writes the mail tests' corpus: real-world shapes of messages, each as an .eml file, and
expected.json with what Python's email package reads from each (subject, sender, the shown texts
in order, the attachments' names and SHA-256), the reference the import is compared with.
usage: make_corpus.py FOLDER"""
import base64
import hashlib
import json
import os
import sys
from email import policy
from email.parser import BytesParser

CRLF = b"\r\n"


def msg(*lines):
    return CRLF.join(l if isinstance(l, bytes) else l.encode("ascii") for l in lines) + CRLF


def b64(data):
    return base64.encodebytes(data).replace(b"\n", CRLF).rstrip(CRLF)


PDF = b"%PDF-1.4\n" + bytes(range(256)) * 8 + b"\n%%EOF\n"
PNG = b"\x89PNG\r\n\x1a\n" + bytes(reversed(range(256))) * 3
CSV = "kód;název;cena\r\n1;Šroub;2,50\r\n".encode("utf-8")

CORPUS = {
    "01-plain.eml": msg(
        "From: Jan Novak <jan.novak@example.test>",
        "To: Jana Dvorakova <jana.dvorakova@beacon-demo.example>",
        "Subject: Plain message",
        "Date: Mon, 07 Dec 2026 10:15:00 +0100",
        "Message-ID: <plain-1@example.test>",
        "Content-Type: text/plain; charset=us-ascii",
        "",
        "Hello,",
        "this is a plain message.",
        "",
        "Jan"),
    "02-alternative.eml": msg(
        "From: =?UTF-8?Q?Petra_Kov=C3=A1=C5=99ov=C3=A1?= <petra@example.test>",
        "To: jana.dvorakova@beacon-demo.example",
        "Subject: =?UTF-8?Q?Nab=C3=ADdka_=C5=BElu=C5=A5ou=C4=8Dk=C3=A9ho_kon=C4=9B?=",
        "Date: Tue, 08 Dec 2026 08:00:00 +0000",
        "MIME-Version: 1.0",
        'Content-Type: multipart/alternative; boundary="alt-1"',
        "",
        "--alt-1",
        "Content-Type: text/plain; charset=utf-8",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "P=C5=99=C3=ADli=C5=A1 =C5=BElu=C5=A5ou=C4=8Dk=C3=BD k=C5=AF=C5=88.",
        "--alt-1",
        "Content-Type: text/html; charset=utf-8",
        "Content-ID: <html-1@example.test>",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "<html><body><p>P=C5=99=C3=ADli=C5=A1 <b>=C5=BElu=C5=A5ou=C4=8Dk=C3=BD</b> k=C5=AF=C5=88.</p></body></html>",
        "--alt-1--"),
    "03-nested.eml": msg(
        "From: Stavebniny <info@stavebniny.example.test>",
        "To: Jana <jana.dvorakova@beacon-demo.example>, Petr <petr.svoboda@beacon-demo.example>",
        "Subject: =?iso-8859-2?Q?Objedn=E1vka_=E8._42?=",
        "Date: Wed, 09 Dec 2026 14:30:00 +0100",
        "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="mix"',
        "",
        "--mix",
        'Content-Type: multipart/alternative; boundary="alt"',
        "",
        "--alt",
        "Content-Type: text/plain; charset=iso-8859-2",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "Dobr=FD den, pos=EDl=E1me objedn=E1vku.",
        "--alt",
        'Content-Type: multipart/related; boundary="rel"',
        "",
        "--rel",
        "Content-Type: text/html; charset=iso-8859-2",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "<p>Dobr=FD den, pos=EDl=E1me <i>objedn=E1vku</i>.</p><img src=3D\"cid:logo\">",
        "--rel",
        "Content-Type: image/png; name=logo.png",
        "Content-ID: <logo>",
        "Content-Disposition: inline; filename=logo.png",
        "Content-Transfer-Encoding: base64",
        "",
        b64(PNG),
        "--rel--",
        "--alt--",
        "--mix",
        "Content-Type: application/pdf",
        "Content-Disposition: attachment; filename*=utf-8''Nab%C3%ADdka%20%C4%8D.%201.pdf",
        "Content-Transfer-Encoding: base64",
        "",
        b64(PDF),
        "--mix--"),
    "04-latin2.eml": msg(
        "From: =?ISO-8859-2?B?RnJhbnRpuWVrIMh1cg==?= <frantisek@example.test>",
        "To: jana.dvorakova@beacon-demo.example",
        "Subject: =?ISO-8859-2?Q?=AElu=BBou=E8k=FD_k=F9=F2_=FAp=ECl_=EF=E1belsk=E9_=F3dy?=",
        "Date: Thu, 10 Dec 2026 09:00:00 +0100",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=ISO-8859-2",
        "Content-Transfer-Encoding: 8bit",
        "",
        "P\xf8\xedli\xb9 \xbelu\xbbou\xe8k\xfd k\xf9\xf2 \xfap\xecl \xef\xe1belsk\xe9 \xf3dy.".encode("latin-1")),
    "05-cp1250.eml": msg(
        "From: =?windows-1250?Q?Old=F8ich_=8Aediv=FD?= <oldrich@example.test>",
        "To: jana.dvorakova@beacon-demo.example",
        "Subject: =?windows-1250?B?" + base64.b64encode("Faktura za září – Šedivý".encode("cp1250")).decode() + "?=",
        "Date: Fri, 11 Dec 2026 16:45:00 +0100",
        "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="b1250"',
        "",
        "--b1250",
        "Content-Type: text/plain; charset=windows-1250",
        "Content-Transfer-Encoding: 8bit",
        "",
        "Zasíláme fakturu za září. Šedivý – účetní.".encode("cp1250"),
        "--b1250",
        'Content-Type: text/csv; charset=utf-8; name="=?utf-8?B?' + base64.b64encode("ceník.csv".encode()).decode() + '?="',
        'Content-Disposition: attachment; filename="=?utf-8?B?' + base64.b64encode("ceník.csv".encode()).decode() + '?="',
        "Content-Transfer-Encoding: base64",
        "",
        b64(CSV),
        "--b1250--"),
    "06-nodate.eml": msg(
        "From: someone@example.test",
        "To: jana.dvorakova@beacon-demo.example",
        "Subject: Without a date",
        "Content-Type: text/plain; charset=utf-8",
        "Content-Transfer-Encoding: base64",
        "",
        b64("Zpráva bez data – UTF-8 v base64.\r\nDruhý řádek.".encode())),
    "07-broken-boundary.eml": msg(
        "From: broken@example.test",
        "To: jana.dvorakova@beacon-demo.example",
        "Subject: Broken boundary",
        "Date: Sat, 12 Dec 2026 12:00:00 +0100",
        "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="never-closed"',
        "",
        "--never-closed",
        "Content-Type: text/plain; charset=us-ascii",
        "",
        "The closing boundary of this message is missing.",
        "--never-closed",
        "Content-Type: application/octet-stream; name=data.bin",
        "Content-Disposition: attachment; filename=data.bin",
        "Content-Transfer-Encoding: base64",
        "",
        b64(bytes(range(200)))),
    "08-hostile-names.eml": msg(
        "From: attacker@example.test",
        "To: jana.dvorakova@beacon-demo.example",
        "Subject: Hostile names",
        "Date: Sat, 12 Dec 2026 13:00:00 +0100",
        "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="h"',
        "",
        "--h",
        "Content-Type: text/plain; charset=us-ascii",
        "",
        "See attachments.",
        "--h",
        'Content-Type: application/octet-stream; name="../../etc/passwd"',
        'Content-Disposition: attachment; filename="../../etc/passwd"',
        "Content-Transfer-Encoding: base64",
        "",
        b64(b"root:x:0:0::/root:/bin/sh\n"),
        "--h",
        "Content-Type: application/octet-stream",
        "Content-Disposition: attachment; filename*=utf-8''evil%0D%0Aname%07.txt",
        "Content-Transfer-Encoding: base64",
        "",
        b64(b"control characters in the name"),
        "--h--"),
}


def strip_text(text):
    return text.replace("\r\n", "\n").rstrip("\n")


def expected(data):
    m = BytesParser(policy=policy.default).parsebytes(data)
    shown, attachments = [], []
    for part in m.walk():
        if part.is_multipart():
            continue
        ctype = part.get_content_type()
        disposition = (part.get_content_disposition() or "").lower()
        if ctype in ("text/plain", "text/html") and disposition != "attachment":
            shown.append({"kind": ctype, "text": strip_text(part.get_content())})
            continue
        name = part.get_filename()
        if name is None and disposition != "attachment":
            continue
        payload = part.get_payload(decode=True) or b""
        attachments.append({"name": name or "", "sha256": hashlib.sha256(payload).hexdigest()})
    return {"subject": str(m["subject"] or ""), "from": str(m["from"] or ""),
            "has_date": m["date"] is not None, "shown": shown, "attachments": attachments}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    result = {}
    for name, data in CORPUS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        result[name] = expected(data)
    with open(os.path.join(folder, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(result, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
