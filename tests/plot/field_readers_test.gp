# Table of field texts the programs can write, read through the field readers of the picture
# scripts: a value where one can be read, NaN where gnuplot alone would draw a wrong point.
#   gnuplot -c field_readers_test.gp plot/record_fields.gp
# Prints each row that reads wrong and exits 1 if there is one.

load ARG1

# text | reader | expected value (NaN: left out)
$cases << EOD
0.1000000000E-07 exp 1.0e-8
-0.1000000000E-07 exp -1.0e-8
0.1500000000E+01 exp 1.5
0.0000000000E+00 exp 0.0
0.1000000000+101 exp NaN
-0.2500000000-149 exp NaN
***************** exp NaN
nan exp NaN
-nan exp NaN
inf exp NaN
-inf exp NaN
Infinity exp NaN
0.4000000000 fixed 0.4
-.2500000000 fixed -0.25
1.0000000000 fixed 1.0
-1000.000000 fixed -1000.0
0.0 fixed 0.0
************ fixed NaN
***** fixed NaN
nan fixed NaN
inf fixed NaN
0.1000000000E-07 fixed NaN
- fixed NaN
. fixed NaN
2010 int 2010
-999 int -999
0 int 0
**** int NaN
*** int NaN
12.5 int NaN
/ int NaN
EOD

same(a, b) = (a != a && b != b) || (a == a && b == b && abs(a - b) <= 1.0e-12 * abs(b))
read_as(kind) = kind eq "exp" ? exp_field(1) : (kind eq "fixed" ? fixed_field(1) : int_field(1))

rows = 0
wrong = 0
report = ""
check_row(c) = (rows = rows + 1, got = read_as(strcol(2)), \
    same(got, column(3)) ? 0 : (wrong = wrong + 1, \
        report = report . sprintf("  '%s' as %s: read %g, expected %s\n", \
                                  strcol(1), strcol(2), got, strcol(3)), 0))
stats $cases using (check_row(1)) nooutput

# Ranges are never empty, whatever the data gave: gnuplot warns on an empty range.
$ranges << EOD
0 0
-1.0e-8 -1.0e-8
0.4 0.4
0.1 0.4
NaN NaN
EOD
check_range(c) = (rows = rows + 1, lo = range_lo(column(1), column(2)), \
    hi = range_hi(column(1), column(2)), \
    hi > lo && (column(1) != column(1) || (lo <= column(1) && hi >= column(2))) ? 0 : \
        (wrong = wrong + 1, report = report . sprintf("  range of [%s, %s]: [%g, %g]\n", \
                                                      strcol(1), strcol(2), lo, hi), 0))
stats $ranges using (check_range(1)) nooutput

if (wrong > 0) {
    print sprintf("%d of %d rows read wrong:\n%s", wrong, rows, report)
    exit status 1
}
set print "-"
print sprintf("all %d rows read right", rows)
