// The powers 2^(j/256), j = 0 .. 255, each as a pair of doubles whose sum carries about 100 bits,
// for the lane exponentials: in one table of 256 pairs, and split into two tables of sixteen that
// fit in vector registers.
#pragma once

namespace soilcol {

// Entry j is {hi, lo}: hi is 2^(j/256) rounded to the nearest double, lo the rest, rounded. The
// two halves of an entry sit together so that one 16-byte load fetches both.
struct exp2_fraction_table {
  alignas(64) double pair[256][2];
  // 2^(j/256) = 2^((j>>4)/16) · 2^((j&15)/256): coarse[i] is entry 16·i, fine[i] entry i, each
  // half in an array of its own, so that eight lanes pick theirs with a permute.
  alignas(64) double coarse_hi[16], coarse_lo[16], fine_hi[16], fine_lo[16];
};

// Computed once, on first use, in double-double arithmetic from ln 2.
const exp2_fraction_table& exp2_fractions();

}  // namespace soilcol
