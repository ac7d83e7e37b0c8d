#!/usr/bin/env bash
# Checks that every tracked C++ source file is formatted with the committed .clang-format; lists
# the files that differ and fails when there are any. Fix them with
#   clang-format -i --style=file FILE...
# Environment: CLANG_FORMAT (default clang-format, Debian's clang-format 14).
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}

if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (Debian package clang-format)" >&2
  exit 2
fi

# The tracked files; outside a git checkout, every C++ file of the tree.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
  mapfile -d '' files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no C++ files found" >&2
  exit 2
fi
# One run over all files; a file that differs yields "FILE:LINE:COL: error: ..." lines.
report=$("$format" --dry-run --Werror --style=file "${files[@]}" 2>&1) && status=0 || status=$?
if [ "$status" -eq 0 ] && [ -z "$report" ]; then
  echo "check-format: ${#files[@]} files formatted"
  exit 0
fi

mapfile -t differ < <(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#differ[@]} -eq 0 ]; then
  # Not a formatting difference: clang-format itself failed.
  printf '%s\n' "$report" >&2
  exit 2
fi
echo "check-format: ${#differ[@]} of ${#files[@]} files differ from the committed .clang-format:" >&2
printf '  %s\n' "${differ[@]}" >&2
echo "Fix with: clang-format -i --style=file FILE..." >&2
exit 1
