# SPDX-License-Identifier: GPL-3.0-or-later
# Client and server code for the Wayland protocols Quilo speaks, generated with wayland-scanner
# at build time from the XML files Debian installs: the staging and unstable protocols from
# wayland-protocols, the wlr protocols from librust-wayland-protocols-dev (which carries them
# with the crate's sources), KWin's older idle protocol from plasma-wayland-protocols. No
# protocol file is kept in this repository.
enable_language(C)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(QUILO_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT QUILO_WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols is not installed (scripts/install-deps)")
endif()
if(NOT QUILO_WLR_PROTOCOLS_DIR)
  file(GLOB wlr_dirs /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
  list(SORT wlr_dirs COMPARE NATURAL)
  if(NOT wlr_dirs)
    message(FATAL_ERROR "the wlr protocol files are missing: install librust-wayland-protocols-dev (scripts/install-deps)")
  endif()
  list(GET wlr_dirs -1 wlr_dir)
  set(QUILO_WLR_PROTOCOLS_DIR ${wlr_dir} CACHE PATH "Folder holding wlr-gamma-control-unstable-v1.xml")
endif()
find_package(PlasmaWaylandProtocols QUIET)
if(NOT PlasmaWaylandProtocols_FOUND)
  message(FATAL_ERROR "plasma-wayland-protocols is not installed (scripts/install-deps)")
endif()

# quilo_wayland_protocols(<target> <xml>...): a static library with the protocols' interface
# tables and both the client and the server headers (<name>-client-protocol.h,
# <name>-server-protocol.h) on its include path.
function(quilo_wayland_protocols target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(MAKE_DIRECTORY ${out})
  set(sources)
  foreach(xml IN LISTS ARGN)
    if(NOT EXISTS ${xml})
      message(FATAL_ERROR "protocol file not found: ${xml}")
    endif()
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${out}/${name}-protocol.c ${out}/${name}-client-protocol.h ${out}/${name}-server-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}-protocol.c
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} server-header ${xml} ${out}/${name}-server-protocol.h
      DEPENDS ${xml}
      COMMENT "wayland-scanner ${name}")
    list(APPEND sources ${out}/${name}-protocol.c ${out}/${name}-client-protocol.h ${out}/${name}-server-protocol.h)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${out})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND)
endfunction()
