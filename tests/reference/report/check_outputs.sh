#!/usr/bin/env bash
# Independent readers of the result document's files: builds ReportSamples,
# writes the sample documents, converts the RTF and the HTML to text with
# LibreOffice and compares every reading with the program's own plain text
# (compare_outputs.py, which also reads the HTML with Python's html.parser).
#
# Needs LibreOffice (apt-get install -y --no-install-recommends
# libreoffice-writer-nogui) and /usr/bin/python3; CI needs neither.
# Usage: tests/reference/report/check_outputs.sh [build-folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build-report}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target ReportSamples >/dev/null
"$build/tests/report/ReportSamples" "$out"
(cd "$out" &&
  libreoffice --headless --convert-to "txt:Text (encoded):UTF8" --outdir lo_rtf ./*.rtf >/dev/null &&
  libreoffice --headless --convert-to "txt:Text (encoded):UTF8" --outdir lo_htm ./*.htm >/dev/null &&
  libreoffice --headless --convert-to html --outdir lo_rtf_html ./*.rtf >/dev/null)
/usr/bin/python3 "$here/compare_outputs.py" "$out"
