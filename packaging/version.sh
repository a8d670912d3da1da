#!/bin/sh
# packaging/version.sh: prints the suite's version, the one number in the top CMakeLists.txt's
# project() call (where the CMake build has it as PROJECT_VERSION), for the release files
# that are made outside CMake.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(textsuite VERSION \([0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*\)[ )].*/\1/p' \
  "$top/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "version.sh: keine Version in project(textsuite VERSION ...) in $top/CMakeLists.txt" >&2
  exit 1
fi
echo "$version"
