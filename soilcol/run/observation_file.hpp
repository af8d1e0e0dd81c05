// "observation.txt", the optional file that names observed nodes and print steps: the pure
// reading of its text against the run's values, and the file read before any output is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "threads/print_steps.hpp"

namespace soilcol {

// The run's values that the file's heights, nodes, steps and times are taken against.
struct observation_frame {
  double dz;
  std::int32_t iz;
  double dt;
  std::int32_t tmax;
};

struct observation_point {
  int node;       // 1 .. iz
  double height;  // node·dz: the node's own height, not the height asked for
};

struct observation_plan {
  std::vector<observation_point> points;  // in the file's order, each node once
  print_steps steps;                      // at least one within 1 .. tmax
};

// The plan, or why not: the line the fault is on (0 for the file as a whole) and the reason.
struct observation_parse {
  std::optional<observation_plan> plan;
  int line = 0;
  std::string why;
};

// Reads the file's text. A height is taken at the nearest node, round(height/dz) with halves
// to the higher node; a time at the first step whose time step·dt is at or after it.
observation_parse parse_observations(std::string_view text, const observation_frame& frame);

// The plan of "observation.txt" in the working folder, or nothing where there is no such file
// (it is never created). A file that cannot be read ends the run with the layer's failure
// report; one that cannot be honoured is refused, naming its line, before any output is opened.
std::optional<observation_plan> read_observation_file(const observation_frame& frame);

}  // namespace soilcol
