# What an installed tree holds: the four programs in bin/, the picture scripts and the examples
# in share/<project>/, laid out as in the source tree so the example scripts find each other.
# A TGZ package of the same comes from cpack.
include(GNUInstallDirs)

set(hydro_share_dir ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})

install(TARGETS ${hydro_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The sweep and chain tools find the picture scripts and the base example from bin/ through
# ../share.
install(PROGRAMS sweep/soilsweep sweep/soilchain DESTINATION ${CMAKE_INSTALL_BINDIR})
# evapday's days and a rain record to soilcol's top-flux series.
install(PROGRAMS tools/hydro-topflux DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES plot/balance.gp plot/evaporation.gp plot/grid.gp plot/profile.gp plot/progress.gp
              plot/record_fields.gp plot/sweep_runs.gp plot/sweep_profiles.gp
              plot/sweep_distance.gp
        DESTINATION ${hydro_share_dir}/plot)
install(FILES plot/topflux.gp DESTINATION ${hydro_share_dir}/plot)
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
