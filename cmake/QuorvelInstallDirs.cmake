# SPDX-License-Identifier: BSD-2-Clause
# Where each part is installed. The command, the library and the docs follow
# GNUInstallDirs (CMAKE_INSTALL_LIBDIR is lib unless set: `make install`
# passes LIBDIR, Debian's build lib/<multiarch>). A host's plug-in goes where
# that host looks for it:
#   - with the prefix /usr, the folder the system's host searches, whatever
#     CMAKE_INSTALL_LIBDIR says: the folder its pkg-config file names, else
#     SYSTEM where the host's folder is not under the multiarch lib folder
#     (Python's /usr/lib/python3/dist-packages), else the multiarch lib
#     folder's (or share's) SUBDIR;
#   - under any other prefix, PREFIX/LIBDIR/SUBDIR (PREFIX/share/SUBDIR for
#     data), which the host's search-path variable can name.
#
#   quorvel_host_dir(VAR SUBDIR [DATA] [PKG module VARIABLE name] [SYSTEM dir])
#
# e.g. quorvel_host_dir(dir gstreamer-1.0 PKG gstreamer-1.0 VARIABLE pluginsdir)
#      quorvel_host_dir(dir obs-plugins)
#      quorvel_host_dir(dir obs/obs-plugins/quorvel DATA)
#      quorvel_host_dir(dir python3/dist-packages SYSTEM /usr/lib/python3/dist-packages)
include_guard(GLOBAL)
include(GNUInstallDirs)
find_package(PkgConfig QUIET)

# The system's lib folder for this architecture: /usr/lib/x86_64-linux-gnu on
# Debian's amd64, /usr/lib where the compiler names no multiarch folder.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QV_SYSTEM_LIBDIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(QV_SYSTEM_LIBDIR /usr/lib)
endif()

function(quorvel_host_dir var subdir)
  cmake_parse_arguments(arg "DATA" "PKG;VARIABLE;SYSTEM" "" ${ARGN})
  if(arg_DATA)
    set(system /usr/share/${subdir})
    set(local ${CMAKE_INSTALL_DATADIR}/${subdir})
  else()
    set(system ${QV_SYSTEM_LIBDIR}/${subdir})
    set(local ${CMAKE_INSTALL_LIBDIR}/${subdir})
  endif()
  if(arg_SYSTEM)
    set(system ${arg_SYSTEM})
  endif()
  if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr/*$")
    set(${var} ${local} PARENT_SCOPE)
    return()
  endif()
  if(arg_PKG AND PKG_CONFIG_FOUND)
    pkg_get_variable(named ${arg_PKG} ${arg_VARIABLE})
    if(named)
      set(system ${named})
    endif()
  endif()
  set(${var} ${system} PARENT_SCOPE)
endfunction()
