# The packages cpack makes from an installed tree: TGZ (the tree under one folder) and DEB
# (hydro-exercises_VERSION_ARCH.deb, installed under /usr). The version is the build's, read at
# packing time (cmake/package_version.cmake), since a build can change it after configure.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT ${HYDRO_MAINTAINER})
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package_version.cmake)
configure_file(cmake/package_version.cmake.in ${PROJECT_BINARY_DIR}/package_version.cmake @ONLY)
# Folders as every package has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HYDRO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps; the tools run on python3.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
# The sweeps need GNU parallel, the pictures gnuplot, the readers pandas; the programs none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "parallel, gnuplot-nox, python3-pandas")
# Below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "soilcol steps water movement in a soil column above a water table,
evapday computes daily evaporation from weather records, tenthgrid and gridxyz
convert grids; soilsweep runs tables of soilcol runs through GNU parallel and
soilchain keeps chains of continued runs. The examples and picture scripts are
in /usr/share/hydro-exercises.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
