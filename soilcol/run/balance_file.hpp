// "balance.txt": the water balance of the run as a fixed-column table, one record at the start,
// one at every progress line and one at the end.
#pragma once

#include "model/balance.hpp"

namespace soilcol {

// Opens "balance.txt" on the balance unit (an earlier file is replaced) and writes the two
// header records: the names of the columns, then their units. A run under a top-flux series
// has two more columns after the steady distance: runoff and unmet evaporation.
void open_balance_file(bool with_series = false);

// One record: the step under I10, then the seven figures under E17.10, one blank before each,
// and with a series the runoff and the unmet evaporation the same way.
void write_balance_record(const balance_figures& f, bool with_series = false);

void close_balance_file();

}  // namespace soilcol
