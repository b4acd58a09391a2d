# Helpers the scripts of scripts/services.d share; sourced by them, never run.

# stop_pidfile PIDFILE SIGNAL: sends SIGNAL to the process whose pid PIDFILE holds, waits up to
# ten seconds for it to end, then kills it; removes PIDFILE. Nothing happens without the file.
stop_pidfile() {
  local pidfile=$1 signal=$2 pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill "-$signal" "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

# free_port: prints a TCP port on the loopback address that nothing listens on now.
free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
