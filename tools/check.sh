#!/usr/bin/env bash
# R CMD check --as-cran --no-manual of the tarball, its log in check.log;
# fails on an ERROR or a WARNING (NOTEs pass). Further arguments go to
# R CMD check.
#   tools/check.sh <tarball> [R CMD check options]
set -euo pipefail
tarball=$1
shift
R=${R:-R}

# The check compares this machine's clock with a time server's, and without
# a network notes that it cannot; file times are still checked against the
# local clock.
export _R_CHECK_SYSTEM_CLOCK_=FALSE
# A suggested package that R lacks is not required: the tests and vignettes
# leave out what needs it.
export _R_CHECK_FORCE_SUGGESTS_=false
# --as-cran wants qpdf to see whether the PDFs under inst/doc could be made
# smaller, and warns without it (Debian: apt-get install qpdf; .ci/run
# installs it where it can). Where the tarball has no such PDF (the
# vignettes are HTML) that check has nothing to look at, and without qpdf
# it is skipped by naming a qpdf that is never run.
if [ -z "${R_QPDF:-}" ] && ! command -v qpdf >/dev/null; then
  if tar -tzf "$tarball" | grep '/inst/doc/.*\.pdf$' >/dev/null; then
    echo "check: qpdf is not installed: R CMD check --as-cran will warn that it needs it"
  else
    echo "check: qpdf is not installed and the tarball has no PDF under inst/doc: the PDF size check is skipped"
    export R_QPDF=true
  fi
fi

rm -rf dorvik.Rcheck
rc=0
"$R" CMD check --as-cran --no-manual "$@" "$tarball" 2>&1 | tee check.log || rc=$?
if [ "$rc" -ne 0 ] || ! grep -q '^Status:' check.log ||
   grep -Eq '^Status: .*(ERROR|WARNING)' check.log; then
  echo "check: R CMD check reported an ERROR or a WARNING (see check.log)" >&2
  exit 1
fi
