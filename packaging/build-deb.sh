#!/usr/bin/env bash
# packaging/build-deb.sh BUILD OUT: builds the suite in the folder BUILD the way Debian builds a
# package and writes OUT/textmodus-kurs_VERSION_ARCH.deb; prints the package's path.
#
# The build: prefix /usr, no tests, dpkg-buildflags' flags with every hardening feature, and
# the programs linked against the shared system libraries (SUITE_STATIC=OFF): a fix in libc,
# libstdc++ or ncurses then reaches the programs with that library's own update, and
# dpkg-shlibdeps can name as dependencies only the libraries a program links dynamically.
# The package holds what `cmake --install` puts under /usr, the binaries stripped, the manual
# pages compressed (a page that only sources the suite's page becomes a link to it, as Debian
# prefers), the copyright file and a changelog made from NEWS.
#
# One commit gives the same bytes: every date is SOURCE_DATE_EPOCH (the commit's time unless
# the caller sets one), the source and build folders' names are mapped out of the binaries,
# the files belong to root with fixed modes, and the lists are sorted.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
here=$top/packaging
usage="Aufruf: packaging/build-deb.sh BAUORDNER AUSGABEORDNER"
build=$(realpath -m "${1:?$usage}")
out=$(realpath -m "${2:?$usage}")
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }

package=textmodus-kurs
version=$("$here/version.sh")
arch=$(dpkg --print-architecture)
maintainer=$(sed -n 's/^Maintainer: //p' "$here/control")
umask 022
export LC_ALL=C.UTF-8 TZ=UTC

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(stat -c %Y "$top/NEWS")
fi
export SOURCE_DATE_EPOCH

# NEWS says what each version brought, the newest first: it must know this one.
news_version=$(sed -n 's/^Version \([^ ]*\) ([0-9-]*)$/\1/p' "$top/NEWS" | head -n 1)
if [ "$news_version" != "$version" ]; then
  echo "build-deb.sh: NEWS beginnt mit Version ${news_version:-(keiner)}, gebaut wird $version" >&2
  exit 1
fi

# ---- The build ---------------------------------------------------------------------------
# dpkg-buildflags maps the current folder out of file names, so it is asked from the top;
# the build folder is mapped too (the later map wins), so where it lies changes no byte.
cd "$top"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$cxxflags -ffile-prefix-map=$top=. -ffile-prefix-map=$build=build"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Configured on every run, so the manual pages take this run's date.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DSUITE_TESTS=OFF -DSUITE_WERROR=OFF -DSUITE_STATIC=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" >&2

# ---- The package's tree --------------------------------------------------------------------
# In debian/PACKAGE under a work folder, where dpkg-shlibdeps and dpkg-gencontrol expect it.
work=$build/deb
root=$work/debian/$package
rm -rf "$work"
mkdir -p "$work/debian"
DESTDIR=$root cmake --install "$build" >/dev/null
mkdir "$root/DEBIAN"

# The binaries without their symbols and the compiler's notes, as dh_strip leaves them.
elves=()
while IFS= read -r -d '' f; do
  if readelf -h "$f" >/dev/null 2>&1; then
    strip --remove-section=.comment --remove-section=.note "$f"
    elves+=("${f#"$work"/}")
  fi
done < <(find "$root" -type f -print0 | sort -z)

man1=$root/usr/share/man/man1
for page in "$man1"/*.1; do
  target=$(sed -n '1s|^\.so man1/\([^ /]*\.1\)$|\1|p' "$page")
  if [ -n "$target" ] && [ "$(wc -l <"$page")" -eq 1 ]; then
    rm "$page"
    ln -s "$target.gz" "$page.gz"
  else
    gzip -9n "$page"
  fi
done

# The changelog from NEWS: each "Version X (DATE)" heading an entry, its "* " items (and
# their lines indented by two) the entry's items.
news_to_changelog() {
  local line entry="" date=""
  while IFS= read -r line; do
    case $line in
      "Version "*" ("*")")
        [ -z "$entry" ] || printf '\n -- %s  %s\n\n' "$maintainer" "$(date -u -R -d "$date")"
        entry=${line#Version }
        entry=${entry%% *}
        date=${line##*(}
        date=${date%)}
        printf '%s (%s) unstable; urgency=medium\n\n' "$package" "$entry"
        ;;
      "* "* | "  "*) [ -z "$entry" ] || printf '  %s\n' "$line" ;;
    esac
  done <"$top/NEWS"
  printf '\n -- %s  %s\n' "$maintainer" "$(date -u -R -d "$date")"
}
news_to_changelog >"$work/debian/changelog"
cp "$here/control" "$work/debian/control"

doc=$root/usr/share/doc/$package
mkdir -p "$doc"
cp "$here/copyright" "$doc/copyright"
gzip -9n -c "$work/debian/changelog" >"$doc/changelog.gz"

find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -perm /111 -exec chmod 755 {} +
find "$root" -type f ! -perm /111 -exec chmod 644 {} +

# ---- Control files and the package ---------------------------------------------------------
cd "$work"
dpkg-shlibdeps -Tdebian/substvars "${elves[@]}"
dpkg-gencontrol -p"$package" -Tdebian/substvars -Pdebian/"$package" -fdebian/files
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
  xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

mkdir -p "$out"
deb=$out/${package}_${version}_${arch}.deb
# One compressor thread: xz writes other bytes when it splits the data among threads.
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$root" "$deb" >/dev/null
echo "$deb"
