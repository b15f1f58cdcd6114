# Makes a Java source from a template by putting, where the template says
# // @SCENE_BLOCKS@, the handler body for a story: the blocks that
# scene2java writes, split by scenesplit.
#
#   cmake -DSCENE2JAVA=... -DSCENESPLIT=... -DSTORY=... -DTEMPLATE=... -DOUTPUT=...
#         [-DSPLIT_OPTIONS=--blocks=N] -P embed_blocks.cmake
foreach(var SCENE2JAVA SCENESPLIT STORY TEMPLATE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_blocks: ${var} is not set")
  endif()
endforeach()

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
