# Compiler flags of every target. The spellings are those of GCC and Clang (and compilers that
# take their options); any other compiler gets none of them, only the standard settings.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang|IntelLLVM")
  add_compile_options(-Wall -Wextra -Wpedantic)
  # Results must be the same bits everywhere: no contraction into fused multiply-add (Clang
  # contracts by default), no fast-math.
  add_compile_options(-ffp-contract=off -fno-fast-math)
  if(HYDRO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
else()
  message(WARNING "${CMAKE_CXX_COMPILER_ID}: no warning or floating-point flags are set; make "
                  "sure this compiler does not contract a*b+c into a fused multiply-add, or "
                  "results will differ from other builds in the last bits")
  if(HYDRO_SANITIZE)
    message(FATAL_ERROR "HYDRO_SANITIZE needs GCC or Clang")
  endif()
endif()

# CMake knows how each compiler spells "warnings are errors".
if(HYDRO_WERROR)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()
