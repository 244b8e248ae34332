#!/usr/bin/env bash
# A private CUPS print server for the tests.
#
#   scripts/cups-test-server.sh start DIR   start it (idempotent) with queue AbissolPDF
#   scripts/cups-test-server.sh stop  DIR   stop it
#   scripts/cups-test-server.sh env   DIR   print the exports the tests need
#                                           (CUPS_SERVER, CUPS_SERVERROOT,
#                                           ABISSOL_TEST_PRINT_OUTPUT):
#                                             eval "$(scripts/cups-test-server.sh env DIR)"
#   scripts/cups-test-server.sh status DIR  exit 0 when it answers
#
# Everything lives under DIR: its own configuration (ServerRoot), spool, cache,
# state and log folders, and a unix socket DIR/cups.sock that is the only thing
# it listens on. The machine's own CUPS (/etc/cups, port 631) is never touched.
#
# The queue AbissolRefuses takes no jobs (as `cupsreject` leaves a queue): a
# job sent to it is refused when it is handed over, and nothing prints.
#
# The queue AbissolStopped is stopped (as `cupsdisable` leaves a queue): it
# takes every job and holds it, and nothing prints until it is started again.
# Each start cancels the jobs it holds and forgets them.
#
# The queue AbissolPDF is the server's default printer. It writes every job to
# DIR/out/sheet.pdf on a file: device with cupsfilters' Generic PDF driver,
# which passes a PDF made by Qt through unchanged, so pdftotext can read the
# text back. Each job replaces the file (the scheduler truncates it when the
# job starts and writes it while the job runs); a job is finished when
# `lpstat -o` lists nothing and the file ends with "%%EOF".
set -euo pipefail

# cupsd, lpadmin, cupsaccept, cupsenable and cupsreject live in /usr/sbin,
# which an ordinary user's PATH leaves out.
PATH=$PATH:/usr/sbin:/sbin

QUEUE=AbissolPDF
REFUSING=AbissolRefuses
STOPPED=AbissolStopped
PPD_NAME=Generic-PDF_Printer-PDF.ppd

usage() {
  echo "usage: $0 start|stop|env|status DIR" >&2
  exit 2
}

[ $# -eq 2 ] || usage
cmd=$1
DIR=$2
[ -n "$DIR" ] || usage
[ "$cmd" != start ] || mkdir -p "$DIR"
DIR=$(realpath -m "$DIR")

SOCKET=$DIR/cups.sock
OUTPUT=$DIR/out/sheet.pdf
PIDFILE=$DIR/cupsd.pid
CONF=$DIR/cupsd.conf
FILES_CONF=$DIR/cups-files.conf

# A unix socket path holds at most 107 bytes.
if [ ${#SOCKET} -gt 100 ]; then
  echo "cups-test-server: '$DIR' is too long for a unix socket path; use a shorter folder" >&2
  exit 2
fi

log() { echo "cups-test-server: $*" >&2; }

# The client tools must talk to this server only, never to a user's default,
# and answer in English: the checks below read their words.
client() {
  env -u PRINTER -u LPDEST LC_ALL=C CUPS_SERVER="$SOCKET" CUPS_SERVERROOT="$DIR/etc" "$@"
}

# lpadmin warns that printer drivers are deprecated on every call with a PPD.
quiet_admin() {
  local out rc=0
  out=$(client "$@" 2>&1) || rc=$?
  printf '%s\n' "$out" | grep -v -i -e deprecat -e '^$' >&2 || true
  return "$rc"
}

running_pid() {
  local pid
  [ -f "$PIDFILE" ] || return 1
  pid=$(cat "$PIDFILE" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  # The pid must still be our cupsd, not a reused number.
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$CONF" || return 1
  echo "$pid"
}

# `lpstat -r` exits 0 whether or not the scheduler answers: read its words.
answers() {
  [ -S "$SOCKET" ] || return 1
  client lpstat -r 2>/dev/null | grep -q "scheduler is running"
}

find_ppd() {
  local p
  for p in /usr/share/ppd/cupsfilters/$PPD_NAME /usr/share/cups/model/$PPD_NAME; do
    [ -f "$p" ] && { echo "$p"; return 0; }
  done
  p=$(find /usr/share/ppd /usr/share/cups/model -name "$PPD_NAME*" 2>/dev/null | head -n 1 || true)
  [ -n "$p" ] && { echo "$p"; return 0; }
  return 1
}

write_config() {
  # As root, cupsd runs its filters as lp; as anyone else, as that user.
  local group
  group=$(id -gn)
  if [ "$(id -u)" -eq 0 ] && getent group lp >/dev/null 2>&1; then group=lp; fi
  mkdir -p "$DIR"/{etc/ppd,spool/tmp,cache,state,log,out}

  cat >"$FILES_CONF" <<EOF
# Private test server: every path lives under $DIR.
ServerRoot $DIR/etc
RequestRoot $DIR/spool
TempDir $DIR/spool/tmp
CacheDir $DIR/cache
StateDir $DIR/state
ErrorLog $DIR/log/error_log
AccessLog $DIR/log/access_log
PageLog $DIR/log/page_log
FileDevice Yes
SystemGroup root $(id -gn)
Group $group
EOF

  cat >"$CONF" <<EOF
# Private test server: listens on its own unix socket only.
Listen $SOCKET
LogLevel warn
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
ErrorPolicy abort-job
JobRetryLimit 0
MaxJobs 0
PreserveJobHistory Yes
PreserveJobFiles No
Timeout 60
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  # cupsd runs its filters as user lp: they must reach the spool and the PPDs.
  chmod 0755 "$DIR" "$DIR/etc" "$DIR/etc/ppd" "$DIR/out"
  if [ "$(id -u)" -eq 0 ] && id lp >/dev/null 2>&1 && command -v setpriv >/dev/null &&
    ! setpriv --reuid=lp --regid=lp --clear-groups -- test -x "$DIR/etc/ppd"; then
    log "user lp cannot reach $DIR (a folder above it is closed to others, e.g. mktemp -d's 0700);"
    log "open it with chmod o+x or choose a folder under /tmp"
    exit 1
  fi
}

start() {
  local pid ppd i
  if pid=$(running_pid) && answers; then
    log "already running (pid $pid)"
  else
    stop_server quiet
    command -v cupsd >/dev/null || { log "cupsd not found (install cups-daemon)"; exit 1; }
    write_config
    rm -f "$SOCKET"
    # -f keeps it in the foreground of this background job so its pid is known.
    cupsd -f -c "$CONF" -s "$FILES_CONF" </dev/null >>"$DIR/log/cupsd.out" 2>&1 &
    pid=$!
    echo "$pid" >"$PIDFILE"
    for ((i = 0; i < 200; i++)); do
      answers && break
      if ! kill -0 "$pid" 2>/dev/null; then
        log "cupsd exited at start; its log:"
        cat "$DIR/log/cupsd.out" "$DIR/log/error_log" >&2 2>/dev/null || true
        rm -f "$PIDFILE"
        exit 1
      fi
      sleep 0.05
    done
    if ! answers; then
      log "cupsd (pid $pid) does not answer on $SOCKET after 10 s"
      cat "$DIR/log/error_log" >&2 2>/dev/null || true
      stop_server quiet
      exit 1
    fi
    log "cupsd running (pid $pid) on $SOCKET"
  fi

  if ! client lpstat -p "$QUEUE" >/dev/null 2>&1; then
    if ! ppd=$(find_ppd); then
      # Fall back to the driver list of the server itself.
      local model
      model=$(client lpinfo -m 2>/dev/null | awk '/Generic-PDF_Printer-PDF/ { print $1; exit }')
      [ -n "$model" ] || { log "no $PPD_NAME found (install cups-filters)"; exit 1; }
      ppd=/usr/share/ppd/$model
      [ -f "$ppd" ] || ppd=/usr/share/cups/model/$model
      [ -f "$ppd" ] || { log "driver $model is not a file under /usr/share/ppd"; exit 1; }
    fi
    # The driver wraps the PDF in PJL job commands for a real printer; without
    # its JCL lines the file holds the plain PDF, starting with "%PDF".
    sed -e '/^\*JCLBegin:/d' -e '/^\*JCLToPDFInterpreter:/d' -e '/^\*JCLEnd:/d' \
      "$ppd" >"$DIR/$QUEUE.ppd"
    quiet_admin lpadmin -p "$QUEUE" -v "file://$OUTPUT" -P "$DIR/$QUEUE.ppd" -o PageSize=A4
  fi
  quiet_admin lpadmin -p "$QUEUE" -o printer-error-policy=abort-job
  client cupsenable "$QUEUE"
  client cupsaccept "$QUEUE"
  client lpadmin -d "$QUEUE"

  if ! client lpstat -p "$REFUSING" >/dev/null 2>&1; then
    quiet_admin lpadmin -p "$REFUSING" -v file:///dev/null -P "$DIR/$QUEUE.ppd" -o PageSize=A4
  fi
  client cupsenable "$REFUSING"
  client cupsreject -r "takes no jobs, for the tests" "$REFUSING"
  if ! client lpstat -a "$REFUSING" 2>/dev/null | grep -q "not accepting"; then
    log "queue $REFUSING accepts jobs"
    exit 1
  fi

  if ! client lpstat -p "$STOPPED" >/dev/null 2>&1; then
    quiet_admin lpadmin -p "$STOPPED" -v file:///dev/null -P "$DIR/$QUEUE.ppd" -o PageSize=A4
  fi
  client cupsaccept "$STOPPED"
  client cupsdisable -r "stopped, for the tests" "$STOPPED"
  client cancel -a -x "$STOPPED" 2>/dev/null || true
  if ! client lpstat -p "$STOPPED" 2>/dev/null | grep -q "disabled"; then
    log "queue $STOPPED is not stopped"
    exit 1
  fi

  if ! client lpstat -d 2>/dev/null | grep -q ": $QUEUE\$"; then
    log "queue $QUEUE is not the default:"
    client lpstat -d -p >&2 || true
    exit 1
  fi
  if ! client lpstat -a "$QUEUE" 2>/dev/null | grep -q "accepting"; then
    log "queue $QUEUE does not accept jobs"
    exit 1
  fi
  log "queue $QUEUE (default) prints to $OUTPUT; queue $REFUSING refuses every job; queue $STOPPED holds every job"
}

stop_server() {
  local pid i
  if pid=$(running_pid); then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
    # Reap it when it is our own child.
    wait "$pid" 2>/dev/null || true
    [ "${1:-}" = quiet ] || log "stopped cupsd (pid $pid)"
  else
    [ "${1:-}" = quiet ] || log "not running"
  fi
  rm -f "$PIDFILE" "$SOCKET"
}

case "$cmd" in
  start) start ;;
  stop) stop_server ;;
  env)
    printf 'export CUPS_SERVER=%q\n' "$SOCKET"
    # Clients read lpoptions and client.conf from here rather than /etc/cups,
    # and find the queue's PPD here when they ask for it (lpoptions -l).
    printf 'export CUPS_SERVERROOT=%q\n' "$DIR/etc"
    printf 'export ABISSOL_TEST_PRINT_OUTPUT=%q\n' "$OUTPUT"
    ;;
  status)
    if answers; then
      echo "scheduler is running on $SOCKET"
    else
      echo "scheduler is not running"
      exit 1
    fi
    ;;
  *) usage ;;
esac
