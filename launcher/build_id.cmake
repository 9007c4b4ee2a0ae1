# The build identifier the launcher's version text carries: the source revision (12
# hexadecimal digits), "-tree" and 12 digits of the source tree. A tree with changes to
# tracked files reads "-dirty-tree" and 12 digits of a digest of those changes instead, so
# that two different dirty builds do not share an identifier. Included by CMakeLists.txt with
# lumaris_source set (fixed when the build is configured); run on its own as
#   cmake -Dlumaris_source=<folder> -P build_id.cmake
# it prints the identifier of that folder.
execute_process(COMMAND git rev-parse --short=12 HEAD WORKING_DIRECTORY ${lumaris_source}
                OUTPUT_VARIABLE lumaris_revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND git rev-parse --short=12 HEAD^{tree} WORKING_DIRECTORY ${lumaris_source}
                OUTPUT_VARIABLE lumaris_tree OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND git status --porcelain --untracked-files=no WORKING_DIRECTORY ${lumaris_source}
                OUTPUT_VARIABLE lumaris_changes RESULT_VARIABLE lumaris_status_result ERROR_QUIET)
if(NOT lumaris_revision MATCHES "^[0-9a-f]+$")
  set(lumaris_revision "000000000000")
endif()
if(NOT lumaris_tree MATCHES "^[0-9a-f]+$")
  set(lumaris_tree "000000000000")
endif()
set(lumaris_tree_marker "-tree")
if(lumaris_status_result EQUAL 0 AND NOT lumaris_changes STREQUAL "")
  execute_process(COMMAND git diff HEAD WORKING_DIRECTORY ${lumaris_source}
                  OUTPUT_VARIABLE lumaris_diff ERROR_QUIET)
  string(SHA256 lumaris_diff_digest "${lumaris_diff}")
  string(SUBSTRING "${lumaris_diff_digest}" 0 12 lumaris_tree)
  set(lumaris_tree_marker "-dirty-tree")
endif()
set(lumaris_found_build_id "${lumaris_revision}${lumaris_tree_marker}${lumaris_tree}")
if(CMAKE_SCRIPT_MODE_FILE)
  message("${lumaris_found_build_id}")
endif()
