// Entry point of evapday: the layer's start-up runs the daily driver.
#include <recio/recio.hpp>

#include "driver.hpp"

int main(int argc, char** argv) { recio::run_program(argc, argv, evapday::main_routine); }
