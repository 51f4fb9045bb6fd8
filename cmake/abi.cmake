# Each shared library's public interface is recorded in abi/ (abidw of
# abigail-tools, types as the public headers define them); a test compares
# every build with the record, so a removed or changed export fails (it needs
# a new major version), and so does an added one until the record is updated
# (scripts/update-abi.sh) in the same commit.
# Only whole builds are compared: a restricted build exports less, and a
# sanitizer build exports the sanitizer's indicators beside each object.
if(NOT QX_BUILD_TESTS OR QX_SANITIZE OR QX_FAMILIES)
  return()
endif()

foreach(lib qxvcomn qxvenv qxvnitrc qxvoprc qxvsqi)
  add_test(NAME abi_${lib} COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-abi.sh
    ${CMAKE_SOURCE_DIR}/abi/lib${lib}.abi $<TARGET_FILE:${lib}>)
endforeach()

# The check itself: the library linked again with one export made local must
# be refused, naming that export. Same file name and SONAME as the real one,
# so the removal is the only difference.
set(QX_ABI_PROBE_DROPPED rvsdate)
set(probe_map ${CMAKE_BINARY_DIR}/abi-probe/without_one.map)
file(CONFIGURE OUTPUT ${probe_map} CONTENT
  "QXVCOMN_1.0 {\n  global: *;\n  local: _Z*; ${QX_ABI_PROBE_DROPPED};\n};\n")
add_library(qxvcomn_abi_probe SHARED ${QX_LIBRARY_OBJECTS})
target_link_libraries(qxvcomn_abi_probe PRIVATE qxvenv qxvnitrc qxvoprc Threads::Threads ${CMAKE_DL_LIBS})
target_link_options(qxvcomn_abi_probe PRIVATE -Wl,--version-script=${probe_map})
set_target_properties(qxvcomn_abi_probe PROPERTIES OUTPUT_NAME qxvcomn
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/abi-probe
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
add_test(NAME abi_check_refuses_removed_export COMMAND sh -c
  "if out=$(\"$0\" \"$1\" \"$2\" 2>&1); then echo \"accepted a library without $3:\"; echo \"$out\"; exit 1; fi; \
   echo \"$out\" | grep -qw \"$3\" || { echo \"refused without naming $3:\"; echo \"$out\"; exit 1; }; \
   echo \"$out\" | grep -q \"needs a new major version\" || { echo \"not called incompatible:\"; echo \"$out\"; exit 1; }"
  ${CMAKE_SOURCE_DIR}/scripts/check-abi.sh ${CMAKE_SOURCE_DIR}/abi/libqxvcomn.abi
  $<TARGET_FILE:qxvcomn_abi_probe> ${QX_ABI_PROBE_DROPPED})

# The check judges changes by the public headers: a handle's private layout
# may change; a grown caller-allocated record or a removed export needs a new
# major version; an added export is offered re-recording. One probe library
# per variant, each compiled with one difference from the plain one.
set(probe_dir ${CMAKE_SOURCE_DIR}/cmake/abi-probe)
foreach(variant plain private_field grown_record removed_export added_export)
  add_library(abi_probe_${variant} SHARED ${probe_dir}/probe.c)
  string(TOUPPER "PROBE_${variant}" define)
  target_compile_definitions(abi_probe_${variant} PRIVATE ${define})
  target_include_directories(abi_probe_${variant} PRIVATE ${probe_dir}/include)
  target_compile_options(abi_probe_${variant} PRIVATE -g)  # types come from the debug information
  set_target_properties(abi_probe_${variant} PROPERTIES OUTPUT_NAME probe
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/abi-probe/${variant})
endforeach()
add_test(NAME abi_check_judges_changes COMMAND ${probe_dir}/check-probes.sh
  ${CMAKE_SOURCE_DIR} ${probe_dir}/include ${CMAKE_BINARY_DIR}/abi-probe)
