# SPDX-License-Identifier: BSD-2-Clause
# The hosts' install folders for each prefix and LIBDIR, as
# cmake/QuorvelInstallDirs.cmake gives them:
#   cmake -DSOURCE=DIR -DMULTIARCH=NAME -P install_dirs_test.cmake
set(CMAKE_LIBRARY_ARCHITECTURE ${MULTIARCH})
if(MULTIARCH)
  set(system_lib /usr/lib/${MULTIARCH})
else()
  set(system_lib /usr/lib)
endif()
set(failures 0)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(gst_system gstreamer-1.0 pluginsdir)
endif()
if(NOT gst_system)
  set(gst_system ${system_lib}/gstreamer-1.0)
endif()

# PREFIX | LIBDIR | SUBDIR and options, comma-separated | expected
set(cases
  "/usr|lib/${MULTIARCH}|gstreamer-1.0,PKG,gstreamer-1.0,VARIABLE,pluginsdir|${gst_system}"
  "/usr|lib|gstreamer-1.0,PKG,gstreamer-1.0,VARIABLE,pluginsdir|${gst_system}"
  "/usr/local|lib|gstreamer-1.0,PKG,gstreamer-1.0,VARIABLE,pluginsdir|lib/gstreamer-1.0"
  "/opt/q q|lib/${MULTIARCH}|gstreamer-1.0,PKG,gstreamer-1.0,VARIABLE,pluginsdir|lib/${MULTIARCH}/gstreamer-1.0"
  "/usr|lib|obs-plugins|${system_lib}/obs-plugins"
  "/usr/|lib64|obs-plugins|${system_lib}/obs-plugins"
  "/opt/quorvel|lib|obs-plugins|lib/obs-plugins"
  "/usr|lib|obs/obs-plugins/quorvel,DATA|/usr/share/obs/obs-plugins/quorvel"
  "/opt/quorvel|lib|obs/obs-plugins/quorvel,DATA|share/obs/obs-plugins/quorvel"
  "/usr|lib/${MULTIARCH}|python3/dist-packages,SYSTEM,/usr/lib/python3/dist-packages|/usr/lib/python3/dist-packages"
  "/opt/quorvel|lib|python3/dist-packages,SYSTEM,/usr/lib/python3/dist-packages|lib/python3/dist-packages"
  "/usr|lib|no-such-folder,PKG,no-such-module-quorvel,VARIABLE,dir|${system_lib}/no-such-folder")
set(CMAKE_INSTALL_LIBDIR lib)
include(${SOURCE}/cmake/QuorvelInstallDirs.cmake)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 CMAKE_INSTALL_PREFIX)
  list(GET fields 1 CMAKE_INSTALL_LIBDIR)
  list(GET fields 2 arguments)
  list(GET fields 3 expected)
  string(REPLACE "," ";" arguments "${arguments}")
  quorvel_host_dir(dir ${arguments})
  if(NOT dir STREQUAL expected)
    message(SEND_ERROR "PREFIX '${CMAKE_INSTALL_PREFIX}' LIBDIR '${CMAKE_INSTALL_LIBDIR}' ${arguments}: "
      "'${dir}', not '${expected}'")
  endif()
endforeach()
