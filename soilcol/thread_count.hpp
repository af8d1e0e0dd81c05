// How many threads step a column: the cores this process may run on, and no more than the
// column can keep busy.
#pragma once

namespace soilcol {

// The number of processors in this process's affinity mask (at least 1).
int usable_cores();

// The threads for a column with top node iz stepped tmax times: requested > 0 is taken as it is
// (but a thread gets at least one node), 0 chooses from the usable cores and the column's size.
int column_threads(int requested, int iz, int tmax);

}  // namespace soilcol
