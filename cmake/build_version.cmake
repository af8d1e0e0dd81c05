# Writes the build's version, run as a script at every build (and once at configure):
#   cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DRELEASE=1.0.0 -DPACKAGE=... -DFLAGS_MARK=...
#         -DMAINTAINER=... [-DGIT_EXECUTABLE=git] -P build_version.cmake
# The version is RELEASE+gitN.gHASH[.dirty].MARK in a git checkout of the source (N commits,
# HASH as git describe abbreviates it, .dirty when tracked files differ from HEAD), else
# RELEASE+MARK; MARK (f and 8 hex digits) names the compile flags that can touch results. Only the characters
# Debian allows in an upstream version. Files are rewritten only when their content changes,
# so a build whose version stays the same compiles nothing again.
#   OUTPUT_DIR/hydro_version.txt            the version and a newline
#   OUTPUT_DIR/generated/hydro_version.hpp  the same for the programs
#   OUTPUT_DIR/package/changelog.gz         the package's changelog entry of this version

foreach(required SOURCE_DIR OUTPUT_DIR RELEASE PACKAGE FLAGS_MARK MAINTAINER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_version.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT GIT_EXECUTABLE)
  set(GIT_EXECUTABLE git)
endif()

function(git_answer out)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE answer ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    set(${out} "${answer}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The source counts as a checkout only when it is the top of one: a tarball unpacked inside
# someone's other repository must not take that repository's commit.
git_answer(top rev-parse --show-toplevel)
set(in_checkout FALSE)
if(top)
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(top STREQUAL source)
    set(in_checkout TRUE)
  endif()
endif()

set(commit_line "a source without its git history")
set(commit_date "")
if(in_checkout)
  git_answer(count rev-list --count HEAD)
  # Tags left out: the release number comes from the project, the commit from its hash.
  git_answer(described describe --always --dirty --abbrev=10 --exclude=*)
  git_answer(commit_date log -1 --format=%cD)
endif()
if(in_checkout AND count MATCHES "^[0-9]+$" AND described MATCHES "^([0-9a-f]+)(-dirty)?$")
  set(hash ${CMAKE_MATCH_1})
  set(version "${RELEASE}+git${count}.g${hash}")
  set(commit_line "commit ${hash} (${count} commits of history)")
  if(CMAKE_MATCH_2)
    string(APPEND version ".dirty")
    string(APPEND commit_line ",\n    with changes not committed")
  endif()
  string(APPEND version ".${FLAGS_MARK}")
else()
  set(version "${RELEASE}+${FLAGS_MARK}")
endif()
if(NOT commit_date)
  # Outside a checkout the date of the build (or SOURCE_DATE_EPOCH's, which TIMESTAMP takes).
  string(TIMESTAMP commit_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()

# Writes TEXT to FILE unless FILE holds it already.
function(write_if_changed file text)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${file}.part" "${text}")
  file(RENAME "${file}.part" "${file}")
endfunction()

write_if_changed("${OUTPUT_DIR}/hydro_version.txt" "${version}\n")
write_if_changed("${OUTPUT_DIR}/generated/hydro_version.hpp"
"// The build's name and version, written at build time by cmake/build_version.cmake.
#pragma once
#define HYDRO_PACKAGE \"${PACKAGE}\"
#define HYDRO_VERSION \"${version}\"
")

# The changelog in Debian's form, one entry for this build; compressed only when it changed.
set(changelog "${OUTPUT_DIR}/package/changelog")
set(entry "${PACKAGE} (${version}) unstable; urgency=medium

  * Built from ${commit_line};
    compile flags ${FLAGS_MARK}.

 -- ${MAINTAINER}  ${commit_date}
")
if(NOT EXISTS "${changelog}.gz")
  file(REMOVE "${changelog}")
endif()
write_if_changed("${changelog}" "${entry}")
if(NOT EXISTS "${changelog}.gz" OR "${changelog}" IS_NEWER_THAN "${changelog}.gz")
  execute_process(COMMAND gzip -9nf "${changelog}" -c
                  OUTPUT_FILE "${changelog}.gz.part" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${changelog}")
  endif()
  file(RENAME "${changelog}.gz.part" "${changelog}.gz")
endif()
