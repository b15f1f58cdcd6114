# Makes a Java source from a template by putting, where the template says
# // @SCENE_BLOCKS@, the handler body for a story: the blocks that
# scene2java writes, split by scenesplit.
#
# Where it says // @SCENE_NAMES@ it declares each name the blocks give a
# scene as a distinct int, and at @SCENE_START@ it puts the scene the story
# starts at: START when given, else the first line's.
#
#   cmake -DSCENE2JAVA=... -DSCENESPLIT=... -DSTORY=... -DTEMPLATE=... -DOUTPUT=...
#         [-DSCENECHECK=... [-DQUIET_WARNINGS=ON]] [-DSTART=ID] [-DSPLIT_OPTIONS=--blocks=N]
#         -P embed_blocks.cmake
foreach(var SCENE2JAVA SCENESPLIT STORY TEMPLATE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_blocks: ${var} is not set")
  endif()
endforeach()

# The story is checked first, as the blocks will be split: an error stops
# the build at the author's own file and line, not at a javac error in the
# generated Java; warnings are shown and the build goes on.
if(DEFINED SCENECHECK)
  set(start_option "")
  if(DEFINED START AND NOT START STREQUAL "")
    set(start_option "--start=${START}")
  endif()
  execute_process(COMMAND "${SCENECHECK}" --split ${start_option} "${STORY}" OUTPUT_VARIABLE said
                  ERROR_VARIABLE summary RESULT_VARIABLE status)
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

# The start: as given, or the first line's scene as written (without a
# byte order mark or blanks around it), which scenecheck has checked.
if(NOT DEFINED START OR START STREQUAL "")
  file(READ "${STORY}" head LIMIT 65536)
  string(REGEX MATCH "^[^\t\r\n]*" START "${head}")
  string(ASCII 239 187 191 bom)
  string(FIND "${START}" "${bom}" at)
  if(at EQUAL 0)
    string(SUBSTRING "${START}" 3 -1 START)
  endif()
  string(STRIP "${START}" START)
endif()
string(REPLACE "return 1; // @SCENE_START@" "return ${START};" source "${source}")

# The names: a scene written as a plain name after "m_scene ==" or
# "m_scene =" in the blocks. Each gets an int of its own, from -2147483648
# up, past any that the blocks write as a number.
# (Semicolons become blanks first: CMake's lists are cut at them.)
file(READ "${OUTPUT}.blocks" blocks)
string(REPLACE ";" " " blocks "${blocks}")
string(REGEX MATCHALL "(if\\( m_scene == |\tm_scene = )-?[A-Za-z_$][A-Za-z0-9_$]* " found "${blocks}")
set(names "")
foreach(match IN LISTS found)
  string(REGEX REPLACE "^(if\\( m_scene == |\t)(m_scene = )?-?" "" name "${match}")
  string(STRIP "${name}" name)
  list(APPEND names "${name}")
endforeach()
set(declarations "")
list(LENGTH names count)
if(count GREATER 0)
  list(REMOVE_DUPLICATES names)
  # The host's own members are not declared again.
  list(REMOVE_ITEM names m_scene jl0 jb image listener)
  set(value -2147483648)
  foreach(name IN LISTS names)
    while(blocks MATCHES "m_scene ==? ${value} ")
      math(EXPR value "${value} + 1")
    endwhile()
    string(APPEND declarations "    public static final int ${name} = ${value};\n")
    math(EXPR value "${value} + 1")
  endforeach()
endif()
string(REPLACE "    // @SCENE_NAMES@\n" "${declarations}" source "${source}")
file(WRITE "${OUTPUT}" "${source}")
