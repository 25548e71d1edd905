#!/bin/sh
# A spreadsheet's semicolon export, every text quoted (LibreOffice Calc's
# text export with ";" as the separator and "Quote all text cells"), of 10
# records of 8 columns: tests/data/dataset/lo_semicolons.csv. R's
# read.csv2 reads it as 10 x 8.
# Run from the repository root: sh tests/reference/dataset/lo_semicolons.sh
set -e
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
Rscript -e 'set.seed(8)
  d <- data.frame(Site = rep(c("L1", "L2"), 5), Date = format(as.Date("2021-02-11") + 0:9),
                  Conc = round(runif(10, 0.5, 4.5), 2), Flow = round(runif(10, 10, 40), 1),
                  Temp = round(runif(10, 2, 18), 1), pH = round(runif(10, 6.5, 8.5), 2),
                  Note = rep(c("ok", "high flow"), 5), Crew = rep(c("Ann", "Bo"), each = 5))
  write.csv(d, file.path(commandArgs(TRUE)[1], "lo_semicolons.csv"), row.names = FALSE)' "$tmp"
mkdir "$tmp/out"
soffice --headless --infilter='CSV:44,34,76,1' --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,true' \
  --outdir "$tmp/out" "$tmp/lo_semicolons.csv" > /dev/null 2>&1
cp "$tmp/out/lo_semicolons.csv" tests/data/dataset/lo_semicolons.csv
Rscript -e 'print(dim(read.csv2("tests/data/dataset/lo_semicolons.csv")))'
