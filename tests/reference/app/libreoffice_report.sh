#!/usr/bin/env bash
# Makes the fixtures of ResultPages.SavedReportsReadByAnotherProgram...: the
# test writes the report it saves from the Results page as HTML, RTF and
# text into tests/data/app, and LibreOffice (headless) reads the HTML and
# the RTF back as text. Needs libreoffice-writer (not a project dependency).
# Run from the worktree after building: tests/reference/app/libreoffice_report.sh [build-dir]
set -euo pipefail
BUILD=${1:-build}
DATA=tests/data/app
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
QUILL_WRITE_REPORT_FIXTURES="$OUT" QT_QPA_PLATFORM=offscreen \
  "$BUILD/tests/app/ResultPagesTest" --gtest_filter='*SavedReportsReadByAnotherProgram*' >/dev/null
cp "$OUT/results_report.htm" "$OUT/results_report.rtf" "$DATA/"
(cd "$OUT" &&
  mkdir htm rtf &&
  soffice --headless --convert-to "txt:Text (encoded):UTF8" --outdir htm results_report.htm >/dev/null 2>&1 &&
  soffice --headless --convert-to "txt:Text (encoded):UTF8" --outdir rtf results_report.rtf >/dev/null 2>&1)
cp "$OUT/htm/results_report.txt" "$DATA/results_report_htm.txt"
cp "$OUT/rtf/results_report.txt" "$DATA/results_report_rtf.txt"
echo "Fixtures written to $DATA"
