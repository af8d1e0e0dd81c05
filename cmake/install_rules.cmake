# What an installed tree holds: the four programs and the tools in bin/, their man pages in
# share/man/man1/, the picture scripts, the examples and the build's version in
# share/<project>/ (laid out as in the source tree, so the example scripts find each other),
# the README in share/doc/<project>/.
include(GNUInstallDirs)

set(hydro_share_dir ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})

install(TARGETS ${hydro_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The sweep and chain tools find the picture scripts and the base example from bin/ through
# ../share. Installed, each is one file: the tool with its Python package (sweep/pack_tool.py).
file(GLOB hydro_sweep_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sweep/hydro_sweep/*.py)
foreach(tool soilsweep soilchain)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/sweep/${tool}
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/sweep/pack_tool.py
            ${PROJECT_SOURCE_DIR}/sweep/${tool} ${PROJECT_SOURCE_DIR}/sweep/hydro_sweep
            ${PROJECT_BINARY_DIR}/sweep/${tool}
    DEPENDS sweep/${tool} sweep/pack_tool.py ${hydro_sweep_sources} VERBATIM)
  list(APPEND hydro_sweep_tools ${PROJECT_BINARY_DIR}/sweep/${tool})
endforeach()
add_custom_target(sweep_tools ALL DEPENDS ${hydro_sweep_tools})
install(PROGRAMS ${hydro_sweep_tools} DESTINATION ${CMAKE_INSTALL_BINDIR})
# The reader package for the system's python3, and hydro-csv, which finds it from bin/ through
# ../lib/python3/dist-packages; the package answers --version from the build's version beside it.
install(DIRECTORY python/hydro_reader DESTINATION lib/python3/dist-packages
        PATTERN "__pycache__" EXCLUDE)
install(FILES ${HYDRO_VERSION_FILE}
        DESTINATION lib/python3/dist-packages/hydro_reader)
install(PROGRAMS python/hydro-csv DESTINATION ${CMAKE_INSTALL_BINDIR})
# evapday's days and a rain record to soilcol's top-flux series.
install(PROGRAMS tools/hydro-topflux DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${hydro_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES plot/balance.gp plot/evaporation.gp plot/grid.gp plot/observations.gp plot/profile.gp
              plot/progress.gp
              plot/record_fields.gp plot/sweep_runs.gp plot/sweep_profiles.gp
              plot/sweep_distance.gp
        DESTINATION ${hydro_share_dir}/plot)
install(FILES plot/topflux.gp plot/balance_columns.gp plot/series_bars.gp
        DESTINATION ${hydro_share_dir}/plot)
install(PROGRAMS plot/draw_examples.sh DESTINATION ${hydro_share_dir}/plot)
# What a run of the examples in place leaves behind is not part of them.
install(DIRECTORY examples/ DESTINATION ${hydro_share_dir}/examples
        PATTERN "*.sh" EXCLUDE
        PATTERN "log.txt" EXCLUDE PATTERN "balance.txt" EXCLUDE PATTERN "steady.txt" EXCLUDE PATTERN "steady.tmp" EXCLUDE
        PATTERN "observations.csv" EXCLUDE)
install(PROGRAMS examples/run_examples.sh DESTINATION ${hydro_share_dir}/examples)
# The tools print the build's version from here (bin/../share/<project>/hydro_version.txt).
install(FILES ${HYDRO_VERSION_FILE} DESTINATION ${hydro_share_dir})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside it what a Debian package must hold: the changelog entry of this build and the
# copyright file.
install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz cmake/package/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
