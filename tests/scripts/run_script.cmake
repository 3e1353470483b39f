# Runs one script test: PROGRAM on the script (or on STDIN_FILE piped in when
# the script is named "-"), then compares standard output with the expected
# output file, standard error with EXPECTED_ERR (empty when not given) and
# the exit status with EXPECTED_STATUS.
#   cmake -DPROGRAM=... -DSCRIPT=... -DEXPECTED=... -DEXPECTED_STATUS=... [-DINPUT=...]
#         [-DEXPECTED_ERR=...] -P run_script.cmake
# FRESH_HOME (the HOME of the run) is emptied first; SEED becomes the console's
# settings file there, and CFG is the text that file must hold afterwards.
set(settings_file .zel/Zel-Console/console-cfg.zel)
if(FRESH_HOME)
  file(REMOVE_RECURSE ${FRESH_HOME})
  file(MAKE_DIRECTORY ${FRESH_HOME})
  if(SEED)
    configure_file(${SEED} ${FRESH_HOME}/${settings_file} COPYONLY)
  endif()
endif()
if(INPUT)
  execute_process(COMMAND ${PROGRAM} INPUT_FILE ${INPUT} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status WORKING_DIRECTORY ${WORKDIR})
else()
  execute_process(COMMAND ${PROGRAM} ${SCRIPT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
                  INPUT_FILE /dev/null WORKING_DIRECTORY ${WORKDIR})
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs\n--- expected\n${expected}\n--- got\n${out}\n--- standard error\n${err}")
endif()
set(expected_err "")
if(EXPECTED_ERR)
  file(READ ${EXPECTED_ERR} expected_err)
endif()
if(NOT err STREQUAL expected_err)
  message(FATAL_ERROR "standard error differs\n--- expected\n${expected_err}\n--- got\n${err}")
endif()
if(NOT status EQUAL EXPECTED_STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECTED_STATUS}")
endif()
if(CFG)
  file(READ ${CFG} expected)
  set(saved "(no file)")
  if(EXISTS ${FRESH_HOME}/${settings_file})
    file(READ ${FRESH_HOME}/${settings_file} saved)
  endif()
  if(NOT saved STREQUAL expected)
    message(FATAL_ERROR "settings file differs\n--- expected\n${expected}\n--- got\n${saved}")
  endif()
endif()
