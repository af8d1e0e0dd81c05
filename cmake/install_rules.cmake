# What an installed tree holds: the four programs in bin/, the picture scripts and the examples
# in share/<project>/, laid out as in the source tree so the example scripts find each other.
# A TGZ package of the same comes from cpack.
include(GNUInstallDirs)

set(hydro_share_dir ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})

install(TARGETS ${hydro_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The sweep and chain tools find the picture scripts and the base example from bin/ through
# ../share.
# Installed, each is one file: the tool with its Python package (sweep/pack_tool.py).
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
install(FILES plot/balance.gp plot/evaporation.gp plot/grid.gp plot/profile.gp plot/progress.gp
              plot/record_fields.gp plot/sweep_runs.gp plot/sweep_profiles.gp
              plot/sweep_distance.gp
        DESTINATION ${hydro_share_dir}/plot)
install(PROGRAMS plot/draw_examples.sh DESTINATION ${hydro_share_dir}/plot)
# What a run of the examples in place leaves behind is not part of them.
install(DIRECTORY examples/ DESTINATION ${hydro_share_dir}/examples
        PATTERN "*.sh" EXCLUDE
        PATTERN "log.txt" EXCLUDE PATTERN "balance.txt" EXCLUDE PATTERN "steady.txt" EXCLUDE PATTERN "steady.tmp" EXCLUDE)
install(PROGRAMS examples/run_examples.sh DESTINATION ${hydro_share_dir}/examples)
install(FILES README.md DESTINATION ${hydro_share_dir})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
include(CPack)
