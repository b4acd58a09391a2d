"""Reads one message as Python's email package does and prints it as JSON: subject, From, To,
the text of the first text/plain part and the attachments' names with SHA-256.
usage: read_mail.py FILE"""
import hashlib
import json
import sys
from email import policy
from email.parser import BytesParser

with open(sys.argv[1], "rb") as f:
    m = BytesParser(policy=policy.default).parse(f)
body = m.get_body(preferencelist=("plain",))
out = {
    "subject": str(m["subject"] or ""),
    "from": str(m["from"] or ""),
    "to": str(m["to"] or ""),
    "date": m["date"] is not None,
    "message_id": str(m["message-id"] or ""),
    "body": body.get_content().replace("\r\n", "\n").rstrip("\n") if body is not None else None,
    "attachments": [{"name": p.get_filename(), "sha256": hashlib.sha256(p.get_payload(decode=True)).hexdigest()}
                    for p in m.iter_attachments()],
}
print(json.dumps(out, ensure_ascii=False))
