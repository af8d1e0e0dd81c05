// How the column's nodes are shared among threads in proportion to their speeds.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "threads/column_split.hpp"

namespace soilcol_test {
namespace {

// Thread t owns nodes first[t] up to but not including first[t + 1], hence one entry more than
// threads. The -1 fill exposes an entry left unwritten: it gives a wrong end or a negative size.
std::vector<int> split(const std::vector<double>& speed, int nodes, int least, double margin) {
  std::vector<int> first(speed.size() + 1, -1);
  soilcol::balance_split(speed, nodes, least, margin, first);
  return first;
}

// Adding 1 to t, rather than taking 1 from the unsigned size, keeps an empty vector from wrapping
// round.
std::vector<int> sizes(const std::vector<int>& first) {
  std::vector<int> n;
  for (std::size_t t = 0; t + 1 < first.size(); ++t) n.push_back(first[t + 1] - first[t]);
  return n;
}

// Every split covers the column from node 0, in order, with at least `least` nodes a thread.
void expect_valid(const std::vector<int>& first, int nodes, int least) {
  // Fatal, since front() and back() below need entries.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first.front(), 0);
  EXPECT_EQ(first.back(), nodes);
  for (int n : sizes(first)) EXPECT_GE(n, least);
}

TEST(balance_split, covers_the_column_with_at_least_the_least_nodes_whatever_the_speeds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    int line;
    std::vector<double> speed;
    int nodes, least;
    double margin;
  };
  // With 4 nodes for 4 threads at least 1 each, or 480 for 15 at least 32 each, just one split is
  // valid, whatever the speeds and margin.
  for (const row& r : {
           row{__LINE__, {1.0}, 4001, 4001, 0.0},
           row{__LINE__, {0, 0, 0}, 4001, 32, 15.5},
           row{__LINE__, {1, 1000, 1}, 4001, 32, 15.5},
           row{__LINE__, {1e-9, 1, 1, 1e9}, 4001, 32, 15.5},
           row{__LINE__, {nan, 2, -1, inf, 3}, 4001, 32, 15.5},
           row{__LINE__, {1, 1, 1, 1}, 4, 1, 0.0},
           row{__LINE__, {5, 1, 1, 1}, 4, 1, 0.0},
           row{__LINE__, std::vector<double>(15, 1.0), 4001, 32, 15.5},
           row{__LINE__, std::vector<double>(15, 1.0), 15 * 32, 32, 15.5},
       }) {
    SCOPED_TRACE(r.line);
    expect_valid(split(r.speed, r.nodes, r.least, r.margin), r.nodes, r.least);
  }
}

TEST(balance_split, equal_speeds_give_inner_threads_fewer_nodes_for_two_margins) {
  // Six margins in all: (4000 + 6 * 15.5) / 4 = 1023.25 a thread, so about 1008 nodes outside and
  // 992 inside.
  const std::vector<int> n = sizes(split({1, 1, 1, 1}, 4000, 32, 15.5));
  // Time per step is (nodes + margins)/speed: the two inner threads have two margins.
  EXPECT_NEAR(n[0] + 15.5, n[1] + 31.0, 1.0);
  EXPECT_EQ(n[0], n[3]);
  EXPECT_EQ(n[1], n[2]);
}

TEST(balance_split, a_thread_twice_as_fast_gets_twice_the_work) {
  // A zero margin leaves nodes as the only work: about 1000, 2000 and 1000.
  const std::vector<int> n = sizes(split({1, 2, 1}, 4000, 32, 0.0));
  EXPECT_NEAR(n[1], 2 * n[0], 1);
  EXPECT_NEAR(n[0], n[2], 1);
}

TEST(balance_split, unknown_speeds_count_as_the_mean_of_the_known) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(split({2, nan, 2}, 3000, 1, 0.0), split({2, 2, 2}, 3000, 1, 0.0));
  // Zero counts as unknown too; with no known speed to average, the threads share equally.
  EXPECT_EQ(split({0, 0}, 3000, 1, 0.0), split({1, 1}, 3000, 1, 0.0));
}

}  // namespace
}  // namespace soilcol_test
