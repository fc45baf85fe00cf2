#!/bin/sh
# Runs lintian over Debian packages, of this host's architecture or another
# (lintian reads foreign packages as well): prints what it reports, info
# tags included, and fails on any error or warning and on any hardening tag
# that packaging/lintian/ does not override.
# Usage: packaging/lint.sh DEB...
set -eu
if [ $# -eq 0 ]; then
  echo "usage: packaging/lint.sh DEB..." >&2
  exit 2
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
lintian -I --tag-display-limit 0 "$@" 2>/dev/null | tee "$report"
if grep -q '^[EW]:' "$report"; then
  echo "packaging/lint.sh: lintian reports errors or warnings" >&2
  exit 1
fi
if grep -q 'hardening-' "$report"; then
  echo "packaging/lint.sh: lintian reports missing hardening" >&2
  exit 1
fi
