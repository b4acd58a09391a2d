"""A small plain POP3 server for the mail import tests whose LIST understates one message: message 1
is listed at 100 octets but is 2 MB long; message 2 is small and listed right. Any user and password
log in; nothing is deleted. Prints its port on the first line, then one line per command it is
sent (the password never), so a test can count what was fetched.
usage: understatedpop3.py"""
import socketserver
import sys

from scriptedpop3 import multiline, serve


def message(subject, body):
    return ("From: sender@understated.test\r\nTo: jana.dvorakova@beacon-demo.example\r\nSubject: " + subject
            + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n").encode("ascii")


MESSAGES = {1: (b"understated-1", message("understated", ("x" * 998 + "\r\n") * 2100), 100),
            2: (b"honest-2", message("honest", "Small text."), None)}


def headers(data):
    return data[:data.index(b"\r\n\r\n") + 4]



class Session(socketserver.StreamRequestHandler):
    def send(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def handle(self):
        self.send(b"+OK understated POP3 ready\r\n")
        for raw in self.rfile:
            command = raw.strip().decode("ascii", "replace")
            verb = command.split(" ")[0].upper()
            print("PASS ***" if verb == "PASS" else command, flush=True)
            args = command.split(" ")[1:]
            if verb == "CAPA":
                self.send(b"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n")
            elif verb in ("USER", "PASS", "NOOP", "DELE", "RSET"):
                self.send(b"+OK\r\n")
            elif verb == "STAT":
                self.send(b"+OK %d 0\r\n" % len(MESSAGES))
            elif verb == "UIDL":
                self.send(b"+OK\r\n" + b"".join(b"%d %s\r\n" % (n, m[0]) for n, m in MESSAGES.items()) + b".\r\n")
            elif verb == "LIST":
                self.send(b"+OK\r\n" + b"".join(b"%d %d\r\n" % (n, m[2] if m[2] is not None else len(m[1]))
                                                 for n, m in MESSAGES.items()) + b".\r\n")
            elif verb in ("TOP", "RETR") and args and args[0].isdigit() and int(args[0]) in MESSAGES:
                data = MESSAGES[int(args[0])][1]
                try:
                    self.send(b"+OK\r\n" + multiline(headers(data) if verb == "TOP" else data))
                except OSError:
                    return  # the client stopped reading: it took the message for too long
            elif verb == "QUIT":
                self.send(b"+OK bye\r\n")
                return
            else:
                self.send(b"-ERR unknown command\r\n")


serve(Session)
