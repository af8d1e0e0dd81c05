# The build's version (cmake/build_version.cmake), made again at every build so that a new
# commit or a changed tree shows in --version without a new configure. Targets that print it
# link hydro_version, which carries the generated header and the order to make it first.
find_package(Git QUIET)

set(HYDRO_MAINTAINER "Seed f663cc89 maintainers <maintainers@users.noreply.c-seed-f663cc89.example>"
    CACHE STRING "The maintainer named in the package and its changelog")

# The flags that can move a result's bits: compiler and version, target, optimisation and
# floating-point options, link options (-ffast-math links code that flushes subnormals).
# Warnings, debug information and diagnostics' colours change no result and are left out.
string(TOUPPER "${CMAKE_BUILD_TYPE}" hydro_build_type)
get_directory_property(hydro_compile_options COMPILE_OPTIONS)
get_directory_property(hydro_link_options LINK_OPTIONS)
set(hydro_flags_words
    ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_SYSTEM_PROCESSOR}
    ${CMAKE_CXX_COMPILER_TARGET} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${hydro_build_type}} ${hydro_compile_options}
    ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${hydro_build_type}} ${hydro_link_options})
string(REPLACE " " ";" hydro_flags_words "${hydro_flags_words}")
list(FILTER hydro_flags_words EXCLUDE REGEX "^(-W|-g|-fdiagnostics|$)")
list(JOIN hydro_flags_words " " hydro_flags_text)
string(SHA256 hydro_flags_hash "${hydro_flags_text}")
string(SUBSTRING "${hydro_flags_hash}" 0 8 hydro_flags_hash)
set(HYDRO_FLAGS_MARK f${hydro_flags_hash})
# What the mark stands for, for a reader who finds two marks differ.
file(WRITE ${PROJECT_BINARY_DIR}/hydro_build_flags.txt "${HYDRO_FLAGS_MARK}: ${hydro_flags_text}\n")

set(hydro_version_command
    ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${PROJECT_BINARY_DIR}
    -DRELEASE=${PROJECT_VERSION} -DPACKAGE=${PROJECT_NAME} -DFLAGS_MARK=${HYDRO_FLAGS_MARK}
    -DMAINTAINER=${HYDRO_MAINTAINER} -DGIT_EXECUTABLE=${GIT_EXECUTABLE}
    -P ${PROJECT_SOURCE_DIR}/cmake/build_version.cmake)
execute_process(COMMAND ${hydro_version_command} COMMAND_ERROR_IS_FATAL ANY)
set(HYDRO_VERSION_FILE ${PROJECT_BINARY_DIR}/hydro_version.txt)

add_custom_target(hydro_version_stamp ALL
                  COMMAND ${hydro_version_command}
                  BYPRODUCTS ${HYDRO_VERSION_FILE}
                             ${PROJECT_BINARY_DIR}/generated/hydro_version.hpp
                             ${PROJECT_BINARY_DIR}/package/changelog.gz
                  COMMENT "The build's version"
                  VERBATIM)
add_library(hydro_version INTERFACE)
target_include_directories(hydro_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
add_dependencies(hydro_version hydro_version_stamp)
