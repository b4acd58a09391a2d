"""Writes the malformed-MIME fixture: each shape as NAME.eml and, beside it, NAME.txt with the text
Python's email package reads from the same bytes (its text/plain leaves that are not attachments,
each without its final line breaks, joined by one line break; line ends as "\\n"). The import must
store that text as the body. Run with Debian's /usr/bin/python3 from this folder; the files are
kept in the repository, so a later Python changes nothing until it is run again.
usage: make_malformed.py [FOLDER]"""
import os
import sys
from email import policy
from email.parser import BytesParser

CRLF = b"\r\n"


def msg(*lines):
    return CRLF.join(l if isinstance(l, bytes) else l.encode("ascii") for l in lines) + CRLF


HEAD = ("From: Odesilatel <sender@malformed.test>", "To: jana.dvorakova@beacon-demo.example")

CASES = {
    # A type without its subtype: text/plain to RFC 2045 and to Python.
    "type-text-alone": msg(*HEAD, "Subject: type text alone", "Content-Type: text", "", "Body of a text part.", "Second line."),
    "type-text-alone-charset": msg(*HEAD, "Subject: type text with a charset", "Content-Type: text; charset=iso-8859-2",
                                   "Content-Transfer-Encoding: 8bit", "", b"Dobr\xfd den, \xbelu\xbbou\xe8k\xfd k\xf9\xf2."),
    "type-text-alone-in-part": msg(*HEAD, "Subject: type text in a part", "MIME-Version: 1.0",
                                   'Content-Type: multipart/mixed; boundary="q"', "", "--q", "Content-Type: text; charset=utf-8",
                                   "Content-Transfer-Encoding: quoted-printable", "", "part =C4=8Dt=C3=BD text", "--q--"),
    # Headers followed at once by the body.
    "no-blank-line": msg(*HEAD, "Subject: no blank line", "Content-Type: text/plain",
                         "Hello, this line ends the headers.", "Second line."),
    # A line without a colon among the headers ends them: it and all after it are the body.
    "damaged-header-line": msg(*HEAD, "Subject: damaged header", "Content-Type: text/plain", "X-Bad header without colon",
                               "", "body after the damaged line"),
    "header-name-with-blank": msg(*HEAD, "Subject: header name with a blank", "Content-Type : text/html", "",
                                  "<p>not html: the type was never read</p>"),
    # No headers at all.
    "no-headers": msg("Hello with no headers at all.", "Second line."),
    # A part whose headers run into its text.
    "part-without-blank-line": msg(*HEAD, "Subject: part without blank line", "MIME-Version: 1.0",
                                   'Content-Type: multipart/mixed; boundary="p"', "", "--p", "Content-Type: text/plain",
                                   "the part's text starts here", "and goes on", "--p--"),
    # Lines that begin like the boundary but are none.
    "boundary-like-lines": msg(*HEAD, "Subject: boundary-like lines", "MIME-Version: 1.0",
                               'Content-Type: multipart/mixed; boundary="XYZ"', "", "--XYZ", "Content-Type: text/plain", "",
                               "line one", "--XYZ is how the boundary starts", "--XYZZY too", "   --XYZ indented",
                               "--XYZ--not the end", "line last", "--XYZ--"),
    "boundary-prefix-nested": msg(*HEAD, "Subject: nested boundary prefix", "MIME-Version: 1.0",
                                  'Content-Type: multipart/mixed; boundary="b"', "", "--b",
                                  'Content-Type: multipart/alternative; boundary="b2"', "", "--b2", "Content-Type: text/plain", "",
                                  "inner text", "--b-not a boundary", "--b2--", "--b--"),
}


def expected(data):
    message = BytesParser(policy=policy.default).parsebytes(data)
    texts = []
    for part in message.walk():
        if part.is_multipart() or part.is_attachment() or part.get_content_type() != "text/plain":
            continue
        texts.append(part.get_content().replace("\r\n", "\n").rstrip("\n"))
    return "\n".join(texts)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, data in CASES.items():
        with open(os.path.join(folder, name + ".eml"), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, name + ".txt"), "w", encoding="utf-8", newline="\n") as f:
            f.write(expected(data))


main()
