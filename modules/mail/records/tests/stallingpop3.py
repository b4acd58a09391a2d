"""A small plain POP3 server for the tests of stopping the mail service mid-message. It serves
COUNT small messages and, as message 2, a large one; in the first session the RETR of message 2
goes wrong as MODE says, later sessions serve it whole at full speed:
  stall  half of message 2 is sent, then nothing more until the client goes;
  slow   message 2 is 50 MB, sent at about 4 MB a second.
When message 2 starts to go wrong it prints "MID-RETR" on a line of its own. Deletions take effect
at QUIT, for every later session. Any user and password log in. Listens on PORT (any free one
when it is 0 or not given) and prints its port on the first line.
usage: stallingpop3.py MODE COUNT [PORT]"""
import socketserver
import sys
import threading
import time

from scriptedpop3 import multiline, serve

mode, count = sys.argv[1], int(sys.argv[2])
port = int(sys.argv[3]) if len(sys.argv) > 3 else 0


def message(n, body):
    return ("From: Odesilatel %d <odesilatel%d@zastaveni.test>\r\nTo: jana.dvorakova@beacon-demo.example\r\n"
            "Subject: zastaveni %d\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" % (n, n, n)).encode("ascii") + body + b"\r\n"


BIG_LINE = b"x" * 998 + b"\r\n"
BIG_BODY = BIG_LINE * (50 * 1024 * 1024 // len(BIG_LINE) if mode == "slow" else 2000)
MESSAGES = {n: (b"zastaveni-%d" % n, message(n, BIG_BODY if n == 2 else b"Text %d." % n)) for n in range(1, count + 1)}
state = {"sessions": 0}
lock = threading.Lock()



class Session(socketserver.StreamRequestHandler):
    def send(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def send_badly(self, data):
        print("MID-RETR", flush=True)
        if mode == "stall":
            self.send(data[:len(data) // 2])
            while self.rfile.read(1):  # nothing more until the client goes
                pass
            raise OSError("client gone")
        step = 64 * 1024
        for i in range(0, len(data), step):
            self.send(data[i:i + step])
            time.sleep(step / (4 * 1024 * 1024))

    def handle(self):
        with lock:
            state["sessions"] += 1
            first = state["sessions"] == 1
        deleted = set()
        self.send(b"+OK stalling POP3 ready\r\n")
        try:
            for raw in self.rfile:
                command = raw.strip().decode("ascii", "replace")
                verb = command.split(" ")[0].upper()
                args = command.split(" ")[1:]
                with lock:
                    live = dict(MESSAGES)
                if verb == "CAPA":
                    self.send(b"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n")
                elif verb in ("USER", "PASS", "NOOP", "RSET"):
                    self.send(b"+OK\r\n")
                elif verb == "STAT":
                    self.send(b"+OK %d 0\r\n" % len(live))
                elif verb == "UIDL":
                    self.send(b"+OK\r\n" + b"".join(b"%d %s\r\n" % (n, m[0]) for n, m in live.items()) + b".\r\n")
                elif verb == "LIST":
                    self.send(b"+OK\r\n" + b"".join(b"%d %d\r\n" % (n, len(m[1])) for n, m in live.items()) + b".\r\n")
                elif verb == "DELE" and args and args[0].isdigit() and int(args[0]) in live:
                    deleted.add(int(args[0]))
                    self.send(b"+OK\r\n")
                elif verb in ("TOP", "RETR") and args and args[0].isdigit() and int(args[0]) in live:
                    number = int(args[0])
                    data = b"+OK\r\n" + multiline(live[number][1])
                    if verb == "RETR" and number == 2 and first:
                        self.send_badly(data)
                    else:
                        self.send(data)
                elif verb == "QUIT":
                    with lock:
                        for number in deleted:
                            MESSAGES.pop(number, None)
                    self.send(b"+OK bye\r\n")
                    return
                else:
                    self.send(b"-ERR unknown command\r\n")
        except OSError:
            return


serve(Session, port)
