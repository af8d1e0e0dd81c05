// Rendering of one data item into its field of the record.
#pragma once

#include <cstdint>
#include <string_view>

#include "writing/record_buffer.hpp"

namespace recio::detail {

void render_i(record_buffer& out, int w, std::int64_t value);
void render_f(record_buffer& out, int w, int d, double value);
void render_e(record_buffer& out, int w, int d, double value);
void render_a(record_buffer& out, std::string_view text);
void render_aw(record_buffer& out, int w, std::string_view text);

}  // namespace recio::detail
