# Writes the example input of tenthgrid: a heading, then 200 rows of 200 values in tenths under
# (I9,200I5). Run: awk -f make_tenths.awk > tenths.txt
#
# The surface is a dome in integer arithmetic, so the file is the same on every machine:
# t(i, j) = 5000 - int(((i - 100)^2 + (j - 100)^2) / 2), from -500.0 at the corners up to 500.0
# at cell (100, 100). Rows 150-169, columns 20-49 are a no-data patch of -9999 (-999.9).
BEGIN {
  print "example grid: 200 x 200 dome in tenths, no-data patch -9999 at rows 150-169, columns 20-49"
  for (i = 1; i <= 200; i++) {
    line = sprintf("%9d", i)
    for (j = 1; j <= 200; j++) {
      if (i >= 150 && i <= 169 && j >= 20 && j <= 49) {
        t = -9999
      } else {
        t = 5000 - int(((i - 100) ^ 2 + (j - 100) ^ 2) / 2)
      }
      line = line sprintf("%5d", t)
    }
    print line
  }
}
