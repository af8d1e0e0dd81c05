// "observations.csv", written only when "observation.txt" is present: a header of one-token
// names with units, then one record per print step, each handed to the file as the run makes it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "run/observation_file.hpp"

namespace soilcol {

// "step[-],time[T]," then th_n<node>_z<height>[-] and q_n<node>_z<height>[L/T] for each point,
// the height the node's own, as the shortest text that reads back as it.
std::string observations_header(const std::vector<observation_point>& points);

// A real as the records write it: 17 significant digits in scientific form with a signed
// exponent of at least two digits; NaN as nan, infinities as inf and -inf.
void append_csv_real(std::string& line, double v);

// The record of print step j into line (emptied first): the step, its time j·dt, then th and q
// of each point in turn.
void render_observation(std::string& line, int j, double dt, std::span<const double> th,
                        std::span<const double> q);

// The file on its unit: opened with its header (an earlier file is rewritten in place), records
// written one by one through the layer, closed.
class observations_file {
 public:
  // Takes the room of the header and of a record (std::bad_alloc where there is none).
  observations_file(const observation_plan& plan, double dt);
  // Opens the file and writes the header.
  void open();
  void write(int j, std::span<const double> th, std::span<const double> q);
  void close();

 private:
  double dt_;
  std::string header_;
  std::string line_;
};

}  // namespace soilcol
