#!/usr/bin/env bash
# A user's whole journey through Abissol Book, end to end, against the real
# program on a private X server (Xvfb) with no window manager, driven with
# xdotool the way a user drives it: clicks at the windows' layout places,
# typing, access keys.
#
#   journey.sh PROGRAM X11HELP SAMPLE
#
# PROGRAM is abissol-book, X11HELP the journey_x11 helper (closes one window as
# its title bar's close button does, binds keysyms), SAMPLE the sample profile
# napoli.num.
#
# The journey: start in a logbook folder that holds the sample profile and one
# dive recorded earlier; record a dive with accented texts and a decimal-comma
# depth; show it in the viewer and load it; print it (to the test printer when
# CUPS_SERVER and ABISSOL_TEST_PRINT_OUTPUT name one, else the program's PDF
# file); analyse; edit the equipment and the personal data; close the editors
# and the diver panel through their title bars and reopen the panel; end with
# the door. Every file on disk is checked byte for byte (Windows-1252), the
# printed sheet through its text, the windows through pixels of screenshots.
#
# Without a window manager every window's client area sits at its layout
# place: twips / 15 pixels. Positions inside a window are given in twips and
# clicked relative to the window found on screen.
#
# Screenshots of a failure, the program's output and the logbook folder are
# kept in the current folder (the test's build folder); JOURNEY_SHOTS=1 keeps
# a screenshot of every step there too. The X display is the first free one
# from ABISSOL_JOURNEY_DISPLAY (default 99) on.
#
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -uo pipefail

PROGRAM=${1:?usage: journey.sh PROGRAM X11HELP SAMPLE}
X11HELP=${2:?usage: journey.sh PROGRAM X11HELP SAMPLE}
SAMPLE=${3:?usage: journey.sh PROGRAM X11HELP SAMPLE}
OUT=$PWD

# xdotool reads the texts to type in the locale's multibyte encoding.
export LC_ALL=C.UTF-8
# The journey's own X server only; its number is set once it runs.
unset DISPLAY

skip() {
  echo "SKIP: $*"
  exit 77
}
for tool in Xvfb xdotool import convert pdftotext pdftoppm cmp od; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ -x "$PROGRAM" ] || { echo "journey: $PROGRAM is not a program" >&2; exit 1; }
[ -x "$X11HELP" ] || { echo "journey: $X11HELP is not a program" >&2; exit 1; }
[ -f "$SAMPLE" ] || { echo "journey: $SAMPLE is missing" >&2; exit 1; }

START=$(date +%s%N)
STEP="start"
SHOT_COUNT=0

WORK=$(mktemp -d "${TMPDIR:-/tmp}/abissol-journey.XXXXXX")
BOOK=$WORK/logbook
mkdir -p "$BOOK" "$WORK/expected" "$WORK/shots"
PROGRAM_LOG=$OUT/journey-program.log
: >"$PROGRAM_LOG"
rm -f "$OUT"/journey-*.png
rm -rf "$OUT/journey-logbook"

XVFB_PID=""
APP_PID=""
RESULT=1

cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
  fi
  if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  if [ "$RESULT" -ne 0 ] && [ -d "$BOOK" ]; then cp -R "$BOOK" "$OUT/journey-logbook" 2>/dev/null; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

elapsed() {
  local now
  now=$(date +%s%N)
  printf '%d.%d' $(((now - START) / 1000000000)) $(((now - START) / 100000000 % 10))
}

step() {
  STEP=$*
  printf '[%5s s] %s\n' "$(elapsed)" "$STEP"
  if [ "${JOURNEY_SHOTS:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
    SHOT_COUNT=$((SHOT_COUNT + 1))
    import -window root "$(printf '%s/journey-%02d.png' "$OUT" "$SHOT_COUNT")" 2>/dev/null
  fi
}

fail() {
  echo "FAILED in step \"$STEP\": $*" >&2
  if [ -n "${DISPLAY:-}" ] && import -window root "$OUT/journey-failure.png" 2>/dev/null; then
    echo "  screenshot: $OUT/journey-failure.png" >&2
  fi
  cp "$WORK"/shots/*.png "$OUT"/ 2>/dev/null
  if [ -n "$APP_PID" ]; then
    echo "  windows of the program:" >&2
    list_windows | sed 's/^/    /' >&2
  fi
  echo "  program output ($PROGRAM_LOG):" >&2
  tail -n 20 "$PROGRAM_LOG" | sed 's/^/    /' >&2
  echo "  logbook folder (kept in $OUT/journey-logbook):" >&2
  ls -la "$BOOK" 2>/dev/null | sed 's/^/    /' >&2
  exit 1
}

# ---- expected bytes -----------------------------------------------------------

# quoted_line TEXT...: one quoted record line, the texts' bytes unchanged.
quoted_line() {
  local sep="" t
  for t in "$@"; do
    printf '%s"%s"' "$sep" "$t"
    sep=,
  done
  printf '\r\n'
}

# zoned_line TEXT...: one zoned print line, zones of 14 columns.
zoned_line() {
  local n=$# i=0 col=1 t next
  for t in "$@"; do
    i=$((i + 1))
    printf '%s' "$t"
    col=$((col + ${#t}))
    if [ "$i" -lt "$n" ]; then
      next=$((14 * ((col - 1) / 14 + 1) + 1))
      printf '%*s' $((next - col)) ''
      col=$next
    fi
  done
  printf '\r\n'
}

# expect_file NAME: the logbook file NAME holds the bytes of expected/NAME.
expect_file() {
  local name=$1
  [ -f "$BOOK/$name" ] || fail "$name was not written"
  if ! cmp -s "$BOOK/$name" "$WORK/expected/$name"; then
    echo "  $name differs; expected:" >&2
    od -An -c "$WORK/expected/$name" | head -n 40 >&2
    echo "  found:" >&2
    od -An -c "$BOOK/$name" | head -n 40 >&2
    fail "$name is not as expected"
  fi
  echo "          $name: $(wc -c <"$BOOK/$name") bytes as expected"
}

# wait_file NAME: waits up to 10 s for the logbook file NAME to hold the
# expected bytes (the program writes it in a handler; this only gives the
# handler time to run), then checks it.
wait_file() {
  local name=$1 i
  for ((i = 0; i < 100; i++)); do
    cmp -s "$BOOK/$name" "$WORK/expected/$name" 2>/dev/null && break
    sleep 0.1
  done
  expect_file "$name"
}

# ---- the X server ---------------------------------------------------------------

start_xvfb() {
  local first=${ABISSOL_JOURNEY_DISPLAY:-99} n i
  for ((n = first; n < first + 30; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    : >"$WORK/displayfd"
    # -displayfd writes the display number once the server takes clients.
    Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
      3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for ((i = 0; i < 100; i++)); do
      [ -s "$WORK/displayfd" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$WORK/displayfd" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  cat "$WORK/xvfb.log" >&2 2>/dev/null
  return 1
}

# ---- windows ----------------------------------------------------------------------

# Title, client place and size in pixels of every window the journey meets.
declare -A TITLE PLACE
TITLE[Form1]="REGISTRO IMMERSIONI"; PLACE[Form1]="3 23 641 427"
TITLE[Form2]="PANNELLO DATI DIVER"; PLACE[Form2]="4 23 641 427"
TITLE[Form3]=""; PLACE[Form3]="340 157 307 290"
TITLE[Form4]=""; PLACE[Form4]="11 20 328 428"
TITLE[Form6]="PANNELLO REGISTRAZIONE DATI IMMERSIONE"; PLACE[Form6]="2 21 641 429"
TITLE[Form7]="Pannello visualizzazione immersioni registrate"; PLACE[Form7]="3 23 641 426"
TITLE[Form10]="Printer Control"; PLACE[Form10]="134 144 336 216"
TITLE[Form11]=""; PLACE[Form11]="4 24 641 425"
declare -A WIN
MESSAGE_TITLE="Abissol Book"

# list_windows: "id x y width height title" of the program's visible windows.
list_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
    # shellcheck disable=SC2034  # set by the eval: all of getwindowgeometry's names
    local X="" Y="" WIDTH="" HEIGHT="" WINDOW="" SCREEN=""
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    [ -n "$X" ] || continue
    echo "$w $X $Y $WIDTH $HEIGHT $(xdotool getwindowname "$w" 2>/dev/null)"
  done
}

# find_window FORM: the id of FORM's visible window, found by its title,
# place and size; empty when it is not on screen.
find_window() {
  local form=$1 id x y w h title
  while read -r id x y w h title; do
    if [ "$title" = "${TITLE[$form]}" ] && [ "$x $y $w $h" = "${PLACE[$form]}" ]; then
      echo "$id"
      return 0
    fi
  done < <(list_windows)
  return 1
}

# message_window: the id of a visible message box, if there is one.
message_window() {
  local id x y w h title
  while read -r id x y w h title; do
    [ "$title" = "$MESSAGE_TITLE" ] && { echo "$id"; return 0; }
  done < <(list_windows)
  return 1
}

# shown FORM: waits until FORM is on screen at its place and has the keyboard
# focus (the program makes the window it shows the active one). A message box
# on the way fails the step.
shown() {
  local form=$1 i id="" focus=""
  for ((i = 0; i < 100; i++)); do
    kill -0 "$APP_PID" 2>/dev/null || fail "the program has ended"
    message_window >/dev/null && fail "a message box appeared instead of $form"
    if id=$(find_window "$form"); then
      focus=$(xdotool getwindowfocus 2>/dev/null)
      [ "$focus" = "$id" ] && break
    fi
    sleep 0.1
  done
  [ -n "$id" ] || fail "$form (\"${TITLE[$form]}\" at ${PLACE[$form]}) did not appear"
  [ "$focus" = "$id" ] || fail "$form is shown but does not have the keyboard focus"
  WIN[$form]=$id
}

# gone FORM: waits until the window WIN[FORM] is no longer on screen.
gone() {
  local form=$1 i
  for ((i = 0; i < 50; i++)); do
    list_windows | grep -q "^${WIN[$form]} " || return 0
    sleep 0.1
  done
  fail "$form is still on screen"
}

no_message() {
  sleep 0.2
  message_window >/dev/null && fail "a message box appeared"
  return 0
}

# dismiss_message: waits for a message box, presses its OK with Return.
dismiss_message() {
  local i id=""
  for ((i = 0; i < 100; i++)); do
    id=$(message_window) && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no message box appeared"
  for ((i = 0; i < 30; i++)); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && break
    sleep 0.1
  done
  xdotool key Return
  for ((i = 0; i < 50; i++)); do
    message_window >/dev/null || return 0
    sleep 0.1
  done
  fail "the message box did not close"
}

# click FORM LEFT TOP WIDTH HEIGHT: clicks the middle of a rectangle in twips.
click() {
  local form=$1 l=$2 t=$3 w=$4 h=$5
  xdotool mousemove --window "${WIN[$form]}" $(((l + w / 2) / 15)) $(((t + h / 2) / 15)) click 1
  sleep 0.05
}

# click_at FORM X Y: clicks a point given in pixels of the client area.
click_at() {
  xdotool mousemove --window "${WIN[$1]}" "$2" "$3" click 1
  sleep 0.05
}

# type_into FORM LEFT TOP WIDTH HEIGHT TEXT: clicks into a text box, types.
type_into() {
  local form=$1 l=$2 t=$3 w=$4 h=$5 text=$6
  click "$form" "$l" "$t" "$w" "$h"
  [ -z "$text" ] || xdotool type --delay 8 "$text"
}

# keys KEY...: presses keys (access keys as alt+letter).
keys() {
  xdotool key --delay 30 "$@"
  sleep 0.05
}

# ---- pixels -----------------------------------------------------------------------

# shot NAME: a screenshot of the whole screen, in SHOT; kept for a failure report.
shot() {
  SHOT=$WORK/shots/journey-$1.png
  import -window root "$SHOT" 2>/dev/null || fail "import cannot take a screenshot"
}

# pixels SHOT FORM X Y W H: "x y r g b" for the pixels of a rectangle given in
# pixels of FORM's client area (x, y relative to the rectangle).
pixels() {
  local shot=$1 form=$2 x=$3 y=$4 w=$5 h=$6 px py rest
  read -r px py rest <<<"${PLACE[$form]}"
  convert "$shot" -crop "${w}x${h}+$((px + x))+$((py + y))" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p'
}

# count SHOT FORM X Y W H CONDITION: how many pixels meet an awk condition on r, g, b.
count() {
  pixels "$1" "$2" "$3" "$4" "$5" "$6" | awk -v n=0 "{ r = \$3; g = \$4; b = \$5; if ($7) n++ } END { print n }"
}

# rightmost SHOT FORM X Y W H CONDITION: the largest x (in the client area) of a
# pixel meeting the condition, -1 when none does.
rightmost() {
  pixels "$1" "$2" "$3" "$4" "$5" "$6" |
    awk -v m=-1 -v x0="$3" "{ r = \$3; g = \$4; b = \$5; if (($7) && x0 + \$1 > m) m = x0 + \$1 } END { print m }"
}

# Palette colours as the screen and the rendered sheet show them: yellow 14
# (255,255,0), red 4 (128,0,0) and the profile fill (255,0,0), cyan 3
# (0,128,128); text is black.
YELLOW='r > 200 && g > 200 && b < 90'
RED='r > 100 && g < 45 && b < 45'
CYAN='r < 60 && g > 90 && b > 90 && g - b < 25 && b - g < 25'
DARK='r < 110 && g < 110 && b < 110'

# inside RECT-IN-TWIPS: the rectangle's inner part in pixels, 3 px in from its edges.
inside() {
  echo $(($1 / 15 + 3)) $(($2 / 15 + 3)) $(($3 / 15 - 6)) $(($4 / 15 - 6))
}

# same_text WHAT SHOT-A FORM-A L T W H SHOT-B FORM-B L T W H: two text boxes
# (rectangles in twips) show the same text: the inner parts of the boxes, as
# wide as the narrower one, are the same pixels. Boxes of one font and one
# background show one text alike, whichever window holds them.
same_text() {
  local what=$1 sa=$2 fa=$3 la=$4 ta=$5 wa=$6 ha=$7 sb=$8 fb=$9 lb=${10} tb=${11} wb=${12} hb=${13}
  local w h ax ay bx by
  w=$(((wa < wb ? wa : wb) / 15 - 6))
  h=$(((ha < hb ? ha : hb) / 15 - 6))
  read -r ax ay _ _ <<<"$(inside "$la" "$ta" "$wa" "$ha")"
  read -r bx by _ _ <<<"$(inside "$lb" "$tb" "$wb" "$hb")"
  pixels "$sa" "$fa" "$ax" "$ay" "$w" "$h" >"$WORK/text-a"
  pixels "$sb" "$fb" "$bx" "$by" "$w" "$h" >"$WORK/text-b"
  [ -s "$WORK/text-a" ] || fail "no pixels of $what"
  cmp -s "$WORK/text-a" "$WORK/text-b" ||
    fail "$what: $fb does not show the text that $fa shows ($(diff "$WORK/text-a" "$WORK/text-b" | grep -c '^>') pixels differ)"
}

# =====================================================================================
# The logbook before the journey: the sample profile and one dive recorded
# earlier, which must come out of the journey untouched.

step "logbook folder with the sample profile and an earlier dive"
cp "$SAMPLE" "$BOOK/napoli.num"
cp "$SAMPLE" "$WORK/expected/napoli.num"
quoted_line "Isola di Ustica" "Punta Gavazzi" "03/07/2025" "agitato" "25" "26" "200" "60" "32" "N" \
  $'Corrente forte, cernia in tana sotto l\'arco' >"$WORK/expected/ustica.dat"
USTICA_DEPTHS=(8 15 22 28 32 30 25 20 12 6 "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "")
zoned_line "${USTICA_DEPTHS[@]}" >"$WORK/expected/ustica.grf"
cp "$WORK/expected/ustica.dat" "$WORK/expected/ustica.grf" "$BOOK"/

# The new dive, as typed (UTF-8 here) and as the files must hold it
# (Windows-1252 bytes spelled out).
SITE="Secca della Gaiola"
ZONE="Baia di Napoli"
DATE="12/08/2026"
SEA="calmo"
VISIBILITY="15"
TEMPERATURE="24"
AIR_START="200"
AIR_END="50"
MAX_DEPTH="18,5"
STOP="S"
COMMENT="Bella immersione, visti polpi e saraghi à è ì ò ù"
COMMENT_BYTES=$'Bella immersione, visti polpi e saraghi \xe0 \xe8 \xec \xf2 \xf9'
DIVE="gaiola"
# Thirty depths, one every three minutes; "12,5" is typed with a decimal comma.
DEPTHS=(5 9 "12,5" 15 18 18 17 16 15 14 12 12 11 10 10 9 8 7 6 5 5 5 4 3 3 3 2 1 1 0)
SAVED_DEPTHS=("${DEPTHS[@]}")
SAVED_DEPTHS[2]="12.5"
quoted_line "$SITE" "$ZONE" "$DATE" "$SEA" "$VISIBILITY" "$TEMPERATURE" "$AIR_START" "$AIR_END" \
  "$MAX_DEPTH" "$STOP" "$COMMENT_BYTES" >"$WORK/expected/$DIVE.dat"
zoned_line "${SAVED_DEPTHS[@]}" >"$WORK/expected/$DIVE.grf"
quoted_line "$DIVE.dat" >"$WORK/expected/filstamp"

EQUIPMENT=("Muta semistagna 7 mm" "GAV taglia L" "Erogatore Mares" "Octopus giallo"
  "Primo stadio a membrana" "Primo stadio n°2 DIN" "Computer con bussola"
  "Maschera più chiara" "Pinne a scarpetta")
EQUIPMENT_BYTES=("Muta semistagna 7 mm" "GAV taglia L" "Erogatore Mares" "Octopus giallo"
  "Primo stadio a membrana" $'Primo stadio n\xb02 DIN' "Computer con bussola"
  $'Maschera pi\xf9 chiara' "Pinne a scarpetta")
quoted_line "${EQUIPMENT_BYTES[@]}" >"$WORK/expected/attrezza.dot"

# The last four certifications stay empty.
PERSONAL=("Mario Rossi" "01/04/1980" "Napoli / 081 555 1234" "Open Water Diver" "Advanced Open Water"
  "Rescue Diver" "Nitrox" "Immersione profonda" "Muta stagna" "" "" "" ""
  "Sub dal 1998, brevetti CMAS e PADI: è così")
PERSONAL_BYTES=("${PERSONAL[@]}")
PERSONAL_BYTES[13]=$'Sub dal 1998, brevetti CMAS e PADI: \xe8 cos\xec'
quoted_line "${PERSONAL_BYTES[@]}" >"$WORK/expected/datiper.dot"

# ---- the printer ----------------------------------------------------------------------
unset PRINTER LPDEST
if [ -n "${CUPS_SERVER:-}" ] && [ -n "${ABISSOL_TEST_PRINT_OUTPUT:-}" ]; then
  PRINT_TO="printer"
  SHEET=$ABISSOL_TEST_PRINT_OUTPUT
  echo "          printing to the test printer ($CUPS_SERVER), sheet in $SHEET"
else
  # No print server: the program makes the sheet a PDF file in the logbook.
  # A server address that leads nowhere keeps any other printer out of it.
  PRINT_TO="file"
  export CUPS_SERVER=$WORK/no-print-server.sock
  unset ABISSOL_TEST_PRINT_OUTPUT
  SHEET=$BOOK/$DIVE.pdf
  echo "          no test printer: the sheet is expected in $DIVE.pdf"
fi

# ---- start ------------------------------------------------------------------------------
step "X server"
start_xvfb || fail "Xvfb does not start"
echo "          DISPLAY=$DISPLAY"
# The letters typed below that a US keyboard map lacks get keys of their own
# before the program reads the map.
"$X11HELP" bind agrave egrave igrave ograve ugrave degree || fail "cannot bind the accented letters"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR=$WORK/runtime
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
fi

step "start the program in the logbook folder"
# No session bus: the program has no use for one, and without an address the
# D-Bus library would try to start one through the X server.
APP_ENV=(QT_QPA_PLATFORM=xcb "DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/no-session-bus")
# In a sanitizer build: the xcb platform's keyboard-map library hands strndup()
# atom names that are not NUL-terminated, as strndup allows; strict string
# checks would report that library call, so the program runs without them.
[ -z "${ASAN_OPTIONS:-}" ] || APP_ENV+=("ASAN_OPTIONS=$ASAN_OPTIONS:strict_string_checks=0")
(cd "$BOOK" && exec env -u QT_QPA_PLATFORM -u QT_FATAL_WARNINGS "${APP_ENV[@]}" "$PROGRAM") \
  >"$PROGRAM_LOG" 2>&1 &
APP_PID=$!
shown Form1
[ "$(list_windows | wc -l)" -eq 1 ] || fail "more windows than the main window at start"
shot start; s=$SHOT
# The sample profile's chart: the red start circle at (340, 2500).
[ "$(count "$s" Form1 20 163 5 5 "$RED")" -gt 0 ] || fail "the main window shows no sample profile"

# ---- record a dive ----------------------------------------------------------------------------
step "click \"Nuova\": the dive entry window"
click Form1 2280 120 495 495
shown Form6

step "type the dive's texts"
type_into Form6 2760 240 3015 285 "$SITE"
type_into Form6 2760 600 3015 285 "$ZONE"
type_into Form6 2760 960 1095 285 "$DATE"
type_into Form6 2760 1320 1095 285 "$SEA"
type_into Form6 2760 1680 1095 285 "$VISIBILITY"
type_into Form6 8400 240 735 285 "$TEMPERATURE"
type_into Form6 8400 600 735 285 "$AIR_START"
type_into Form6 8400 960 735 285 "$AIR_END"
type_into Form6 8400 1320 735 285 "$MAX_DEPTH"
type_into Form6 8400 1680 735 285 "$STOP"
type_into Form6 2760 2400 6735 285 "$COMMENT"

step "type the thirty depths"
for ((k = 0; k < 30; k++)); do
  type_into Form6 $((720 + 600 * (k % 15))) $((k < 15 ? 4560 : 5400)) 375 285 "${DEPTHS[$k]}"
done

step "type the dive name and press Alt+S (\" &Salva\")"
type_into Form6 1920 6000 2535 285 "$DIVE"
sleep 0.2
shot entry; entry=$SHOT
keys alt+s
wait_file "$DIVE.dat"
wait_file "$DIVE.grf"
no_message

# ---- show it and load it --------------------------------------------------------------------------
step "Alt+E (\"&Exit\"): the main window"
keys alt+e
shown Form1

step "click \"Mostra\": the dive viewer"
click Form1 3240 120 495 495
shown Form7

step "select the dive in the list and press Alt+C (\" &Carica\")"
click Form7 1920 6000 2295 225
sleep 0.2
keys alt+c
wait_file filstamp
no_message
shot viewer; s=$SHOT
# Samples of the chart, in the viewer's units (9615 x 6405 over 641 x 426 px):
# minute 12 (15 m) and minute 15 (18 m); 12,5 read as two values would move them.
for sample in "3 15" "4 18" "9 14"; do
  read -r k depth <<<"$sample"
  x=$(((340 + 300 * (k + 1)) / 15))
  y=$(((2500 + 50 * depth) * 6390 / 6405 / 15))
  [ "$(count "$s" Form7 $((x - 2)) $((y - 2)) 5 5 "$RED")" -gt 0 ] ||
    fail "the viewer's chart has no sample point at minute $((3 * (k + 1))), $depth m"
done
# The boxes show the texts as they were typed.
same_text "the site" "$entry" Form6 2760 240 3015 285 "$s" Form7 2160 120 3255 285
same_text "the date" "$entry" Form6 2760 960 1095 285 "$s" Form7 2160 840 1095 285
same_text "the maximum depth" "$entry" Form6 8400 1320 735 285 "$s" Form7 8280 1200 975 285
same_text "the comments" "$entry" Form6 2760 2400 6735 285 "$s" Form7 2160 1920 7335 285
echo "          the viewer shows the dive's texts and its profile"

# ---- print it ------------------------------------------------------------------------------------
step "Alt+S (\"&Stampa\"): the print window"
keys alt+s
shown Form10

step "click \"Colore\" and \"Alta\", press Alt+S (\"&Stampa\")"
# Option buttons react on their round mark and caption: click just right of the mark's left edge.
click_at Form10 $((3000 / 15 + 7)) $(((2040 + 127) / 15))
click_at Form10 $((240 / 15 + 7)) $(((1200 + 127) / 15))
shot options; s=$SHOT
touch "$WORK/before-print"
sleep 0.05
keys alt+s
if [ "$PRINT_TO" = file ]; then dismiss_message; fi
shown Form7
no_message

step "the printed sheet"
for ((i = 0; i < 300; i++)); do
  if [ -s "$SHEET" ] && [ "$SHEET" -nt "$WORK/before-print" ] &&
    [ "$(tail -c 7 "$SHEET" | tr -d '\r\n')" = "%%EOF" ]; then
    if [ "$PRINT_TO" = file ] || [ -z "$(lpstat -o 2>/dev/null)" ]; then break; fi
  fi
  sleep 0.1
done
[ -s "$SHEET" ] && [ "$SHEET" -nt "$WORK/before-print" ] || fail "no sheet in $SHEET"
[ "$(head -c 4 "$SHEET")" = "%PDF" ] || fail "$SHEET is not a PDF"
pdftotext -layout "$SHEET" "$WORK/sheet.txt" 2>/dev/null || fail "pdftotext cannot read $SHEET"
tr -s ' \t' '  ' <"$WORK/sheet.txt" >"$WORK/sheet-words.txt"
for needle in "$SITE" "$ZONE" "$DATE" "$SEA" "$MAX_DEPTH" "$COMMENT" \
  "Data immersione :" "Località immersione :" "Zona immersione :" "Mare calmo/agitato :" \
  "Visibilità in acqua mt :" "Commenti uscita :" "Temperatura acqua :" "Aria bombola inizio :" \
  "Aria bombola fine :" "Max profondità mt :" "Sosta sicurezza S/N :" "Firma diver" \
  "Certificato Diving" "Time" "mt"; do
  grep -qF -- "$needle" "$WORK/sheet-words.txt" || {
    sed 's/^/    /' "$WORK/sheet.txt" >&2
    fail "the printed sheet lacks \"$needle\""
  }
done
# "Colore": the chart's frame and grid are cyan, the profile red.
pdftoppm -r 40 -png -singlefile "$SHEET" "$WORK/shots/journey-sheet" 2>/dev/null || fail "pdftoppm cannot read $SHEET"
sheet_colours() {
  convert "$WORK/shots/journey-sheet.png" -depth 8 txt:- |
    awk -F'[(),]' "/^[0-9]/ { r = \$3; g = \$4; b = \$5; if ($1) n++ } END { print n + 0 }"
}
sheet_red=$(sheet_colours "$RED")
sheet_cyan=$(sheet_colours "$CYAN")
[ "$sheet_red" -gt 0 ] && [ "$sheet_cyan" -gt 0 ] ||
  fail "the sheet's chart is not in colour (red $sheet_red, cyan $sheet_cyan pixels)"
echo "          sheet: $(wc -c <"$SHEET") bytes, texts and labels present, chart in colour"

# ---- analyse ---------------------------------------------------------------------------------------------
# "&Elimina" and "&Exit" share the access key E in the viewer: Alt+E only moves
# the focus between them, so the user clicks "&Exit".
step "click \"&Exit\" in the viewer, click \"Analizza\": the analysis window"
click Form7 8520 6000 975 255
shown Form1
click Form1 4200 120 495 495
shown Form11
shot analysis-empty; s=$SHOT
read -r ax ay aw ah <<<"$(inside 6360 960 735 255)"
[ "$(count "$s" Form11 "$ax" "$ay" "$aw" "$ah" "$DARK")" -eq 0 ] || fail "the dive count is filled before any analysis"
[ "$(count "$s" Form11 53 66 313 306 "$YELLOW")" -eq 0 ] || fail "the empty chart already has bars"

step "Alt+A (\"&Analizza\")"
keys alt+a
sleep 0.5
no_message
shot analysis; s=$SHOT
# Captions filled: dive count, total air, total hours.
for rect in "6360 960 735 255 dive-count" "7200 4440 1215 255 total-air" "6360 5280 1335 255 total-hours"; do
  read -r l t w h what <<<"$rect"
  read -r ax ay aw ah <<<"$(inside "$l" "$t" "$w" "$h")"
  [ "$(count "$s" Form11 "$ax" "$ay" "$aw" "$ah" "$DARK")" -gt 0 ] || fail "the $what caption is empty"
done
# Bars: band minutes over both profiles (gaiola and ustica): 33, 24, 21, 6, 6,
# 6 and 0 for bands 7 to 11. The longest bar ends on the frame (5500); a bar
# of m minutes ends at 800 + 4700 m / 33. Rows in the window's units.
BAND_MINUTES=(33 24 21 6 6 6 0 0 0 0 0)
for ((k = 0; k < 11; k++)); do
  m=${BAND_MINUTES[$k]}
  top=$(((1200 + 400 * k + 150) * 6375 / 6405 / 15))
  bottom=$(((1200 + 400 * k + 195) * 6375 / 6405 / 15))
  end=$(rightmost "$s" Form11 40 "$top" 340 $((bottom - top + 1)) "$YELLOW")
  if [ "$m" -eq 0 ]; then
    [ "$end" -le $((800 / 15 + 2)) ] || fail "band $((k + 1)) has a bar (to x $end px) but no minutes"
  else
    want=$(((800 + 4700 * m / 33) / 15))
    [ "$end" -ge $((want - 4)) ] && [ "$end" -le $((want + 2)) ] ||
      fail "the bar of band $((k + 1)) ends at x $end px, not at about $want px ($m minutes)"
  fi
done
echo "          bars end where 33, 24, 21, 6, 6, 6 minutes put them; captions filled"

# ---- the diver's data --------------------------------------------------------------------------------------
step "Alt+E (\"&Exit\"), click \"Diver\": the diver panel"
keys alt+e
shown Form1
click Form1 1320 120 495 495
shown Form2
shot panel-first; s=$SHOT
read -r mx my mw mh <<<"$(inside 2160 2640 2895 285)"
[ "$(count "$s" Form2 "$mx" "$my" "$mw" "$mh" "$DARK")" -eq 0 ] || fail "the panel shows equipment before any was saved"

step "click \"Cambia &attrezzature\", type the equipment, Tab, Alt+S (\"&Salva cambiamenti\")"
click Form2 1320 6000 2055 255
shown Form3
for ((k = 0; k < 9; k++)); do
  type_into Form3 2040 $((720 + 360 * k)) 2415 285 "${EQUIPMENT[$k]}"
done
# Tab takes the focus (and the blinking text cursor) out of the last box.
keys Tab
sleep 0.2
keys alt+s
wait_file attrezza.dot
no_message
shot equipment; equipment=$SHOT

step "Alt+E (\"&Exit\"): the panel still shows what it read when it opened"
keys alt+e
shown Form2
shot panel-old; s=$SHOT
[ "$(count "$s" Form2 "$mx" "$my" "$mw" "$mh" "$DARK")" -eq 0 ] || fail "the panel shows the new equipment before it was reopened"

step "Alt+C (\"&Cambia dati personali\"), type the personal data, Tab, Alt+S (\"&Salva cambiamenti\")"
keys alt+c
shown Form4
for ((k = 0; k < 13; k++)); do
  type_into Form4 1920 $((480 + 360 * k)) 2895 285 "${PERSONAL[$k]}"
done
type_into Form4 120 5520 4695 285 "${PERSONAL[13]}"
keys Tab
sleep 0.2
keys alt+s
wait_file datiper.dot
no_message
shot personal; personal=$SHOT

step "close the two editors and the diver panel through their title bars"
for form in Form4 Form3 Form2; do
  "$X11HELP" close "${WIN[$form]}" || fail "cannot close $form"
  gone "$form"
done
for form in Form1 Form6 Form7 Form10 Form11; do
  find_window "$form" >/dev/null || fail "$form went away with the closed windows"
done
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended when the diver windows were closed"

step "click \"Diver\" again: a new panel shows the new data"
click Form1 1320 120 495 495
shown Form2
shot panel-new; s=$SHOT
for rect in "2160 2640 2895 285 equipment(MUTA)" "2160 5520 2895 285 equipment(PINNE)" \
  "6960 480 2535 285 name" "5160 5520 4335 285 note(DATI PARTICOLARI)"; do
  read -r l t w h what <<<"$rect"
  read -r bx by bw bh <<<"$(inside "$l" "$t" "$w" "$h")"
  [ "$(count "$s" Form2 "$bx" "$by" "$bw" "$bh" "$DARK")" -gt 0 ] || fail "the reopened panel shows no $what"
done
# The 7th certification was saved empty: its box stays empty.
read -r bx by bw bh <<<"$(inside 6960 $((480 + 360 * 9)) 2535 285)"
[ "$(count "$s" Form2 "$bx" "$by" "$bw" "$bh" "$DARK")" -eq 0 ] || fail "the empty 7th certification shows text"
# Every box shows what was typed into its editor box.
for ((k = 0; k < 9; k++)); do
  same_text "equipment field $((k + 1))" "$equipment" Form3 2040 $((720 + 360 * k)) 2415 285 \
    "$s" Form2 2160 $((2640 + 360 * k)) 2895 285
done
for ((k = 0; k < 13; k++)); do
  same_text "personal field $((k + 1))" "$personal" Form4 1920 $((480 + 360 * k)) 2895 285 \
    "$s" Form2 6960 $((480 + 360 * k)) 2535 285
done
same_text "the note" "$personal" Form4 120 5520 4695 285 "$s" Form2 5160 5520 4335 285
echo "          the panel shows the saved equipment and personal data"

# ---- the end -----------------------------------------------------------------------------------------------
step "Alt+E (\"&EXIT\"), click the door (\"Esci\")"
keys alt+e
shown Form1
click Form1 5160 120 495 495
rc=""
for ((i = 0; i < 50; i++)); do
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    wait "$APP_PID"
    rc=$?
    break
  fi
  sleep 0.1
done
[ -n "$rc" ] || fail "the program is still running 5 s after the door was clicked"
APP_PID=""
[ "$rc" -eq 0 ] || fail "the program ended with exit status $rc"

step "nothing else was written"
expected_names="attrezza.dot datiper.dot filstamp $DIVE.dat $DIVE.grf napoli.num ustica.dat ustica.grf"
[ "$PRINT_TO" = file ] && expected_names="$expected_names $DIVE.pdf"
found=$(cd "$BOOK" && ls -A | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
want=$(tr ' ' '\n' <<<"$expected_names" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[ "$found" = "$want" ] || fail "the logbook folder holds \"$found\", not \"$want\""
for name in napoli.num ustica.dat ustica.grf "$DIVE.dat" "$DIVE.grf" filstamp attrezza.dot datiper.dot; do
  expect_file "$name"
done

if [ -s "$PROGRAM_LOG" ]; then
  echo "          the program wrote to its output:"
  sed 's/^/            /' "$PROGRAM_LOG" | head -n 20
  grep -q -E 'runtime error|Sanitizer' "$PROGRAM_LOG" && fail "the sanitizers reported a fault"
fi

RESULT=0
echo "journey passed in $(elapsed) s"
