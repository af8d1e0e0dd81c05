// The observation file's text read against a run: the nodes and print steps it names, and the
// line and reason of every refusal; and the text of observations.csv's header and reals.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/observation_file.hpp"
#include "run/observations_csv.hpp"

namespace soilcol_test {
namespace {

// The worked run: 4000 nodes of 0.001, 20000 steps of 0.25.
const soilcol::observation_frame worked{.dz = 0.001, .iz = 4000, .dt = 0.25, .tmax = 20000};
// A column of height 5 and a run ending at time 3. The spacing 0.5 is exact in binary, so heights
// can fall exactly halfway between nodes, while 0.1 is not, so step times carry rounding.
const soilcol::observation_frame halves{.dz = 0.5, .iz = 10, .dt = 0.1, .tmax = 30};

// What "every 1000" must give in the worked run: 20 steps, the last step of the run among them.
std::vector<int> thousands() {
  std::vector<int> steps;
  for (int j = 1000; j <= 20000; j += 1000) steps.push_back(j);
  return steps;
}

// Walks the plan by asking for the next print step after the one just found. It starts from 0
// because steps count from 1, and ends at the none marker. Narrowing to int loses nothing here, as
// the frames end at step 20000 or earlier.
std::vector<int> all_steps(const soilcol::print_steps& prints) {
  std::vector<int> steps;
  for (std::int64_t j = prints.after(0); j != soilcol::print_steps::none; j = prints.after(j)) {
    steps.push_back(static_cast<int>(j));
  }
  return steps;
}

// One accepted text with the frame it is read against; line holds the row's own source line, so
// that a failure in the loop can be traced to its row.
struct read_row {
  int line;
  std::string text;
  soilcol::observation_frame frame;
  std::vector<int> nodes, steps;
};

TEST(observation_parse, reads_nodes_and_print_steps) {
  // In the halves frame 0.75 / 0.5 = 1.5 goes up to node 2, 0.25 gives 0.5 and goes up to node 1,
  // and 0.74 gives 1.48, node 1 again. The height 5.2 lies above the column's top at 5 but is
  // accepted, since 10.4 is nearest to node 10. Intervals 12 and 20 within 30 steps give 12, 24
  // and 20, which merge with step 1 in ascending order.
  for (const read_row& r : {
           read_row{__LINE__, "heights 0.1 0.5 1 2 3.9\nevery 1000\n", worked,
                    {100, 500, 1000, 2000, 3900}, thousands()},
           // Comments, blank lines, notes after the values, tabs and carriage returns; a node
           // named twice keeps its first place, a step named twice is printed once.
           read_row{__LINE__, "# points\n\n  heights 0.1 # a note\r\n\tnodes 7 100 +7\nsteps 5 3 5\n",
                    worked, {100, 7}, {3, 5}},
           // Each keyword more than once: the values accumulate.
           read_row{__LINE__, "nodes 3\nnodes 1\nevery 12\nevery 20\nsteps 1", halves, {3, 1},
                    {1, 12, 20, 24}},
           // Heights at the nearest node, halves to the higher; the top node itself.
           read_row{__LINE__, "heights 0.75 0.25 0.74 5 5.2 1e0\nsteps 1", halves,
                    {2, 1, 10}, {1}},
           // A time at the first step whose time is at or after it: 0.1 is step 1, 0.10001 step
           // 2, 3 is step 30 (30·0.1 rounds to 3.0000000000000004, above 3).
           read_row{__LINE__, "nodes 4\ntimes 0.1 0.10001 0.05 3 2.95", halves, {4},
                    {1, 2, 30}},
           // An interval beyond the run prints nothing, and without a newline at the end.
           read_row{__LINE__, "nodes 4\nevery 31\nsteps 30", halves, {4}, {30}},
       }) {
    SCOPED_TRACE(r.line);
    const soilcol::observation_parse got = soilcol::parse_observations(r.text, r.frame);
    // Stops the test here on a refusal, because the loop below dereferences the plan; the message
    // carries the parser's own line and reason.
    ASSERT_TRUE(got.plan) << "line " << got.line << ": " << got.why;
    std::vector<int> nodes;
    for (const soilcol::observation_point& p : got.plan->points) {
      nodes.push_back(p.node);
      // The height kept is the node's own, not the number in the text: "0.74" in the halves frame
      // becomes node 1 at 0.5. Exact comparison is right because both sides are the same product
      // of doubles.
      EXPECT_EQ(p.height, p.node * r.frame.dz);
    }
    // Nodes are compared in the order the text first names them, whereas the print steps come out
    // ascending whatever their order in the text.
    EXPECT_EQ(nodes, r.nodes);
    EXPECT_EQ(all_steps(got.plan->steps), r.steps);
  }
}

// fault_line counts the text's lines from 1; 0 stands for a fault that belongs to no single line.
struct refused_row {
  int line;
  std::string text;
  int fault_line;
  std::string why;
};

TEST(observation_parse, refuses_naming_the_line) {
  // Shared ending of the refusals for nodes outside the column. It is a std::string so that the
  // literals in the rows can be joined to it with +.
  const std::string nodes_note =
      " (node 0 is the water table's and has no face below it)";
  // Several rows sit just past a limit: 0.0004 / 0.001 = 0.4 rounds to node 0, and 5000.25 is one
  // step of 0.25 after 20000 · 0.25 = 5000. 1e300 is a finite double and so is refused for its
  // node, while 1e400 overflows a double and is refused as a number. An interval of 20001 is valid
  // by itself, so it fails only once the whole file yields no print step. Unprintable bytes of a
  // word are quoted as question marks, and an empty text is refused for its missing nodes before
  // its missing steps.
  for (const refused_row& r : {
           refused_row{__LINE__, "heights 4.1\nevery 10", 1,
                       "height \"4.1\" is at node 4100, outside the column's nodes 1 .. 4000" +
                           nodes_note},
           refused_row{__LINE__, "every 10\n\nheights 0.0004", 3,
                       "height \"0.0004\" is at node 0, outside the column's nodes 1 .. 4000" +
                           nodes_note},
           refused_row{__LINE__, "heights -1\nevery 10", 1,
                       "height \"-1\" is at node -1000, outside the column's nodes 1 .. 4000" +
                           nodes_note},
           refused_row{__LINE__, "heights 1e300\nevery 10", 1,
                       "height \"1e300\" is at node beyond any, outside the column's nodes 1 .. "
                       "4000" + nodes_note},
           refused_row{__LINE__, "nodes 0\nevery 10", 1,
                       "node \"0\" is outside the column's nodes 1 .. 4000" + nodes_note},
           refused_row{__LINE__, "nodes 4000 4001\nevery 10", 1,
                       "node \"4001\" is outside the column's nodes 1 .. 4000" + nodes_note},
           refused_row{__LINE__, "nodes 5\ntimes 5000 5000.25", 2,
                       "time \"5000.25\" is after the run's last time 5000 (tmax·dt)"},
           refused_row{__LINE__, "nodes 5\ntimes 0", 2, "time \"0\" is not above 0"},
           refused_row{__LINE__, "nodes 5\ntimes -2.5", 2, "time \"-2.5\" is not above 0"},
           refused_row{__LINE__, "nodes 5\nsteps 0", 2,
                       "step \"0\" is outside the run's steps 1 .. 20000"},
           refused_row{__LINE__, "nodes 5\nsteps 20001", 2,
                       "step \"20001\" is outside the run's steps 1 .. 20000"},
           refused_row{__LINE__, "nodes 5\nevery 0", 2, "every \"0\" is not 1 or more"},
           refused_row{__LINE__, "heights 0.1x\nevery 10", 1, "\"0.1x\" is not a number"},
           refused_row{__LINE__, "nodes 1.5\nevery 10", 1, "\"1.5\" is not a whole number"},
           refused_row{__LINE__, "nodes 5\nevery ten", 2, "\"ten\" is not a whole number"},
           refused_row{__LINE__, "nodes 5\nsteps 99999999999", 2,
                       "\"99999999999\" is out of the range of whole numbers"},
           refused_row{__LINE__, "height 0.1\nevery 10", 1,
                       "\"height\" is no keyword; the keywords are heights, nodes, every, steps "
                       "and times"},
           refused_row{__LINE__, "nodes 5\n\x01\xff 3", 2,
                       "\"??\" is no keyword; the keywords are heights, nodes, every, steps and "
                       "times"},
           refused_row{__LINE__, "heights nan\nevery 10", 1, "\"nan\" is not a finite number"},
           refused_row{__LINE__, "nodes 5\ntimes inf", 2, "\"inf\" is not a finite number"},
           refused_row{__LINE__, "heights 1e400\nevery 10", 1, "\"1e400\" is not a finite number"},
           refused_row{__LINE__, "nodes 5\nevery   # no value", 2, "every has no value"},
           // The first fault is named, after comments and blank lines.
           refused_row{__LINE__, "nodes 5\n\n# note\nsteps 0\nnodes 0", 4,
                       "step \"0\" is outside the run's steps 1 .. 20000"},
           // Faults of the file as a whole name no line.
           refused_row{__LINE__, "# nothing\nevery 10\n", 0,
                       "it names no observed node (heights or nodes)"},
           refused_row{__LINE__, "nodes 5\n", 0,
                       "it asks for no print step within the run's 20000 steps"},
           refused_row{__LINE__, "nodes 5\nevery 20001\n", 0,
                       "it asks for no print step within the run's 20000 steps"},
           refused_row{__LINE__, "", 0, "it names no observed node (heights or nodes)"},
       }) {
    SCOPED_TRACE(r.line);
    // All rows are read against the worked frame; the limits 4000, 20000 and 5000 in the expected
    // reasons come from it.
    const soilcol::observation_parse got = soilcol::parse_observations(r.text, worked);
    // The plan is not used afterwards, so a wrongly accepted text does not stop the loop and its
    // line and reason are still compared.
    EXPECT_FALSE(got.plan);
    EXPECT_EQ(got.line, r.fault_line);
    EXPECT_EQ(got.why, r.why);
  }
}

// Covers the three pieces of the CSV text: a single real, the header and a whole record.
TEST(observations_csv, reals_in_seventeen_digits_and_the_nodes_own_heights) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    int line;
    double v;
    std::string want;
  };
  // One digit before the point and sixteen after make 17 significant digits, enough to read any
  // finite double back to the same bits. The smallest subnormal, 5e-324, shows that the exponent
  // grows to three digits. A NaN loses its sign, an infinity keeps it.
  for (const row& r : {
           row{__LINE__, 0.1, "1.0000000000000001e-01"},
           row{__LINE__, 0.3197787782, "3.1977877820000000e-01"},
           row{__LINE__, -1.0e-8, "-1.0000000000000000e-08"},
           row{__LINE__, 2.5, "2.5000000000000000e+00"},
           row{__LINE__, 0.0, "0.0000000000000000e+00"},
           row{__LINE__, 5e-324, "4.9406564584124654e-324"},
           row{__LINE__, nan, "nan"},
           row{__LINE__, -nan, "nan"},
           row{__LINE__, inf, "inf"},
           row{__LINE__, -inf, "-inf"},
       }) {
    SCOPED_TRACE(r.line);
    // Starts empty for each row, because append_csv_real adds to what the string already holds.
    std::string line;
    soilcol::append_csv_real(line, r.v);
    EXPECT_EQ(line, r.want);
  }
  // 3·0.1 is 0.30000000000000004: the header shows the node's own height.
  EXPECT_EQ(soilcol::observations_header({{3, 3 * 0.1}, {10, 10 * 0.1}}),
            "step[-],time[T],th_n3_z0.30000000000000004[-],q_n3_z0.30000000000000004[L/T],"
            "th_n10_z1[-],q_n10_z1[L/T]");
  // The old content must vanish: unlike append_csv_real, render_observation replaces the line it
  // is given.
  std::string line = "left over";
  // th and q run in parallel, one entry per point, and the record interleaves them as th, q, th, q
  // in the header's column order. The second point checks that non-finite values also pass
  // through.
  const double th[] = {0.25, nan};
  const double q[] = {-1.0e-8, inf};
  // The time is the step times dt, so 7 · 0.1 appears with its rounding as 7.0000000000000007e-01.
  // The record ends without a newline.
  soilcol::render_observation(line, 7, 0.1, th, q);
  EXPECT_EQ(line, "7,7.0000000000000007e-01,2.5000000000000000e-01,-1.0000000000000000e-08,nan,"
                  "inf");
}

}  // namespace
}  // namespace soilcol_test
