#!/usr/bin/env bash
# packaging/package.sh [BUILD DIST]: the suite's release files, made afresh from the tree as it
# is (./run package calls it with build/package and dist):
#   DIST/textmodus-kurs_VERSION_ARCH.deb   the Debian package, built in BUILD (build-deb.sh)
#   DIST/textmodus-kurs-web-VERSION.zip    the page for any static web space (build-web-zip.sh)
#   DIST/SHA256SUMS                        the SHA-256 sums of the files above, for sha256sum -c
# Nothing is written outside BUILD and DIST, so the source tree stays as it was.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/package}
dist=${2:-$top/dist}

# What an earlier run left here goes first, so SHA256SUMS and the folder agree.
mkdir -p "$dist"
rm -f "$dist"/textmodus-kurs_*.deb "$dist"/textmodus-kurs-web-*.zip "$dist/SHA256SUMS"

made=()
deb=$("$top/packaging/build-deb.sh" "$build" "$dist")
made+=("$(basename "$deb")")
zip=$("$top/packaging/build-web-zip.sh" "$build" "$dist")
made+=("$(basename "$zip")")

(cd "$dist" && sha256sum -- "${made[@]}" >SHA256SUMS)
for f in "${made[@]}" SHA256SUMS; do
  echo "$dist/$f"
done
