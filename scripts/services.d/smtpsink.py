"""The SMTP server of the mail tests: aiosmtpd on loopback with STARTTLS on one port and implicit
TLS on another, AUTH PLAIN/LOGIN for one login, and refusals on demand:
  RCPT TO a recipient at refuse.test          -> 550
  DATA whose text holds "X-Test-Refuse-Data"  -> 554 over two lines
Every accepted message is written to SPOOL/<first recipient, lower case>/NNNNNN.eml with a
.env file beside it (MAIL FROM and the recipients, one a line)."""
import argparse
import asyncio
import itertools
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Sink:
    def __init__(self, spool):
        self.spool = spool
        self.counter = itertools.count(1)
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@refuse.test"):
            return "550 5.1.1 Recipient refused by the test server"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if b"X-Test-Refuse-Data" in envelope.content:
            return "554-5.6.0 Message refused by the test server:\r\n554 5.6.0 its text holds the refusing mark"
        box = os.path.join(self.spool, os.path.basename(envelope.rcpt_tos[0].lower()))
        with self.lock:
            os.makedirs(box, exist_ok=True)
            number = next(self.counter)
            base = os.path.join(box, "%06d" % number)
            with open(base + ".tmp", "wb") as f:
                f.write(envelope.content)
            with open(base + ".env", "w") as f:
                f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
            os.rename(base + ".tmp", base + ".eml")
        return "250 2.0.0 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--tls-port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--spool", required=True)
    args = parser.parse_args()
    with open(args.password_file) as f:
        password = f.read().strip()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user \
            and auth_data.password.decode() == password
        return AuthResult(success=ok)

    starttls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    starttls.load_cert_chain(args.cert, args.key)
    implicit = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    implicit.load_cert_chain(args.cert, args.key)
    sink = Sink(args.spool)
    common = dict(authenticator=authenticator, auth_require_tls=False, data_size_limit=64 * 1024 * 1024)
    plain = Controller(sink, hostname="127.0.0.1", port=args.port, tls_context=starttls, **common)
    tls = Controller(sink, hostname="127.0.0.1", port=args.tls_port, ssl_context=implicit, **common)
    plain.start()
    tls.start()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    plain.stop()
    tls.stop()


if __name__ == "__main__":
    main()
