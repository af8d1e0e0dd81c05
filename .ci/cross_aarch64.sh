#!/usr/bin/env bash
# Cross-builds the project and its tests for Linux aarch64 and runs the test suite under
# qemu-user. Installs the cross compiler and the emulator (Debian packages) where they are
# missing, and builds GoogleTest for the target from the sources that the build machine's
# googletest package ships.
#
#   .ci/cross_aarch64.sh [BUILD_DIR]      (default: build-aarch64)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-aarch64}
[[ $build == /* ]] || build=$root/$build
jobs=$(nproc)

if ! command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || ! command -v qemu-aarch64 >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++-aarch64-linux-gnu qemu-user >/dev/null
fi
gtest_src=/usr/src/googletest
if [[ ! -f $gtest_src/CMakeLists.txt ]]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq googletest >/dev/null
fi

toolchain=$root/cmake/aarch64-linux-gnu.cmake
gtest_prefix=$build/gtest-install
if [[ ! -f $gtest_prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  cmake -S "$gtest_src" -B "$build/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$build/gtest-build" -j"$jobs" >/dev/null
  cmake --install "$build/gtest-build" >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DHYDRO_TESTS=ON -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j"$jobs"

# The programs that the whole-program tests start run under the emulator too. No core files: the
# emulator would report one on standard error, which the tests compare.
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
export HYDRO_TEST_EMULATOR=qemu-aarch64
ulimit -c 0

# Tests that need what the emulator cannot give are left out, each for its reason:
#  - worker_signals: qemu-user keeps the synchronous signals of its host threads (SIGFPE and
#    others) unblocked for its own use, and /proc shows the host threads' masks;
#  - signal_end.an_interrupt_does_not_wait_for_input_that_never_comes: waits until /proc shows
#    the program, by its name, asleep in its read; under the emulator /proc names qemu;
#  - hostile_input, hostile_parameter_files, threads_memory: measure a program's peak memory
#    through a probe that starts it itself; the probe cannot start it, and the peak would be the
#    emulator's;
#  - signal_filter.signals/*, signal_filter.ignored_at_start, signal_filter.endless_file: signal a
#    filter only once /proc shows it catching the signal or asleep in its read or write; under the
#    emulator /proc shows qemu, which catches every signal itself from the start;
#  - install_tree_runs_the_examples: runs the installed examples' script, which starts the
#    installed programs from a shell, and a shell cannot run aarch64 programs without
#    binfmt_misc, not set up on the build machine (the other Python and shell tests start them
#    through HYDRO_TEST_EMULATOR, as the C++ tests do);
#  - one_run_per_folder, second_run_at_a_delay: two runs in one folder, each of a tenth of a second
#    natively, take minutes each under the emulator, beyond the test's time limit;
#  - process_limit: the emulator reserves address space of its own, which the limits count.
left_out='^worker_signals\.|^signal_end\.an_interrupt_does_not_wait_for_input_that_never_comes$'
left_out+='|hostile_input\.|^hostile_parameter_files\.'
left_out+='|^threads_memory\.|^signal_filter\.signals/|^signal_filter\.ignored_at_start\.'
left_out+='|^signal_filter\.endless_file\.'
left_out+='|^install_tree_runs_the_examples$'
left_out+='|^one_run_per_folder\.|second_run_at_a_delay\.|process_limit\.'
echo "aarch64 tests left out under the emulator: $(ctest --test-dir "$build" -N -R "$left_out" | grep -c 'Test *#')"
ctest --test-dir "$build" -j"$jobs" --timeout 600 --output-on-failure -E "$left_out"
