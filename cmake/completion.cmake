# bash completion for qx, where bash-completion loads it on demand.
install(FILES ${CMAKE_SOURCE_DIR}/completion/qx.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qx)
if(QX_BUILD_TESTS)
  add_test(NAME bash_completion COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-completion.sh
    $<TARGET_FILE:qx> ${CMAKE_SOURCE_DIR}/completion/qx.bash)
endif()
