"""A TCP proxy for the mail tests that breaks one connection in the middle of a message: it
forwards to 127.0.0.1:TARGET and closes the first connection (of CUT or more) once the server has
sent it BYTES bytes; the session may be TLS, so it counts bytes rather than reading commands.
Every later connection passes untouched. Prints its port on the first line.
usage: cutproxy.py TARGET CUT BYTES   (CUT is kept for the command line and must be 1 or more)"""
import socket
import sys
import threading

target, cut_at, limit = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
state = {"retr": 0}
lock = threading.Lock()


def serve(client):
    server = socket.create_connection(("127.0.0.1", target))
    cutting = threading.Event()

    def upstream():
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                server.sendall(data)
        except OSError:
            pass
        finally:
            try:
                server.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    with lock:
        state["retr"] += 1
        if state["retr"] == 1:
            cutting.set()
    threading.Thread(target=upstream, daemon=True).start()
    passed = 0
    try:
        while True:
            data = server.recv(65536)
            if not data:
                break
            if cutting.is_set():
                room = limit - passed
                client.sendall(data[:max(room, 0)])
                passed += len(data)
                if passed >= limit:
                    break
            else:
                client.sendall(data)
    except OSError:
        pass
    for s in (client, server):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
