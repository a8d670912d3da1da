#!/usr/bin/env bash
# packaging/build-web-zip.sh BUILD DIST: the page as one archive for any static web space,
# DIST/textmodus-kurs-web-VERSION.zip: the built page (web/build.sh into BUILD/web) and
# LIESMICH.txt at its top, so unpacking it into a folder of the web space puts index.html
# there. The same commit gives the same bytes: entries sorted, every time stamp the commit's
# (SOURCE_DATE_EPOCH), no extra fields. Prints the archive's path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
dist=$2
version=$("$top/packaging/version.sh")
page="$build/web"
rm -rf "$page"
(cd "$top" && web/build.sh "$page") >&2
cat >"$page/LIESMICH.txt" <<TEXT
Textmodus-Kurs $version als Webseite
===================================

Die acht Programme des Kurses laufen hier im Browser, ohne Installation.

So kommt die Seite auf den eigenen Webspace:

1. Dieses Archiv in einen Ordner des Webspace entpacken, zum Beispiel kurs/,
   so dass index.html in diesem Ordner liegt.
2. Die Seite unter https://IHR-SERVER/kurs/ aufrufen. Sie braucht keinen
   besonderen Server: jeder, der Dateien ausliefert, genügt, in jedem Ordner.
3. Nach dem ersten Besuch startet die Seite auch ohne Netz; eine neue Ausgabe
   in denselben Ordner entpackt ersetzt die alte beim nächsten Aufruf.

Ohne Webspace: index.html aus dem entpackten Ordner im Browser öffnen.

Die Arbeitsdateien (gemalte Masken) bleiben im Browser des Benutzers.
TEXT
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct)}
mkdir -p "$dist"
zip="$dist/textmodus-kurs-web-$version.zip"
python3 - "$page" "$zip" "$epoch" <<'PY'
import os, sys, time, zipfile
page, out, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip's times start in 1980
names = []
for root, dirs, files in os.walk(page):
    for f in files:
        names.append(os.path.relpath(os.path.join(root, f), page))
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in sorted(names):
        info = zipfile.ZipInfo(name, stamp)
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(page, name), 'rb') as f:
            z.writestr(info, f.read(), compresslevel=9)
PY
echo "$zip"
