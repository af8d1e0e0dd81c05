// The run log records written through the layer in this process: the 16 header records and
// the progress line.
#include "run/run_log.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <recio/recio.hpp>

#include "model/parameters.hpp"
#include "run_folder.hpp"
#include "worked_header.hpp"
#include "worked_soil.hpp"

namespace soilcol {
namespace {

using soilcol_test::worked_soil;

// The expected headers are built with worked_header(4000, 2000000, 1), so iz, tmax and cnt here
// must change together with those calls.
const run_params worked_run{.dz = 0.001, .iz = 4000, .dt = 0.25, .tmax = 2000000, .cnt = 1};

// Writes through the log unit into a file of a fresh folder and gives back its records.
class log_records : public ::testing::Test {
 protected:
  // The callable takes no path: it writes through the log unit's number, which is connected to the
  // file just for the duration of the call. The unit is closed before the file is read back, so
  // the lines returned are those of a finished file.
  template <class Write>
  std::vector<std::string> written(Write write) {
    const std::string path = (folder_.run_dir() / "log.txt").string();
    recio::open_unit(soilcol::files::log.unit, path);
    write();
    recio::close_unit(soilcol::files::log.unit);
    return folder_.lines("log.txt");
  }

 private:
  // GoogleTest builds a new fixture for each test, so no test sees another's log.txt.
  soilcol_test::run_folder folder_;
};

TEST_F(log_records, worked_example_header) {
  const auto records = written([] { write_log_header(worked_soil(), worked_run); });
  EXPECT_EQ(records, soilcol_test::worked_header(4000, 2000000, 1));
}

// th0 = thmax makes both exponents infinite; every record is still written, at full width.
TEST_F(log_records, header_with_infinite_exponents) {
  soil_params s = worked_soil();
  s.th0 = s.thmax;
  // Both exponents are derived from th0, so they are computed again after it changes; otherwise
  // the finite ones of worked_soil() would be written.
  s.a = anchored_exponent(s.kv, s.r0, s.th0, s.thmax);
  s.b = anchored_exponent(s.d0, s.dth0, s.th0, s.thmax);
  const auto records = written([&] { write_log_header(s, worked_run); });
  ASSERT_EQ(records.size(), 16u);
  auto expected = soilcol_test::worked_header(4000, 2000000, 1);
  expected[6] = "# th0    =  0.4000000000E+00";
  expected[9] = "# k(th0) =  0.1000000000E-04";   // th0 at thmax: k = kv
  expected[10] = "# d(th0) =  0.1000000000E-05";  // and d = d0
  // The label takes 11 columns and the value 17, which makes 28. The spelling of infinity is left
  // open: either case, any sign or padding, but no digit.
  for (std::size_t i : {1u, 3u}) {
    SCOPED_TRACE(records[i]);
    ASSERT_EQ(records[i].size(), 28u);
    EXPECT_EQ(records[i].substr(0, 11), expected[i].substr(0, 11));
    std::string field = records[i].substr(11);
    for (char& c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(field.find("inf"), std::string::npos);
    EXPECT_EQ(field.find_first_of("0123456789"), std::string::npos);
  }
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 1 || i == 3) continue;
    EXPECT_EQ(records[i], expected[i]) << "record " << i + 1;
  }
}

TEST_F(log_records, integer_records_beyond_seven_columns_show_asterisks) {
  // With its sign iz takes eight columns, as does tmax, one more than the field holds; cnt fills
  // exactly seven and is still printed.
  const run_params r{.dz = 0.001, .iz = -1000000, .dt = 0.25, .tmax = 10000000, .cnt = 9999999};
  const auto records = written([&] { write_log_header(worked_soil(), r); });
  ASSERT_EQ(records.size(), 16u);
  EXPECT_EQ(records[12], "# iz     = *******");
  EXPECT_EQ(records[14], "# tmax   = *******");
  EXPECT_EQ(records[15], "# cnt    = 9999999");
}

TEST_F(log_records, progress_line) {
  const auto records = written([] {
    write_progress_line(soilcol::files::log.unit, 1, 200, 0.3987654321, 0.25, 0.1);
    // Each value tests a field's limit: 10000 needs five columns of four, and 10.0 with ten
    // decimals needs 13 of 12. -0.25 would also need 13, but fits once the zero before the point
    // is dropped.
    write_progress_line(soilcol::files::log.unit, 10000, 0, 0.0, 10.0, -0.25);
  });
  const std::vector<std::string> expected = {
      "   1 /  200  0.3987654321  0.2500000000  0.1000000000",
      "**** /    0  0.0000000000  ************  -.2500000000",
  };
  EXPECT_EQ(records, expected);
}

}  // namespace
}  // namespace soilcol
