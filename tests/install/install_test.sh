#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs BUILD_DIR with `cmake --install` into a DESTDIR under a
# temporary folder and checks the installed tree: every file in its place, the links in bin,
# the data files byte for byte, the manual pages; an installed program started through its
# link from an empty folder finds its document in its own folder; the seed script fills a
# fresh folder and leaves a user's files alone. The programs run in a tmux server of this
# test's own, on an 80x25 window.
set -euo pipefail

build=$(cd "${1:?build folder}" && pwd)
prefix=/opt/textmodus
tmp=$(mktemp -d)
sock="install-test-$$"
failures=0

cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || fail "$what"
}

programs="pinsel tamburin kastanie anemonen flieders tafel falter holunder"
tools="textconv balc maskconv"
pages="textmodus-kurs textmodus-kurs-ordner textconv balc maskconv"

DESTDIR="$tmp/dest" cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
root="$tmp/dest$prefix"
pkg="$root/lib/textmodus-kurs"

# --- the tree ---
for p in $programs; do
  check "$p is a program in lib/textmodus-kurs" test -f "$pkg/$p" -a -x "$pkg/$p"
  check "bin/$p is a link" test -L "$root/bin/$p"
  check "bin/$p points to ../lib/textmodus-kurs/$p" \
    test "$(readlink "$root/bin/$p")" = "../lib/textmodus-kurs/$p"
  check "man1/$p.1 leads to the suite's page" \
    grep -qx '.so man1/textmodus-kurs.1' "$root/share/man/man1/$p.1"
done
for t in $tools; do
  check "$t is a program in bin" test -f "$root/bin/$t" -a ! -L "$root/bin/$t" -a -x "$root/bin/$t"
done
check "the seed script is in lib/textmodus-kurs" test -x "$pkg/textmodus-kurs-ordner"
check "bin/textmodus-kurs-ordner points to it" \
  test "$(readlink "$root/bin/textmodus-kurs-ordner")" = "../lib/textmodus-kurs/textmodus-kurs-ordner"
version=$("$(dirname "$0")/../../packaging/version.sh")
for m in $pages; do
  check "man1/$m.1 is installed" test -s "$root/share/man/man1/$m.1"
  check "man1/$m.1 carries the suite's version $version in its .TH line" \
    grep -q "^\.TH .* \"Textmodus-Kurs $version\"" "$root/share/man/man1/$m.1"
done

ndata=0
for f in "$build"/datafiles/*; do
  [ -f "$f" ] || continue
  ndata=$((ndata + 1))
  check "$(basename "$f") is installed as built" cmp -s "$f" "$pkg/$(basename "$f")"
done
check "the build has data files" test "$ndata" -gt 20

# Nothing else anywhere: only bin/, lib/textmodus-kurs/ and share/man/man1/.
while IFS= read -r path; do
  case "${path#"$root"/}" in
    bin/* | lib/textmodus-kurs/* | share/man/man1/*) ;;
    *) fail "unexpected installed file $path" ;;
  esac
done < <(find "$root" ! -type d)
check "the tools' pages name --plain" grep -q 'plain' "$root/share/man/man1/textconv.1"
# The pages format without a warning (groff comes with man-db).
if command -v groff >/dev/null; then
  for m in $pages; do
    LC_ALL=C.UTF-8 groff -man -Tutf8 -k -ww -z "$root/share/man/man1/$m.1" 2>"$tmp/groff.err" || true
    check "man1/$m.1 formats without warnings" test ! -s "$tmp/groff.err"
    if [ -s "$tmp/groff.err" ]; then cat "$tmp/groff.err" >&2; fi
  done
fi

# --- the programs, in tmux ---
# start NAME FOLDER COMMAND: a fresh session NAME of 80x25 running COMMAND in FOLDER; the
# exit code lands in FOLDER/../NAME.rc.
start() {
  tmux -L "$sock" -f /dev/null new-session -d -s "$1" -x 80 -y 25 \
    "cd '$2' && '$3'; echo \$? > '$tmp/$1.rc'; sleep 30"
}
# shows NAME TEXT: waits up to 10 s for TEXT on the session's screen.
shows() {
  local i
  for i in $(seq 100); do
    tmux -L "$sock" capture-pane -p -t "$1" >"$tmp/$1.screen" 2>/dev/null || true
    grep -qF -- "$2" "$tmp/$1.screen" && return 0
    sleep 0.1
  done
  echo "--- screen of $1:" >&2
  cat "$tmp/$1.screen" >&2
  return 1
}
ended_with() {  # ended_with NAME CODE: waits up to 10 s for the program's exit code
  local i
  for i in $(seq 100); do
    [ -s "$tmp/$1.rc" ] && break
    sleep 0.1
  done
  test "$(cat "$tmp/$1.rc" 2>/dev/null)" = "$2"
}

# An empty folder: flieders reads flieders.asc from its own folder (the link resolved).
mkdir "$tmp/leer"
start flieders "$tmp/leer" "$root/bin/flieders"
check "flieders in an empty folder shows flieders.asc from its own folder" \
  shows flieders "LIES MICH: Acht Lehrbeispiele zur Bildschirmprogrammierung"
tmux -L "$sock" send-keys -t flieders Escape
check "flieders ends with 0 on Esc" ended_with flieders 0
check "the empty folder stays empty" test -z "$(ls -A "$tmp/leer")"

# --- the seed script ---
seed="$root/bin/textmodus-kurs-ordner"

# A folder that does not exist yet, two levels deep.
neu="$tmp/kurs/neu"
check "the seed script fills a fresh folder" "$seed" "$neu" >"$tmp/seed1.out"
check "it says in German how many it copied" grep -qx "$ndata Dateien nach $neu kopiert." "$tmp/seed1.out"
check "it says it made the folder" grep -qx "Ordner $neu angelegt." "$tmp/seed1.out"
for f in "$build"/datafiles/*; do
  check "$(basename "$f") is in the fresh folder" cmp -s "$f" "$neu/$(basename "$f")"
done
check "only the data files are copied" test "$(ls -A "$neu" | wc -l)" -eq "$ndata"

# A user's folder with an own menu and one in other case: both stay, nothing beside them.
meins="$tmp/meins"
mkdir "$meins"
printf 'mein Menü\n' >"$meins/kastanie.bal"
printf 'meine Maske\n' >"$meins/FALTER.MAS"
check "the seed script in the current folder succeeds" \
  bash -c "cd '$meins' && '$seed'" >"$tmp/seed2.out"
check "the user's kastanie.bal stays" grep -qx 'mein Menü' "$meins/kastanie.bal"
check "the user's FALTER.MAS stays" grep -qx 'meine Maske' "$meins/FALTER.MAS"
check "no falter.mas beside FALTER.MAS" test ! -e "$meins/falter.mas"
check "it names the files it kept" \
  grep -qx 'Schon vorhanden und nicht überschrieben (2): FALTER.MAS kastanie.bal' "$tmp/seed2.out"
check "it counts the files it copied" grep -qx "$((ndata - 2)) Dateien nach . kopiert." "$tmp/seed2.out"
check "a second run copies nothing" bash -c "cd '$meins' && '$seed'" >"$tmp/seed3.out"
check "and says so" grep -qx "0 Dateien nach . kopiert." "$tmp/seed3.out"

# Wrong calls.
: >"$tmp/datei"
set +e
"$seed" "$tmp/datei" >/dev/null 2>"$tmp/seed4.err"
rc=$?
"$seed" a b >/dev/null 2>&1
rc2=$?
set -e
check "a file as the folder fails with 1" test "$rc" -eq 1
check "and says why in German" grep -q "ist kein Ordner" "$tmp/seed4.err"
check "two folders fail with 2" test "$rc2" -eq 2

# A program in the seeded folder reads its menu there.
start tamburin "$neu" "$root/bin/tamburin"
check "tamburin in the seeded folder shows its menu" shows tamburin "Textanzeige und Eingabefelder"
check "and its last entry" shows tamburin "Ende"

if [ "$failures" -ne 0 ]; then
  echo "--- install log:" >&2
  cat "$tmp/install.log" >&2
  echo "$failures checks failed" >&2
  exit 1
fi
echo "install test: all checks passed"
