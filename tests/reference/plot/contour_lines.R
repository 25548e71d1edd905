# Contour lines of two surfaces by R's contourLines, written as the fixture
# tests/data/plot/contour_lines.txt. Run from the repository root:
#   Rscript tests/reference/plot/contour_lines.R
# Each block: "surface <name> <nx> <ny>", then per line "line <level> <n>" and
# n lines "x y" (17 significant digits).
out <- file("tests/data/plot/contour_lines.txt", "w")
write_surface <- function(name, x, y, z, levels) {
  cat(sprintf("surface %s %d %d\n", name, length(x), length(y)), file = out)
  for (cl in contourLines(x, y, z, levels = levels)) {
    cat(sprintf("line %.17g %d\n", cl$level, length(cl$x)), file = out)
    cat(sprintf("%.17g %.17g\n", cl$x, cl$y), sep = "", file = out)
  }
}
# A plane on an integer grid: every crossing is an exact binary fraction.
x <- 0:10; y <- 0:8
write_surface("plane", x, y, outer(x, y, function(x, y) x + 2 * y), c(2.5, 5.5, 7.5, 12.25, 19.75))
# A bowl on an uneven grid.
x <- seq(-1, 1, length.out = 21); y <- seq(-1.5, 1, length.out = 26)
write_surface("bowl", x, y, outer(x, y, function(x, y) x^2 + 0.5 * y^2 + 0.3 * x * y), c(0.1, 0.25, 0.5, 0.8))
close(out)
