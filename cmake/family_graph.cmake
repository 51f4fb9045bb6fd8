# How the declared families (cmake/families.cmake) become the library.

set(QX_DECLARED_FAMILIES "")

# qx_declare_family(<name> [USES <family>...])
macro(qx_declare_family name)
  cmake_parse_arguments(_qx_family "" "" "USES" ${ARGN})
  list(APPEND QX_DECLARED_FAMILIES ${name})
  set(QX_FAMILY_USES_${name} ${_qx_family_USES})
endmacro()

# qx_family_closure(<out-var> <family>...): the families with all they use.
function(qx_family_closure out)
  set(result "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo family)
    if(family IN_LIST result)
      continue()
    endif()
    if(NOT family IN_LIST QX_DECLARED_FAMILIES)
      message(FATAL_ERROR "QX_FAMILIES: '${family}' is no family; the families are ${QX_DECLARED_FAMILIES}")
    endif()
    list(APPEND result ${family})
    list(APPEND todo ${QX_FAMILY_USES_${family}})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

include(${CMAKE_SOURCE_DIR}/cmake/families.cmake)

# Every folder of src/ is a declared family and every declared family a folder.
file(GLOB _qx_family_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/*)
foreach(dir ${_qx_family_dirs})
  get_filename_component(family ${dir} NAME)
  if(IS_DIRECTORY ${dir} AND NOT family IN_LIST QX_DECLARED_FAMILIES)
    message(FATAL_ERROR "src/${family} is not declared in cmake/families.cmake")
  endif()
endforeach()
foreach(family ${QX_DECLARED_FAMILIES})
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${family})
    message(FATAL_ERROR "cmake/families.cmake declares ${family}, but src/${family} does not exist")
  endif()
endforeach()

# The families this build makes: all, or those QX_FAMILIES names with what
# they use (common, frame and msg always: the tools and tests need them).
if(QX_FAMILIES)
  qx_family_closure(QX_BUILT_FAMILIES common frame msg ${QX_FAMILIES})
  message(STATUS "Families built: ${QX_BUILT_FAMILIES}")
else()
  set(QX_BUILT_FAMILIES ${QX_DECLARED_FAMILIES})
endif()

# qx_add_families(): one object library qx_family_<name> per built family;
# QX_LIBRARY_OBJECTS collects their objects for the libraries made of them.
function(qx_add_families)
  set(objects "")
  set(link_lines "")
  set(probe_lines "")
  foreach(family ${QX_BUILT_FAMILIES})
    qx_family_closure(visible ${family})
    # What the family may include: links to its own folder and those it uses.
    set(view ${CMAKE_BINARY_DIR}/family-view/${family})
    file(REMOVE_RECURSE ${view})
    file(MAKE_DIRECTORY ${view})
    foreach(seen ${visible})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${seen} ${view}/${seen} SYMBOLIC)
    endforeach()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${family}/*.cc)
    add_library(qx_family_${family} OBJECT ${sources})
    target_include_directories(qx_family_${family}
      PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> PRIVATE ${view})
    target_link_libraries(qx_family_${family}
      PUBLIC qxvenv qxvnitrc qxvoprc Threads::Threads ${CMAKE_DL_LIBS})
    list(APPEND objects $<TARGET_OBJECTS:qx_family_${family}>)
    list(REMOVE_ITEM visible ${family})
    string(APPEND link_lines "${family}|${visible}|$<TARGET_OBJECTS:qx_family_${family}>\n")
    # The probe of the check: sig as if it did not declare chain.
    if(family STREQUAL "sig")
      list(REMOVE_ITEM visible chain)
    endif()
    string(APPEND probe_lines "${family}|${visible}|$<TARGET_OBJECTS:qx_family_${family}>\n")
  endforeach()
  # For the family_links test: each family, what it may use, its objects.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/family-links.txt CONTENT "${link_lines}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/family-links-probe.txt CONTENT "${probe_lines}")
  set(QX_LIBRARY_OBJECTS ${objects} PARENT_SCOPE)
endfunction()
