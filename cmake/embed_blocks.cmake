# Makes a Java source from a template by putting, where the template says
# // @SCENE_BLOCKS@, the handler body for a story: the blocks that
# scene2java writes, split by scenesplit.
#
#   cmake -DSCENE2JAVA=... -DSCENESPLIT=... -DSTORY=... -DTEMPLATE=... -DOUTPUT=...
#         [-DSCENECHECK=... [-DQUIET_WARNINGS=ON]] [-DSPLIT_OPTIONS=--blocks=N] -P embed_blocks.cmake
foreach(var SCENE2JAVA SCENESPLIT STORY TEMPLATE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_blocks: ${var} is not set")
  endif()
endforeach()

# The story is checked first, as the blocks will be split: an error stops
# the build at the author's own file and line, not at a javac error in the
# generated Java; warnings are shown and the build goes on.
if(DEFINED SCENECHECK)
  execute_process(COMMAND "${SCENECHECK}" --split "${STORY}" OUTPUT_VARIABLE said ERROR_VARIABLE summary
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scenecheck found errors in the story; the player is not built:\n${said}${summary}")
  elseif(NOT said STREQUAL "" AND NOT QUIET_WARNINGS)
    # The first ten lines; the author's own run of scenecheck shows them
    # all. (Cut as a string: the messages hold semicolons, which lists
    # would take apart.)
    set(rest "${said}")
    set(shown "")
    foreach(n RANGE 1 10)
      string(FIND "${rest}" "\n" end)
      if(end EQUAL -1)
        break()
      endif()
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${rest}" 0 ${end} line)
      string(SUBSTRING "${rest}" ${end} -1 rest)
      string(APPEND shown "${line}")
    endforeach()
    if(NOT rest STREQUAL "")
      string(APPEND shown "(and more: scenecheck --split ${STORY} shows them all)\n")
    endif()
    set(said "${shown}")
    message(WARNING "scenecheck has warnings for the story:\n${said}${summary}")
  endif()
endif()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${SCENE2JAVA}" INPUT_FILE "${STORY}" OUTPUT_FILE "${OUTPUT}.blocks"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "embed_blocks: scene2java failed on ${STORY}: ${status}")
endif()
execute_process(COMMAND "${SCENESPLIT}" ${SPLIT_OPTIONS} INPUT_FILE "${OUTPUT}.blocks" OUTPUT_FILE "${OUTPUT}.body"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "embed_blocks: scenesplit refused the blocks of ${STORY}: ${status}")
endif()
file(READ "${OUTPUT}.body" body)
file(READ "${TEMPLATE}" template)
string(FIND "${template}" "// @SCENE_BLOCKS@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "embed_blocks: ${TEMPLATE} has no // @SCENE_BLOCKS@ line")
endif()
string(REPLACE "// @SCENE_BLOCKS@\n" "${body}" source "${template}")
file(WRITE "${OUTPUT}" "${source}")
