// The system's account of how long each processor has been idle, by which a processor given up to
// other work is known to be free again.
#pragma once

#include <span>
#include <string_view>

namespace soilcol {

class idle_account {
 public:
  virtual ~idle_account() = default;
  // The time in seconds, on the clock of the readings.
  virtual double now() = 0;
  // Fills idle[i] with the seconds processor processors[i] has been idle since some fixed moment
  // (not a number where the system does not tell).
  virtual void read(std::span<const int> processors, std::span<double> idle) = 0;
};

// One line of /proc/stat, "cpuN user nice system idle iowait ..." in ticks of `tick` seconds:
// where N is processors[i], idle[i] becomes N's idle seconds (the fourth number after the name).
// Other lines change nothing.
void take_stat_line(std::string_view line, std::span<const int> processors,
                    std::span<double> idle, double tick);

// The account of this system: on Linux the idle times of /proc/stat (in clock ticks, some 10 ms),
// read without allocating; elsewhere nothing is known.
class system_idle_account final : public idle_account {
 public:
  double now() override;
  void read(std::span<const int> processors, std::span<double> idle) override;
};

}  // namespace soilcol
