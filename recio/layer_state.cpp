// The one instance of the layer's state.
#include "layer_state.hpp"

namespace recio::detail {

constinit layer_state layer_instance;

}  // namespace recio::detail
