# The local album service that the run command starts when no service is named: albumd on
# 127.0.0.1 with its own authority, certificate and one account, all kept under
#   ${XDG_DATA_HOME:-~/.local/share}/korvanest/albumd
# Sourced by scripts/start.sh (and by the test of the whole program); defines functions only.
#
#   localservice_prepare DIR ALBUMD   makes what is missing: the authority and the server's
#                                      certificate (once, again only when it runs out), the
#                                      account with a random password in a 0600 file
#   localservice_start DIR ALBUMD PORT starts albumd (PORT 0: any free one); sets
#                                      LOCALSERVICE_PID and LOCALSERVICE_URL
#   localservice_stop                  stops it again

# The program's built-in endpoints point here (SERVICE_DEFAULT_BASE in service/service.h).
LOCALSERVICE_PORT=18443

localservice_dir() {
  printf '%s/korvanest/albumd\n' "${XDG_DATA_HOME:-$HOME/.local/share}"
}

# The authority may vouch for 127.0.0.1 and localhost only (name constraints), and its key is
# deleted once it has signed the server's certificate: trusting it cannot let anyone pass for
# another host. The certificate's common name is no host name, so only its SAN counts.
localservice_make_certificate() {
  local dir=$1 work
  work=$(mktemp -d "$dir/.cert.XXXXXX")
  (
    set -e
    cd "$work"
    umask 077
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Korvanest local album service authority" \
      -addext basicConstraints=critical,CA:TRUE,pathlen:0 \
      -addext keyUsage=critical,keyCertSign,cRLSign \
      -addext "nameConstraints=critical,permitted;IP:127.0.0.1/255.255.255.255,permitted;DNS:localhost"
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout server.key -out server.csr -subj "/CN=Korvanest local album service"
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=critical,CA:FALSE\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
      -out server.pem -days 3650 -extfile server.ext
    rm -f ca.key ca.srl server.csr server.ext
    chmod 644 ca.pem server.pem
    mv server.key server.pem ca.pem "$dir/"
  ) >"$work.log" 2>&1
  local status=$?
  rm -rf "$work"
  if [ $status -ne 0 ]; then
    cat "$work.log" >&2
    rm -f "$work.log"
    echo "korvanest: could not make the local album service's certificate with openssl" >&2
    return 1
  fi
  rm -f "$work.log"
}

localservice_prepare() {
  local dir=$1 albumd=$2
  mkdir -p "$dir/data" || return 1
  chmod 700 "$dir" || return 1
  if [ ! -s "$dir/ca.pem" ] || [ ! -s "$dir/server.key" ] ||
    ! openssl x509 -checkend 86400 -noout -in "$dir/server.pem" >/dev/null 2>&1; then
    localservice_make_certificate "$dir" || return 1
  fi
  if [ ! -s "$dir/accounts" ] || [ ! -s "$dir/password" ] || [ ! -s "$dir/user" ]; then
    rm -f "$dir/accounts"
    (umask 077 && id -un | sed 's/$/@localhost/' >"$dir/user" &&
      openssl rand -base64 18 | tr -d '/+=\n' >"$dir/password" && echo >>"$dir/password") ||
      return 1
    "$albumd" --add-account "$dir/accounts" "$(cat "$dir/user")" \
      --password-file "$dir/password" >/dev/null || return 1
  fi
}

localservice_start() {
  local dir=$1 albumd=$2 port=$3 line="" i
  : >"$dir/albumd.log"
  "$albumd" --data "$dir/data" --https-port "$port" --cert "$dir/server.pem" \
    --key "$dir/server.key" --accounts "$dir/accounts" >"$dir/albumd.log" 2>&1 </dev/null &
  LOCALSERVICE_PID=$!
  # albumd says "albumd https=PORT" once it listens.
  for i in $(seq 1 100); do
    line=$(grep -m1 '^albumd https=' "$dir/albumd.log" 2>/dev/null || true)
    [ -n "$line" ] && break
    if ! kill -0 "$LOCALSERVICE_PID" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  if [ -z "$line" ]; then
    cat "$dir/albumd.log" >&2
    echo "korvanest: the local album service did not start on 127.0.0.1:$port" >&2
    localservice_stop
    return 1
  fi
  port=${line#albumd https=}
  port=${port%% *}
  LOCALSERVICE_URL="https://127.0.0.1:$port"
}

localservice_stop() {
  if [ -n "${LOCALSERVICE_PID:-}" ]; then
    kill "$LOCALSERVICE_PID" 2>/dev/null || true
    wait "$LOCALSERVICE_PID" 2>/dev/null || true
    LOCALSERVICE_PID=""
  fi
}
