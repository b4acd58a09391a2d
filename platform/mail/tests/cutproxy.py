"""A TCP proxy for the tests that breaks connections as a network would: it forwards to
127.0.0.1:TARGET and closes the first connection once the server has sent it BYTES bytes (the
session may turn to TLS, so it counts bytes rather than reading commands); with BYTES 0 it cuts
nothing by count, but every connection open when it receives SIGUSR1 is closed at once and it
prints "cut N of M" (N closed, M made so far). Every later connection passes untouched. Prints its
port on the first line.
usage: cutproxy.py TARGET BYTES"""
import signal
import socket
import sys
import threading

target, limit = int(sys.argv[1]), int(sys.argv[2])
connections = {"count": 0}
lock = threading.Lock()
open_pairs = set()


def cut_all(*_):
    with lock:
        pairs = list(open_pairs)
        open_pairs.clear()
    for pair in pairs:
        close(*pair)
    print("cut %d of %d" % (len(pairs), connections["count"]), flush=True)


signal.signal(signal.SIGUSR1, cut_all)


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
        cutting = limit > 0 and connections["count"] == 1
        open_pairs.add((client, server))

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
    with lock:
        open_pairs.discard((client, server))
    close(client, server)


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
# Python runs a signal's handler on the main thread alone, and the signal may wake another one:
# the main thread looks up from accepting several times a second.
listener.settimeout(0.2)
print(listener.getsockname()[1], flush=True)
while True:
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    conn.settimeout(None)
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
