# The structure checks of ARCHITECTURE.md, each beside a probe that shows it
# refuses what it must.
if(NOT QX_BUILD_TESTS)
  return()
endif()

add_test(NAME family_links COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-family-links.sh
  ${CMAKE_BINARY_DIR}/family-links.txt)
if("sig" IN_LIST QX_BUILT_FAMILIES)
  add_test(NAME family_links_refuses_undeclared_use COMMAND sh -c
    "if out=$(\"$0\" \"$1\" 2>&1); then echo \"accepted sig without chain: $out\"; exit 1; fi; \
     echo \"$out\" | grep -q 'family sig calls into chain' || { echo \"$out\"; exit 1; }"
    ${CMAKE_SOURCE_DIR}/scripts/check-family-links.sh ${CMAKE_BINARY_DIR}/family-links-probe.txt)
endif()
if("date" IN_LIST QX_BUILT_FAMILIES)
  add_test(NAME family_links_refuses_export_call COMMAND ${CMAKE_SOURCE_DIR}/cmake/structure-probes/export-call.sh
    ${CMAKE_SOURCE_DIR}/scripts/check-family-links.sh ${CMAKE_BINARY_DIR}/family-links.txt ${CMAKE_CXX_COMPILER})
endif()

add_test(NAME layers COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_SOURCE_DIR})
# A copy of the tree whose trace service includes a family's header.
add_test(NAME layers_refuse_upward_include COMMAND sh -c
  "t=$(mktemp -d) && trap 'rm -rf $t' EXIT && cp -r \"$1\"/ARCHITECTURE.md \"$1\"/include \"$1\"/src \"$1\"/services \"$1\"/tools $t/ && \
   echo '#include \"proc/launch.h\"' >>$t/services/qxvnitrc/qxvnitrc.cc && \
   if out=$(\"$0\" $t 2>&1); then echo \"accepted: $out\"; exit 1; fi; \
   echo \"$out\" | grep -q 'services/qxvnitrc/qxvnitrc.cc (layer 2) includes src/proc/launch.h (layer 3)' || { echo \"$out\"; exit 1; }"
  ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_SOURCE_DIR})
# A copy of the tree whose date family includes a header of the message
# family other than the one it offers.
add_test(NAME layers_refuse_family_internals COMMAND sh -c
  "t=$(mktemp -d) && trap 'rm -rf $t' EXIT && cp -r \"$1\"/ARCHITECTURE.md \"$1\"/include \"$1\"/src \"$1\"/services \"$1\"/tools $t/ && \
   echo '#include \"msg/lookup.h\"' >>$t/src/date/service.cc && \
   if out=$(\"$0\" $t 2>&1); then echo \"accepted: $out\"; exit 1; fi; \
   echo \"$out\" | grep -q 'src/date/service.cc includes src/msg/lookup.h: family msg offers only msg/msg_internal.h' || { echo \"$out\"; exit 1; }"
  ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_SOURCE_DIR})
