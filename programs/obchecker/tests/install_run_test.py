"""The updater's unattended run as a process: obchecker SETTINGS url ADDRESS install, against an
update server on loopback, in a scratch program folder, without a display.

A good package is installed, acknowledged and the exit code is 0; a package with an entry that
climbs out of the folder is refused: exit code 1, the installation unchanged, no receipt. A list
that cannot be fetched or read (server down, not XML, an entity bomb, too long, endless, cut off)
ends with 1 and the reason.
"""
import http.server
import io
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import zipfile

obchecker = sys.argv[1]
requests = []
answers = {}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        requests.append(self.path)
        body = answers.get(self.path.split("?")[0])
        if body == "endless":
            self.send_response(200)
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"<files>" * 8192)
            except OSError:
                return
        if isinstance(body, tuple):  # (announced length, bytes sent before the connection closes)
            self.send_response(200)
            self.send_header("Content-Length", str(body[0]))
            self.end_headers()
            self.wfile.write(body[1])
            return
        if body is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def package(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in entries:
            z.writestr(name, content)
    return data.getvalue()


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
base = "http://127.0.0.1:%d" % server.server_address[1]
answers["/live/updater0905.asp"] = (
    "<reply><files><f><caption>Opravy</caption><url>%s/p/fix.zip</url><id>31</id>"
    "<version>2</version><update>1</update></f></files></reply>" % base).encode()

with tempfile.TemporaryDirectory() as scratch:
    program = os.path.join(scratch, "program") + "/"
    os.makedirs(program)
    shutil.copy(obchecker, program + "obchecker")
    with open(program + "global.ini", "w") as f:
        f.write("[CLIENT]\nUserIniFileDirectory=0\n")
    with open(program + "beacon", "w") as f:
        f.write("old client")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["HOME"] = scratch
    command = [program + "obchecker", "beacon.ini", "url",
               base + "/live/updater0905.asp?eorgnaz=%s&eorgprg=%s&eversio=%d&eorguid=%s", "install"]

    # A list that cannot be fetched or read ends the run with 1 and the reason, never as "no updates".
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    down = "http://127.0.0.1:%d/live/updater0905.asp?eorgnaz=%%s&eorgprg=%%s&eversio=%%d&eorguid=%%s" % closed.getsockname()[1]
    closed.close()
    good_list = answers["/live/updater0905.asp"]
    bomb = (b'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "aaaaaaaaaa">' +
            b"".join(b'<!ENTITY %c "%s">' % (ord(n), (b"&%c;" % ord(p)) * 10) for p, n in zip("abcdefgh", "bcdefghi")) +
            b"]><reply><files><f><caption>&i;</caption></f></files></reply>")
    unreadable = [
        ("server down", None, "nelze získat"),
        ("not XML", b"<html><body>Wi-Fi login", "není platný seznam"),
        ("entity bomb", bomb, "DOCTYPE"),
        ("over 4 MB", b" " * (5 * 1024 * 1024) + good_list, "povolených 4194304"),
        ("endless", "endless", "povolených 4194304"),
        ("cut off", (len(good_list), good_list[:len(good_list) // 2]), "nelze získat"),
    ]
    for name, reply, reason in unreadable:
        answers["/live/updater0905.asp"] = reply
        run = subprocess.run(command[:3] + [down if reply is None else command[3]] + command[4:],
                             env=env, capture_output=True, encoding="utf-8", errors="replace", timeout=60)
        print(name, run.returncode, run.stdout, run.stderr)
        if run.returncode != 1:
            fail("%s: an unreadable list must end with 1, not %d" % (name, run.returncode))
        if reason not in run.stdout or "Aktualizace neproběhla" not in run.stdout:
            fail("%s: the reason is not given: %s" % (name, run.stdout))
        if open(program + "beacon").read() != "old client":
            fail("%s: the client changed" % name)
    answers["/live/updater0905.asp"] = good_list

    answers["/p/fix.zip"] = package([("_Program Files/beacon", "new client"),
                                     ("_Program Files/../../escaped.txt", "x")])
    run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
    print(run.stdout, run.stderr)
    if run.returncode != 1:
        fail("a hostile package must end with 1, not %d" % run.returncode)
    if open(program + "beacon").read() != "old client":
        fail("the hostile package changed the client")
    if os.path.exists(os.path.join(scratch, "escaped.txt")):
        fail("an entry climbed out of the program folder")
    if any(r.startswith("/cz/jfiles-delete.asp") for r in requests):
        fail("a receipt was sent for a refused package")

    answers["/p/fix.zip"] = package([("_Program Files/beacon", "new client")])
    run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
    print(run.stdout, run.stderr)
    if run.returncode != 0:
        fail("a good package must end with 0, not %d" % run.returncode)
    if open(program + "beacon").read() != "new client":
        fail("the client was not replaced")
    if "/cz/jfiles-delete.asp?eident=31" not in requests:
        fail("no receipt for the installed package: %s" % requests)

server.shutdown()
print("obchecker install run: OK")
