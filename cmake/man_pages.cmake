# The man pages, section 1: each made at build time from its program's or tool's --help
# (man/make_man_page.sh), into man/NAME.1 and man/NAME.1.gz of the build tree; the .gz forms are
# installed. A program is run through the cross build's emulator where there is one.
include(GNUInstallDirs)

set(hydro_man_dir ${PROJECT_BINARY_DIR}/man)
set(hydro_man_pages)
file(MAKE_DIRECTORY ${hydro_man_dir})

# Every page names the others under SEE ALSO, so the list of names comes first. A new program or
# tool gets its page from one more name here and one more hydro_man_page below; the install
# checks and the package's check take the pages from the build's man/ folder.
set(hydro_man_names ${hydro_programs} soilsweep soilchain hydro-csv hydro-topflux)
set(hydro_man_docs "The README: ${CMAKE_INSTALL_DOCDIR}/README.md under the installation's \
prefix, /usr/${CMAKE_INSTALL_DOCDIR}/README.md from the Debian package.")

# hydro_man_page(NAME SUMMARY DEPENDS COMMAND...): the page of NAME from COMMAND --help; an
# empty SUMMARY takes the usage's first sentence. DEPENDS is what the page is made again after.
# The page's test runs the last word of COMMAND (the program itself, without an emulator).
function(hydro_man_page name summary depends)
  list(GET ARGN -1 program)
  set_property(GLOBAL APPEND PROPERTY hydro_man_commands "${name}=${program}")
  set(page ${hydro_man_dir}/${name}.1)
  list(JOIN hydro_man_names " " see_also)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND sh ${PROJECT_SOURCE_DIR}/man/make_man_page.sh ${page} ${PROJECT_NAME}
            ${HYDRO_VERSION_FILE} "${summary}" "${see_also}" "${hydro_man_docs}" -- ${ARGN}
    DEPENDS ${depends} ${PROJECT_SOURCE_DIR}/man/make_man_page.sh
            ${PROJECT_SOURCE_DIR}/man/usage_to_man.awk ${HYDRO_VERSION_FILE}
    COMMENT "Man page ${name}.1"
    VERBATIM)
  set(hydro_man_pages ${hydro_man_pages} ${page}.gz PARENT_SCOPE)
endfunction()

foreach(program IN LISTS hydro_programs)
  hydro_man_page(${program} "" ${program}
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
endforeach()
hydro_man_page(soilsweep "run a table of soilcol runs over the cores and machines"
               ${PROJECT_SOURCE_DIR}/sweep/soilsweep ${PROJECT_SOURCE_DIR}/sweep/soilsweep)
hydro_man_page(soilchain "keep a chain of continued soilcol runs as one history"
               ${PROJECT_SOURCE_DIR}/sweep/soilchain ${PROJECT_SOURCE_DIR}/sweep/soilchain)

hydro_man_page(hydro-csv "write a run folder's files as CSV with names and units"
               ${PROJECT_SOURCE_DIR}/python/hydro-csv ${PROJECT_SOURCE_DIR}/python/hydro-csv)
hydro_man_page(hydro-topflux "make soilcol's top-flux series from evapday's days and a rain record"
               ${PROJECT_SOURCE_DIR}/tools/hydro-topflux ${PROJECT_SOURCE_DIR}/tools/hydro-topflux)

add_custom_target(man_pages ALL DEPENDS ${hydro_man_pages})
add_dependencies(man_pages hydro_version_stamp)
