#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as clang-format-14 lays it out after
# .clang-format: lists each file that is not, with how many of its lines would change, and
# fails. ./test runs it.
#   tools/check-format.sh           check
#   tools/check-format.sh --fix     format those files in place instead
# Without clang-format-14 it installs it (tools/ensure-packages.sh); only where it cannot be
# installed does the check say so and pass.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  . tools/ensure-packages.sh
  weather_fix_ensure_packages "$format" || true
fi
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format is missing and cannot be installed; the layout is not checked" >&2
  exit 0
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
                       sed 's#^\./##' | sort)
fi

if [ "${1:-}" = --fix ]; then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi

unformatted=0
for file in "${files[@]}"; do
  changed=$("$format" --style=file "$file" | diff "$file" - | grep -c '^[<>]' || true)
  if [ "$changed" -gt 0 ]; then
    echo "check-format: $file: $changed lines differ from its layout" >&2
    unformatted=$((unformatted + 1))
  fi
done
if [ "$unformatted" -gt 0 ]; then
  echo "check-format: $unformatted of ${#files[@]} files are not laid out as .clang-format says;" \
       "tools/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files laid out as .clang-format says"
