// One run per folder: a run holds a lock on its working folder for its whole life, so that a
// second run started there refuses before it reads, creates or rewrites any of the folder's
// files. The system drops the lock at any end of the process, a kill included.
#pragma once

namespace soilcol {

// Takes the lock, or refuses the run (one line naming the folder, abort) when another process
// holds it. Where the file system keeps no such locks the run goes on without one.
void hold_run_folder();

}  // namespace soilcol
