// gridxyz written plainly on C stdio, for the filter benchmark: 40 000 reals read with scanf,
// one "%5.1f %5.1f %12.6f" line per cell. It handles the well-formed input the benchmark feeds
// it, nothing more.
#include <cstdio>

namespace {

constexpr int rows = 200;
constexpr int columns = 200;
double h[rows][columns];

}  // namespace

int main() {
  for (auto& row : h) {
    for (double& cell : row) {
      if (std::scanf("%lf", &cell) != 1) return 1;
    }
  }
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= columns; ++j) {
      double& cell = h[i - 1][j - 1];
      if (cell <= -900.0) cell = -1000.0;
      std::printf("%5.1f %5.1f %12.6f\n", static_cast<double>(j) - 0.5, static_cast<double>(i) - 0.5, cell);
    }
  }
  return 0;
}
