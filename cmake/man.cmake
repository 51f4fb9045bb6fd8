# Man pages, written in scdoc and turned into roff at build time.
find_program(QX_SCDOC scdoc)
if(NOT QX_SCDOC)
  message(WARNING "scdoc not found: no man pages (scripts/install-deps.sh installs it)")
  return()
endif()
file(GLOB QX_MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.scd)
set(QX_MAN_PAGES)
foreach(source ${QX_MAN_SOURCES})
  get_filename_component(page ${source} NAME_WLE)   # qx.1
  string(REGEX REPLACE "^.*\\." "" section ${page})
  set(out ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${QX_SCDOC} < ${source} > ${out}
    DEPENDS ${source} VERBATIM)
  list(APPEND QX_MAN_PAGES ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(qx_man ALL DEPENDS ${QX_MAN_PAGES})

# qx(1) describes every command qx has; in a whole build, no more than those.
if(QX_BUILD_TESTS)
  if(QX_FAMILIES)
    set(both_ways "")
  else()
    set(both_ways "--exact")
  endif()
  add_test(NAME man_pages COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-man.sh
    $<TARGET_FILE:qx> ${CMAKE_BINARY_DIR}/man ${both_ways})
endif()
