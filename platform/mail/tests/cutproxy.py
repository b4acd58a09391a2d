"""A TCP proxy for the mail tests that breaks one connection in the middle of a reply: it forwards
to 127.0.0.1:TARGET and closes the first connection once the server has sent it BYTES bytes; the
session may turn to TLS, so it counts bytes rather than reading commands. Every later connection
passes untouched. Prints its port on the first line.
usage: cutproxy.py TARGET BYTES"""
import socket
import sys
import threading

target, limit = int(sys.argv[1]), int(sys.argv[2])
connections = {"count": 0}
lock = threading.Lock()


def close(*sockets):
    for s in sockets:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


def serve(client):
    server = socket.create_connection(("127.0.0.1", target))
    with lock:
        connections["count"] += 1
        cutting = connections["count"] == 1

    def upstream():
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                server.sendall(data)
        except OSError:
            pass
        try:
            server.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    threading.Thread(target=upstream, daemon=True).start()
    passed = 0
    try:
        while True:
            data = server.recv(65536)
            if not data:
                break
            if cutting:
                client.sendall(data[:max(limit - passed, 0)])
                passed += len(data)
                if passed >= limit:
                    break
            else:
                client.sendall(data)
    except OSError:
        pass
    close(client, server)


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
