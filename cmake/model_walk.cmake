# Walks a story twice, as the model says and through its compiled scene
# logic, and compares the two traces byte for byte.
#
#   cmake -DJAVA=... -DJAVA_OPTIONS="a;b" -DTOOLS=story_tools.jar -DWALKER=walk.jar -DSTORY=... -DWALKS=N -DSTEPS=N
#         -DWORK=folder -P model_walk.cmake
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${JAVA}" ${JAVA_OPTIONS} -cp "${TOOLS}" StoryModel walk "${STORY}" ${WALKS} ${STEPS} 2026 "${WORK}/walk"
                        "${WORK}/expected.trace"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the model could not walk ${STORY}: ${status}")
endif()
execute_process(COMMAND "${JAVA}" ${JAVA_OPTIONS} -Djava.awt.headless=true -cp "${WALKER}" SceneWalk "${WORK}/walk"
                OUTPUT_FILE "${WORK}/actual.trace" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "SceneWalk failed on ${STORY}: ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/actual.trace" "${WORK}/expected.trace"
                RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff "${WORK}/expected.trace" "${WORK}/actual.trace" COMMAND head -n 20)
  message(FATAL_ERROR "the walk differs from the model's (both kept in ${WORK})")
endif()
