"""What the mail tests' small POP3 servers share: a message's lines as a multi-line reply
(dot-stuffed, ended by "."), a threaded server on a loopback port, and its start that prints the
port on the first line."""
import socketserver


def multiline(data):
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return b"".join((b"." + l if l.startswith(b".") else l) + b"\r\n" for l in lines) + b".\r\n"


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(handler, port=0):
    server = Server(("127.0.0.1", port), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()
