// The choice of the face loop for this machine.
#include "column_window.hpp"

namespace soilcol {

face_loop_fn best_face_loop() { return scalar_face_loop; }

}  // namespace soilcol
