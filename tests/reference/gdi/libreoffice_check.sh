#!/usr/bin/env bash
# Manual check that an independent reader renders our enhanced metafiles:
# the metafile test writes the graph it records, LibreOffice (headless)
# converts it to PNG and PDF, and pdftotext lists the text it kept.
# Needs libreoffice-draw (not a project dependency). Run from the worktree
# after building: tests/reference/gdi/libreoffice_check.sh [build-dir]
set -euo pipefail
BUILD=${1:-build}
OUT=$(mktemp -d)
QUILL_KEEP_IMAGES=1 QT_QPA_PLATFORM=offscreen \
  "$BUILD/tests/platform/PlatformQtTest" --gtest_filter='MetafileQt.PlayedBackGraph*' >/dev/null 2>&1
EMF=$(dirname "$(mktemp -u)")/metafile_graph.emf
soffice --headless --convert-to png --outdir "$OUT" "$EMF" >/dev/null 2>&1
soffice --headless --convert-to pdf --outdir "$OUT" "$EMF" >/dev/null 2>&1
echo "Rendered: $OUT/metafile_graph.png (compare with $(dirname "$EMF")/metafile_direct.png)"
echo "Text LibreOffice kept:"
pdftotext -layout "$OUT/metafile_graph.pdf" - | sed '/^\s*$/d'

# The other way round: the fixture tests/data/gdi/libreoffice_sample.emf,
# which the player's tests replay, is LibreOffice's export of this SVG.
soffice --headless --convert-to emf --outdir "$OUT" "$(dirname "$0")/libreoffice_sample.svg" >/dev/null 2>&1
echo "LibreOffice's own EMF: $OUT/libreoffice_sample.emf"
