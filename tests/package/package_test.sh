#!/usr/bin/env bash
# package_test.sh: the Debian package as a user gets it. `./run package` makes it (and leaves
# the source tree as it was); a second build in a folder elsewhere gives the same bytes;
# lintian finds no error and no warning; the package holds what it should. Then it is installed
# with apt into a fresh Debian system made by mmdebstrap in a temporary folder, its programs are
# started through their links in /usr/bin on an 80x25 tmux window, `man tamburin` is read, it
# is purged, and nothing of it may be left.
#
# Where no such system can be made (not root, no mmdebstrap, no Debian archive reached), the
# package goes into an empty folder with `dpkg --root` instead and runs from there, which the
# test says; PACKAGE_TEST_NO_CHROOT=1 asks for that way. Nothing is kept in the source tree
# but what `./run package` writes (build/package, dist/); the temporary folder goes at the end.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
sock="package-test-$$"
failures=0

cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  # /proc and /dev/pts are only ever mounted in mount namespaces that end with their command,
  # so nothing is mounted below; --one-file-system keeps it so should that ever change.
  rm -rf --one-file-system "$tmp"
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
show() {  # show FILE: a file's text in the test's output, for a failed check
  echo "--- $1:" >&2
  cat "$1" >&2
}
not() { ! "$@"; }
check_or_show() {  # check_or_show FILE DESCRIPTION COMMAND...: check, showing FILE if it fails
  local file=$1
  shift
  local before=$failures
  check "$@"
  [ "$failures" -eq "$before" ] || show "$file"
}

programs="pinsel tamburin kastanie anemonen flieders tafel falter holunder"
tools="textconv balc maskconv"
version=$("$top/packaging/version.sh")
arch=$(dpkg --print-architecture)
name=textmodus-kurs_${version}_${arch}.deb
deb=$top/dist/$name

# ---- Made with one command, twice ---------------------------------------------------------
tree_status() {
  git -C "$top" status --porcelain=v1 --untracked-files=all 2>/dev/null || true
}
tree_status >"$tmp/status.before"
if ! "$top/run" package >"$tmp/package.out" 2>"$tmp/package.err"; then
  show "$tmp/package.err"
  echo "FAIL: ./run package failed" >&2
  exit 1
fi
tree_status >"$tmp/status.after"
if ! cmp -s "$tmp/status.before" "$tmp/status.after"; then
  fail "./run package changed the source tree (git status before and after)"
  diff "$tmp/status.before" "$tmp/status.after" >&2 || true
fi
check "./run package names the package it wrote" grep -qx "$deb" "$tmp/package.out"
check "dist/SHA256SUMS holds the package's sum" grep -qx "[0-9a-f]\{64\}  $name" "$top/dist/SHA256SUMS"
check "dist/SHA256SUMS is right" bash -c "cd '$top/dist' && sha256sum --check --strict --quiet SHA256SUMS"
zipname=textmodus-kurs-web-$version.zip
zip=$top/dist/$zipname
check "./run package names the page's archive it wrote" grep -qx "$zip" "$tmp/package.out"
check "dist/SHA256SUMS holds the archive's sum" grep -qx "[0-9a-f]\{64\}  $zipname" "$top/dist/SHA256SUMS"

"$top/packaging/package.sh" "$tmp/build2" "$tmp/dist2" >/dev/null 2>"$tmp/package2.err" ||
  { show "$tmp/package2.err"; fail "the second build failed"; }
if ! cmp -s "$deb" "$tmp/dist2/$name"; then
  fail "a second build in another folder gives other bytes"
  sha256sum "$deb" "$tmp/dist2/$name" >&2 || true
  diff <(dpkg-deb -I "$deb" md5sums) <(dpkg-deb -I "$tmp/dist2/$name" md5sums) >&2 || true
fi
if ! cmp -s "$zip" "$tmp/dist2/$zipname"; then
  fail "a second build of the page's archive gives other bytes"
  sha256sum "$zip" "$tmp/dist2/$zipname" >&2 || true
fi

# ---- The page's archive, unpacked into a subfolder of a static host -------------------------
# The page tests' first-screen check, against the unpacked archive served under /kurs/.
mkdir -p "$tmp/site/kurs"
(cd "$tmp/site/kurs" && python3 -m zipfile -e "$zip" .) || fail "the page's archive does not unpack"
check "the archive holds index.html at its top" test -f "$tmp/site/kurs/index.html"
check "the archive holds LIESMICH.txt" test -f "$tmp/site/kurs/LIESMICH.txt"
check "the page's footer names the version" grep -q "Version $version" "$tmp/site/kurs/index.html"
if ! SUITE_PAGE_DIR="$tmp/site/kurs" SUITE_PAGE_BASE=/kurs/ \
  NODE_PATH="$top/build/hweb-npm/node_modules" node --test \
  --test-name-pattern='every program shows its first screen at once' \
  "$top/web/tests/page.test.js" >"$tmp/bundle.log" 2>&1; then
  fail "the unpacked page does not show every program's first screen from /kurs/"
  show "$tmp/bundle.log"
fi
check_or_show "$tmp/bundle.log" "the first-screen check ran against the unpacked page" \
  grep -q '^# pass 1$' "$tmp/bundle.log"

# ---- lintian and the contents -------------------------------------------------------------
if ! lintian --fail-on error,warning "$deb" >"$tmp/lintian.out" 2>&1 ||
  grep -q '^[EW]: ' "$tmp/lintian.out"; then
  fail "lintian finds errors or warnings"
  show "$tmp/lintian.out"
fi

field() { dpkg-deb --field "$deb" "$1"; }
check "the package's version is the suite's" test "$(field Version)" = "$version"
check "its architecture is the build machine's" test "$(field Architecture)" = "$arch"
# The names in Depends, one a line, without their versions.
depends=$(field Depends | sed 's/ *([^)]*)//g; s/, */\n/g')
for lib in libc6 libstdc++6 libtinfo6; do
  check "it depends on $lib (the programs link it dynamically)" grep -qxF "$lib" <<<"$depends"
done
check "every file belongs to root" \
  test "$(dpkg-deb --contents "$deb" | awk '{ print $2 }' | sort -u)" = "root/root"

x=$tmp/contents
dpkg-deb --extract "$deb" "$x"
pkg=$x/usr/lib/textmodus-kurs
elf_needs() {  # elf_needs FILE LIB: FILE is a stripped ELF program that links LIB dynamically
  readelf -d "$1" 2>/dev/null | grep -qF "Shared library: [$2]" &&
    ! readelf -S "$1" | grep -qF '.symtab'
}
for p in $programs; do
  check "$p is a stripped program linked dynamically in /usr/lib/textmodus-kurs" \
    elf_needs "$pkg/$p" libc.so.6
  check "/usr/bin/$p links to ../lib/textmodus-kurs/$p" \
    test "$(readlink "$x/usr/bin/$p")" = "../lib/textmodus-kurs/$p"
  check "man $p leads to the suite's page" \
    test "$(readlink "$x/usr/share/man/man1/$p.1.gz")" = "textmodus-kurs.1.gz"
done
for t in $tools; do
  check "/usr/bin/$t is a stripped program" elf_needs "$x/usr/bin/$t" libc.so.6
done
check "/usr/bin/textmodus-kurs-ordner links to the seed script" \
  test "$(readlink "$x/usr/bin/textmodus-kurs-ordner")" = "../lib/textmodus-kurs/textmodus-kurs-ordner"
for m in textmodus-kurs textmodus-kurs-ordner $tools; do
  page=$x/usr/share/man/man1/$m.1.gz
  check "man1/$m.1.gz is compressed" gzip -t "$page"
  check "man1/$m.1.gz carries the version in its .TH line" \
    bash -c "gzip -dc '$page' | grep -q '^\.TH .* \"Textmodus-Kurs $version\"'"
done
check "no manual page is left uncompressed" test -z "$(find "$x/usr/share/man" -name '*.1')"
doc=$x/usr/share/doc/textmodus-kurs
check "the copyright file is machine-readable" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
check "the changelog's newest entry is this version" \
  bash -c "gzip -dc '$doc/changelog.gz' | head -n 1 | grep -qx 'textmodus-kurs ($version) unstable; urgency=medium'"
ndata=0
for f in "$top"/build/package/datafiles/*; do
  [ -f "$f" ] || continue
  ndata=$((ndata + 1))
  check "$(basename "$f") is in /usr/lib/textmodus-kurs as built" cmp -s "$f" "$pkg/$(basename "$f")"
done
check "the build has data files" test "$ndata" -gt 20
while IFS= read -r path; do
  case "${path#"$x"/}" in
    usr/bin/* | usr/lib/textmodus-kurs/* | usr/share/man/man1/* | usr/share/doc/textmodus-kurs/*) ;;
    *) fail "unexpected file in the package: ${path#"$x"}" ;;
  esac
done < <(find "$x" ! -type d)

# ---- Installed, used and removed ----------------------------------------------------------
root=$tmp/root
way=""
if [ -n "${PACKAGE_TEST_NO_CHROOT:-}" ]; then
  way="PACKAGE_TEST_NO_CHROOT is set"
elif [ "$(id -u)" -ne 0 ]; then
  way="not run as root"
elif ! command -v mmdebstrap >/dev/null || ! command -v unshare >/dev/null; then
  way="mmdebstrap or unshare is missing"
else
  # The Debian release the package was built on, so its libraries are the ones it needs.
  suite=$(. /etc/os-release && if [ "${ID:-}" = debian ] && [ -n "${VERSION_CODENAME:-}" ]; then
    echo "$VERSION_CODENAME"; else echo stable; fi)
  # The variant with apt alone, and its package lists kept, as on a user's machine, so that
  # apt can fetch what the package needs beyond it.
  if ! mmdebstrap --variant=apt --include=man-db --skip=cleanup/apt/lists "$suite" "$root" \
    >"$tmp/mmdebstrap.log" 2>&1; then
    tail -n 20 "$tmp/mmdebstrap.log" >&2
    way="mmdebstrap could not make a Debian $suite system"
    rm -rf --one-file-system "$root"
  fi
fi

if [ -z "$way" ]; then
  echo "package test: installing into a fresh Debian $suite system (mmdebstrap, chroot)"
  inside=""
  # in-system COMMAND...: COMMAND in the installed system, in a plain user's environment, with
  # /proc (the programs find their folder through /proc/self/exe) and the host's /dev/pts (apt
  # logs through a pseudo-terminal) mounted in a mount namespace that ends with it.
  cat >"$tmp/in-system" <<EOF
#!/bin/sh
exec unshare --mount --propagation private -- sh -c 'mount -t proc proc "\$0/proc" &&
  mount --bind /dev/pts "\$0/dev/pts" && exec chroot "\$0" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM="\${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive "\$@"' '$root' "\$@"
EOF
  install_package() {
    cp "$deb" "$root/tmp/$name"
    "$tmp/in-system" apt install -y "/tmp/$name"
  }
  remove_package() { "$tmp/in-system" apt purge -y --autoremove textmodus-kurs; }
  dpkg_in() { "$tmp/in-system" dpkg "$@"; }
  # What apt, dpkg and man-db keep of their own work: logs, caches, the previous status.
  volatile='^\./(var/log/|var/cache/(apt|man|debconf|ldconfig)/|var/lib/dpkg/(status-old|triggers/|lock)|var/lib/apt/(extended_states|lists/auxfiles))'
else
  echo "package test: NO CHROOT ($way): installing with dpkg --root into an empty folder instead"
  inside=$root
  mkdir -p "$root/tmp" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  : >"$root/var/lib/dpkg/available"
  as_user=()
  [ "$(id -u)" -eq 0 ] || as_user=(--force-not-root)
  cat >"$tmp/in-system" <<EOF
#!/bin/sh
PATH='$root/usr/bin':\$PATH MANPATH='$root/usr/share/man' LANG=C.UTF-8 exec "\$@"
EOF
  # The folder holds no libc6 and the like: its dependencies are the host's.
  dpkg_in() { PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --log=/dev/null "${as_user[@]}" "$@"; }
  install_package() { dpkg_in --force-depends --install "$deb"; }
  remove_package() { dpkg_in --purge textmodus-kurs; }
  volatile='^\./var/(lib/dpkg|log)/'
fi
chmod +x "$tmp/in-system"

snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp \) -prune -o -print | LC_ALL=C sort)
}
snapshot >"$tmp/files.before"

install_package >"$tmp/install.log" 2>&1 || fail "the package does not install"
check_or_show "$tmp/install.log" "the install reports no error" not grep -q '^E: ' "$tmp/install.log"
dpkg_in --listfiles textmodus-kurs >"$tmp/dpkg-L" 2>&1 || true
check_or_show "$tmp/install.log" "dpkg lists the package's files" \
  grep -qx /usr/lib/textmodus-kurs/tamburin "$tmp/dpkg-L"

# The seed script, as a user starts it: the data files into a new folder of the user's.
kurs=$inside/tmp/kurs
"$tmp/in-system" textmodus-kurs-ordner "$kurs" >"$tmp/seed.out" 2>&1 || true
check_or_show "$tmp/seed.out" "textmodus-kurs-ordner fills a new folder" \
  grep -qx "$ndata Dateien nach $kurs kopiert." "$tmp/seed.out"
mkdir -p "$root/tmp/leer"

# start NAME FOLDER PROGRAM: PROGRAM through its link in the installed system, in FOLDER, on
# a fresh 80x25 tmux session NAME; its exit code lands in NAME.rc.
start() {
  printf 'cd %s && exec %s\n' "$2" "$3" >"$root/tmp/$1.sh"
  tmux -L "$sock" -f /dev/null new-session -d -s "$1" -x 80 -y 25 \
    "'$tmp/in-system' sh '$inside/tmp/$1.sh'; echo \$? > '$tmp/$1.rc'; sleep 30"
}
shows() {  # shows NAME TEXT: waits up to 10 s for TEXT on the session's screen
  local _
  for _ in $(seq 100); do
    tmux -L "$sock" capture-pane -p -t "$1" >"$tmp/$1.screen" 2>/dev/null || true
    grep -qF -- "$2" "$tmp/$1.screen" && return 0
    sleep 0.1
  done
  show "$tmp/$1.screen"
  return 1
}
ended_with() {  # ended_with NAME CODE: waits up to 10 s for the program's exit code
  local _
  for _ in $(seq 100); do
    [ -s "$tmp/$1.rc" ] && break
    sleep 0.1
  done
  test "$(cat "$tmp/$1.rc" 2>/dev/null)" = "$2"
}

start tamburin "$kurs" tamburin
check "tamburin shows its menu" shows tamburin "Textanzeige und Eingabefelder"
check "and its last entry" shows tamburin "Ende"
tmux -L "$sock" send-keys -t tamburin Up Enter
check "tamburin ends with 0 on Ende" ended_with tamburin 0

# From an empty folder the viewer finds its read-me in the program's own folder.
first_line=$(iconv -f CP437 -t UTF-8 <"$pkg/flieders.asc" | tr -d '\r' |
  sed -n '/[^ ]/{s/^ *//;s/ *$//;p;q}')
start flieders "$inside/tmp/leer" flieders
check "flieders in an empty folder shows flieders.asc from /usr/lib/textmodus-kurs" \
  shows flieders "$first_line"
tmux -L "$sock" send-keys -t flieders Escape
check "flieders ends with 0 on Esc" ended_with flieders 0

# The manual page as man-db shows it.
"$tmp/in-system" man tamburin >"$tmp/man.txt" 2>&1 || true
check_or_show "$tmp/man.txt" "man tamburin shows the suite's page" \
  grep -q '^TEXTMODUS-KURS(1) ' "$tmp/man.txt"
check "its German text comes out whole" grep -q 'acht Lehrbeispiele für den Textbildschirm' "$tmp/man.txt"
check "its footer names the version" grep -q "Textmodus-Kurs $version" "$tmp/man.txt"
"$tmp/in-system" man -w tamburin >"$tmp/man-w" 2>&1 || true
check_or_show "$tmp/man-w" "man tamburin is the suite's page where the package put it" \
  grep -qx "$inside/usr/share/man/man1/textmodus-kurs.1.gz" "$tmp/man-w"
if [ -z "$inside" ]; then
  check "man-db's index knows the programs" \
    bash -c "'$tmp/in-system' whatis tamburin | grep -q '^tamburin (1)'"
fi

# Removed, nothing of it is left: no path dpkg listed that was not there before, no file
# anywhere that was not there before (the user's folders apart).
remove_package >"$tmp/remove.log" 2>&1 || fail "the package is not purged"
check_or_show "$tmp/remove.log" "the purge reports no error" not grep -q '^E: ' "$tmp/remove.log"
unknown() { ! dpkg_in --status textmodus-kurs >/dev/null 2>&1; }
check "dpkg no longer knows it" unknown
rm -rf "$root/tmp/kurs" "$root/tmp/leer"
snapshot >"$tmp/files.after"
while IFS= read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  grep -qxF ".$path" "$tmp/files.before" || fail "left after the purge: $path"
done < <(grep '^/.' "$tmp/dpkg-L" | grep -vx '/\.')
while IFS= read -r path; do
  [[ $path =~ $volatile ]] || fail "left after the purge: ${path#.}"
done < <(comm -13 "$tmp/files.before" "$tmp/files.after")
while IFS= read -r path; do
  [[ $path =~ $volatile ]] || fail "gone after the purge: ${path#.}"
done < <(comm -23 "$tmp/files.before" "$tmp/files.after")
# man-db's cache of the pages a user read (var/cache/man/cat1) is its own; its daily job
# empties it by age.
if grep -iE 'textmodus|tamburin' "$tmp/files.after" | grep -v '^\./var/cache/man/' >"$tmp/named"; then
  fail "paths named after the suite are left"
  show "$tmp/named"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "package test: all checks passed ($name)"
