// How many threads a column can keep busy.
#pragma once

namespace soilcol {

// The threads to start for a column with top node iz stepped tmax times: requested > 0 is taken
// as it is (but a thread gets at least one node); 0 chooses up to `most` where the column gains.
int column_threads(int requested, int iz, int tmax, int most);

}  // namespace soilcol
