# The columns of a balance file by name (soilcol's balance.txt, soilchain's chain/balance.txt):
# loaded with balance_file set, it reads the two header lines above the records (the names line
# and the units line, the last two lines starting with "#" before the first record). Each name
# stands right-aligned over its field, as does its unit (one token), so the end of each unit
# marks where its name ends: "storage change" and "unmet evaporation" are one name each.
# Afterwards balance_column("runoff", 0) is the column of that name, or the number given where
# the file has no such name (0: none; the eight columns of every balance file keep their place).

balance_names_line = ""
balance_units_line = ""
balance_header_read = 0
take_header_line(s) = balance_header_read ? 0 : (s[1:1] eq "#" ? \
    (balance_names_line = balance_units_line, balance_units_line = s, 0) : \
    (balance_header_read = 1, 0))
# Whole lines, the "#" ones included.
set datafile commentschars ""
set datafile separator "\t"
undefine STATS_*
stats balance_file using (take_header_line(strcol(1))) nooutput
set datafile commentschars "#"
set datafile separator whitespace

without_lead(s) = strlen(s) > 0 && s[1:1] eq " " ? without_lead(s[2:]) : s
array balance_names[100]
balance_columns = 0
name_from = 2
units_length = strlen(balance_units_line)
do for [at = 2:(units_length > 1 ? units_length : 1)] {
    if (units_length > 1 && balance_columns < 100 && balance_units_line[at:at] ne " " && \
        (at == units_length || balance_units_line[at + 1:at + 1] eq " ")) {
        balance_columns = balance_columns + 1
        balance_names[balance_columns] = without_lead(balance_names_line[name_from:at])
        name_from = at + 1
    }
}
column_named(name, k) = k > balance_columns ? 0 : \
    (balance_names[k] eq name ? k : column_named(name, k + 1))
balance_column(name, otherwise) = column_named(name, 1) > 0 ? column_named(name, 1) : otherwise
