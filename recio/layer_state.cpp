// The one instance of the layer's state.
#include "layer_state.hpp"

namespace recio::detail {

layer_state& layer() {
  static layer_state state;
  return state;
}

}  // namespace recio::detail
