// The powers 2^(j/256), j = 0 .. 255, for the lane exponentials: in one table of 256 pairs of
// doubles whose sum carries about 100 bits, and split into two tables of sixteen that fit in
// vector registers, each entry a double times e^sigma.
#pragma once

namespace soilcol {

// Entry j is {hi, lo}: hi is 2^(j/256) rounded to the nearest double, lo the rest, rounded. The
// two halves of an entry sit together so that one 16-byte load fetches both.
struct exp2_fraction_table {
  alignas(64) double pair[256][2];
  // 2^(j/256) = 2^((j>>4)/16) · 2^((j&15)/256): coarse[i] is 2^(i/16) and fine[i] is 2^(i/256),
  // each cut to 26 significant bits, so that the product of a coarse and a fine entry is a double
  // exactly; coarse_sigma and fine_sigma are the logarithms of what each cut leaves out (below
  // 2^-26), so that 2^(j/256) = coarse·fine·e^(coarse_sigma + fine_sigma). Each in an array of
  // its own, so that eight lanes pick theirs with a permute.
  alignas(64) double coarse[16], coarse_sigma[16], fine[16], fine_sigma[16];
};

// Computed once, on first use, in double-double arithmetic from ln 2.
const exp2_fraction_table& exp2_fractions();

}  // namespace soilcol
