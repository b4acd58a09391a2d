#!/usr/bin/env bash
# start|stop RUN_DIR ENV_FILE: the mail servers of the mail tests on free loopback ports.
#   dovecot (POP3 on a plain port with STLS, and POP3S): every user logs in with one test-only
#     password; user NAME's mailbox is the maildir MAILROOT/NAME/Maildir, which a test fills.
#   aiosmtpd (scripts/services.d/smtpsink.py): SMTP with STARTTLS and SMTPS, AUTH PLAIN/LOGIN for
#     one test-only login; every message it takes is written to SPOOL/<first recipient>/.
# Both use one self-signed certificate for localhost and 127.0.0.1 (CA file in the env file).
# Writes BEACON_POP3_PORT/_TLS_PORT/_PASSWORD/_MAILROOT/_MAILUID, BEACON_SMTP_PORT/_TLS_PORT/_USER/
# _PASSWORD/_SPOOL and BEACON_MAIL_CA to ENV_FILE.
set -euo pipefail
action=$1
run=$(realpath -m "$2")
envfile=$3
dir="$run/mail"
smtp_pidfile="$run/smtpsink.pid"
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../servicelib.sh"
stop() {
  stop_pidfile "$dir/base/master.pid" TERM
  stop_pidfile "$smtp_pidfile" TERM
}

case "$action" in
stop) stop; exit 0 ;;
start) ;;
*) echo "usage: $0 start|stop RUN_DIR ENV_FILE" >&2; exit 2 ;;
esac

for need in /usr/sbin/dovecot /usr/bin/openssl /usr/bin/python3; do
  [ -x "$need" ] || { echo "mail.sh: $need is missing (packages dovecot-pop3d, openssl, python3)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null || { echo "mail.sh: python3-aiosmtpd is missing" >&2; exit 1; }

stop
rm -rf "$dir"
mkdir -p "$dir/base" "$dir/state" "$dir/mailroot" "$dir/spool"
pop3_port=$(free_port); pop3s_port=$(free_port); smtp_port=$(free_port); smtps_port=$(free_port)
pop3_password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
smtp_password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" >/dev/null 2>&1
chmod 600 "$dir/key.pem"

# dovecot refuses uid 0 for mail: as root the mailboxes belong to nobody.
# As root dovecot's login and internal processes run as the users its package made.
uid=$(id -u); gid=$(id -g)
login_user=$(id -un); internal_user=$(id -un); internal_group=$(id -gn)
if [ "$uid" = 0 ]; then
  uid=65534; gid=65534
  login_user=dovenull; internal_user=dovecot; internal_group=dovecot
fi
chmod 0777 "$dir/mailroot"
cat >"$dir/dovecot.conf" <<CONF
base_dir = $dir/base
state_dir = $dir/state
log_path = $dir/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = yes
ssl_cert = <$dir/cert.pem
ssl_key = <$dir/key.pem
disable_plaintext_auth = no
auth_mechanisms = plain login
first_valid_uid = 1
passdb {
  driver = static
  args = password=$pop3_password
}
userdb {
  driver = static
  args = uid=$uid gid=$gid home=$dir/mailroot/%u
}
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
default_login_user = $login_user
default_internal_user = $internal_user
default_internal_group = $internal_group
service pop3-login {
  chroot =
  inet_listener pop3 {
    address = 127.0.0.1
    port = $pop3_port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $pop3s_port
    ssl = yes
  }
}
service anvil {
  chroot =
}
service imap-login {
  chroot =
}
CONF
/usr/sbin/dovecot -c "$dir/dovecot.conf" || { cat "$dir/dovecot.log" >&2 2>/dev/null; exit 1; }

setsid /usr/bin/python3 "$here/smtpsink.py" --port "$smtp_port" --tls-port "$smtps_port" \
  --cert "$dir/cert.pem" --key "$dir/key.pem" --user beacon --password-file <(echo "$smtp_password") \
  --spool "$dir/spool" >"$dir/smtpsink.log" 2>&1 </dev/null &
echo $! >"$smtp_pidfile"

wait_port() {
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
for port in $pop3_port $pop3s_port $smtp_port $smtps_port; do
  wait_port "$port" || {
    echo "mail.sh: nothing answers on port $port; logs:" >&2
    cat "$dir/dovecot.log" "$dir/smtpsink.log" >&2 2>/dev/null || true
    stop; exit 1
  }
done
{
  echo "BEACON_POP3_PORT=$pop3_port"
  echo "BEACON_POP3_TLS_PORT=$pop3s_port"
  echo "BEACON_POP3_PASSWORD=$pop3_password"
  echo "BEACON_POP3_MAILROOT=$dir/mailroot"
  echo "BEACON_POP3_MAILUID=$uid"
  echo "BEACON_SMTP_PORT=$smtp_port"
  echo "BEACON_SMTP_TLS_PORT=$smtps_port"
  echo "BEACON_SMTP_USER=beacon"
  echo "BEACON_SMTP_PASSWORD=$smtp_password"
  echo "BEACON_SMTP_SPOOL=$dir/spool"
  echo "BEACON_MAIL_CA=$dir/cert.pem"
} >>"$envfile"
