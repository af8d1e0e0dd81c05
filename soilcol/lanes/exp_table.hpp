// The powers 2^(j/256), j = 0 .. 255, each as a pair of doubles whose sum carries about 100 bits,
// for the four-lane exponential.
#pragma once

namespace soilcol {

// Entry j is {hi, lo}: hi is 2^(j/256) rounded to the nearest double, lo the rest, rounded. The
// two halves of an entry sit together so that one 16-byte load fetches both.
struct exp2_fraction_table {
  alignas(64) double pair[256][2];
};

// Computed once, on first use, in double-double arithmetic from ln 2.
const exp2_fraction_table& exp2_fractions();

}  // namespace soilcol
