// Powers of ten that an unsigned 64-bit integer holds, for the decimal conversions both ways:
// the reading of values and the rendering of fields.
#pragma once

#include <cstdint>

namespace recio::detail {

// The index is the exponent: entry 0 is 1, entry 3 is 1000 and entry 19, the last, is 10^19. The
// table stops there because 2^64 is about 1.84 * 10^19, so 10^20 would not fit; an exponent must
// be checked against 0 to 19 before the lookup. Entry 19 is also beyond the signed 64-bit range,
// and a product with an entry can wrap silently: 2 times entry 19 already does.
inline constexpr std::uint64_t powers_of_ten[] = {1ull,
                                                  10ull,
                                                  100ull,
                                                  1000ull,
                                                  10000ull,
                                                  100000ull,
                                                  1000000ull,
                                                  10000000ull,
                                                  100000000ull,
                                                  1000000000ull,
                                                  10000000000ull,
                                                  100000000000ull,
                                                  1000000000000ull,
                                                  10000000000000ull,
                                                  100000000000000ull,
                                                  1000000000000000ull,
                                                  10000000000000000ull,
                                                  100000000000000000ull,
                                                  1000000000000000000ull,
                                                  10000000000000000000ull};

}  // namespace recio::detail
