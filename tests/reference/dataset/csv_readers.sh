#!/bin/sh
# Other programs read the program's comma-separated files as the program
# does: tests/data/dataset/stations_saved.csv (what the program saves from
# stations.csv after one edit; DataSetCommandsTest checks the bytes) is read
# by R's read.csv and by LibreOffice Calc, each written out TAB-separated,
# and both must give stations_cells.txt: fields holding commas, doubled
# quotes and a line end (kept as read, as the line was not edited), one cell each.
# Run: sh tests/reference/dataset/csv_readers.sh
set -e
data=$(cd "$(dirname "$0")/../../data/dataset" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
Rscript -e 'd <- read.csv(commandArgs(TRUE)[1], check.names = FALSE, colClasses = "character",
                          na.strings = character())
            write.table(d, stdout(), sep = "\t", quote = FALSE, row.names = FALSE, eol = "\n")' \
  "$data/stations_saved.csv" > "$tmp/r.txt"
soffice --headless --infilter='CSV:44,34,76,1' --convert-to 'csv:Text - txt - csv (StarCalc):9,,76,1' \
  --outdir "$tmp/lo" "$data/stations_saved.csv" > /dev/null 2>&1
diff "$tmp/r.txt" "$data/stations_cells.txt"
diff "$tmp/lo/stations_saved.csv" "$data/stations_cells.txt"
echo "R read.csv and LibreOffice Calc read the same cells"
