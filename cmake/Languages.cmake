# The language files in Languages/ of the source tree, delivered beside a program.
#
#   sievegate_copy_languages(<target>)
#
# copies the folder to "Languages" in the folder of <target>'s file: whenever a
# language file changes, and after every link of <target>.

set(_sievegate_languages_source "${PROJECT_SOURCE_DIR}/Languages")

function(sievegate_copy_languages target)
  file(GLOB files CONFIGURE_DEPENDS "${_sievegate_languages_source}/*")
  set(destination "$<TARGET_FILE_DIR:${target}>/Languages")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_languages.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${_sievegate_languages_source}" "${destination}"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${files}
    COMMENT "Copying the language files beside ${target}"
    VERBATIM)
  add_custom_target(${target}_languages DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_languages)
  # A relink may follow a clean of the output folder: copy again then.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${_sievegate_languages_source}" "${destination}"
    VERBATIM)
endfunction()
