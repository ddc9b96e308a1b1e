#!/usr/bin/env bash
# Builds the package tarball with AddressSanitizer and UndefinedBehaviorSanitizer
# into a library of its own and runs the whole testthat suite on it, with the
# sanitizer runtime preloaded into R (R itself is not instrumented). ASan
# reports go to files under <dir>/logs from every process of the run (the
# session, its child sessions and cluster workers); a UBSan report ends its
# process and is looked for in the tests' output. Any report, like any failed
# test, fails the run.
#   tools/sanitize.sh <dir> <tarball>
# R_LIBS gives the libraries of testthat and the rest; <dir>/lib goes first.
# Needs the GNU compiler R builds packages with, and its libasan and libubsan
# (Debian: libasan8 and libubsan1, which g++ brings).
set -euo pipefail

dir=$1 tarball=$2
here=$(cd "$(dirname "$0")/.." && pwd)
R=${R:-R}
RSCRIPT=${RSCRIPT:-Rscript}

cxx=$("$R" CMD config CXX17)
libasan=$(${cxx%% *} -print-file-name=libasan.so)
case $libasan in
  /*) ;;
  *) echo "sanitize: '${cxx%% *}' has no libasan.so (the target needs GCC with libasan)" >&2
     exit 1 ;;
esac

rm -rf "$dir"
mkdir -p "$dir/lib" "$dir/logs"

# Flags for the package and the test probes; -O1 keeps traces readable.
cat >"$dir/Makevars" <<'EOF'
SAN = -fsanitize=address,undefined -fno-omit-frame-pointer
CFLAGS = -g -O1 $(SAN)
CXXFLAGS = -g -O1 $(SAN)
CXX17FLAGS = -g -O1 $(SAN)
LDFLAGS = -fsanitize=address,undefined
EOF
export R_MAKEVARS_USER="$dir/Makevars"

# R checks that an installed package loads, which without the preloaded
# runtime it does not: that load is left to the sanitized runs below.
"$R" CMD INSTALL --no-multiarch --no-test-load --library="$dir/lib" "$tarball" \
  >"$dir/install.log" 2>&1 || { cat "$dir/install.log"; exit 1; }
for so in "$dir"/lib/dorvik/libs/*.so; do
  syms=$(nm -D --undefined-only "$so")
  if ! grep -q __asan_report <<<"$syms" || ! grep -q __ubsan_handle <<<"$syms"; then
    echo "sanitize: $so is not instrumented" >&2
    exit 1
  fi
done

# The tests and the probes' sources from the same tarball; the probes are
# built with the same flags.
tar -xzf "$tarball" -C "$dir"
for src in "$dir"/dorvik/tests/probe/*.cpp; do
  (cd "$(dirname "$src")" &&
     PKG_CXXFLAGS=-std=c++17 "$R" CMD SHLIB -o "$(basename "${src%.cpp}").so" \
       "$(basename "$src")" >/dev/null)
done

# The canary of the sanitizers (below), built as the package is.
cat >"$dir/canary.c" <<'EOF'
#include <stdlib.h>
void canary(int *n, int *kind, int *out) {
    if (*kind == 1) {
        out[0] = *n + 1;                      /* signed overflow at INT_MAX */
    } else {
        int *block = calloc(*kind, sizeof(int));   /* a size UBSan cannot see */
        out[0] = block[*kind];                     /* heap overflow */
        free(block);
    }
}
EOF
(cd "$dir" && "$R" CMD SHLIB canary.c >/dev/null)

# R and what it starts run with the runtime preloaded; the shell's own
# tools here (tee, grep) do not.
sanitized() { LD_PRELOAD=$libasan "$@"; }

# R does not free everything at exit, so leaks are not looked for; a failed
# allocation returns NULL, which R reports as "cannot allocate", as without.
# ASan writes its reports to files, report.<pid>, from every process. The
# UBSan runtime beside it ignores a log path, so it writes to standard error
# and ends the process: in this session the report is in the tests' output;
# a child session or worker that dies so fails the test where it checks what
# the process gives back.
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:log_path=$dir/logs/report"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export R_LIBS="$dir/lib${R_LIBS:+:$R_LIBS}"

# Prints every report; true when there was none.
noReports() {
  local rc=0
  for f in "$dir"/logs/*; do
    [ -e "$f" ] || continue
    rc=1
    echo "=== sanitizer report $(basename "$f")"
    cat "$f"
  done
  return "$rc"
}

# The canary first: an overflowed int must end its process with a UBSan
# report, a read past a block must leave an ASan report file, or the run
# below could not show them.
if sanitized "$RSCRIPT" --vanilla -e "dyn.load('$dir/canary.so')" \
     -e ".C('canary', .Machine\$integer.max, 1L, integer(1))" >"$dir/canary.log" 2>&1 ||
   ! grep -q 'runtime error: signed integer overflow' "$dir/canary.log"; then
  echo "sanitize: the canary's overflowed int gave no UBSan report" >&2
  exit 1
fi
sanitized "$RSCRIPT" --vanilla -e "dyn.load('$dir/canary.so')" \
  -e ".C('canary', .Machine\$integer.max, 2L, integer(1))" >/dev/null 2>&1 || true
if ! grep -qs 'AddressSanitizer: heap-buffer-overflow' "$dir"/logs/report.*; then
  echo "sanitize: the canary's overflowed block left no ASan report" >&2
  exit 1
fi
rm -f "$dir"/logs/*

# The tests' output is kept, to look for UBSan reports of this session.
status=0
(cd "$dir/dorvik" && sanitized "$RSCRIPT" --vanilla "$here/tools/run-tests.R") 2>&1 |
  tee "$dir/tests.log" || status=$?
if grep -q 'runtime error:' "$dir/tests.log"; then
  echo "sanitize: UBSan reported the errors above" >&2
  exit 1
fi
if ! noReports; then
  echo "sanitize: ASan reported the errors above" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "sanitize: the tests failed under the sanitizers" >&2
  exit "$status"
fi
echo "sanitize: no sanitizer report"
