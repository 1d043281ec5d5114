# cmake -DCHMCMD=<chmcmd> -DPROJECT_DIR=<dir with Kelvora.hhp> -DOUT=<path of Kelvora.chm> -P Compile.cmake
# chmcmd only warns about a link to a page that is not there and still writes the file; a
# help file with dead links is a broken one, so every warning fails the build here.
execute_process(COMMAND ${CHMCMD} Kelvora.hhp
                WORKING_DIRECTORY "${PROJECT_DIR}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
file(WRITE "${PROJECT_DIR}/chmcmd.log" "${output}")
if(NOT result EQUAL 0 OR output MATCHES "[Ww]arning|[Ee]rror|[Ee]xception")
  message(FATAL_ERROR "chmcmd failed on the help project (exit ${result}):\n${output}")
endif()
file(COPY_FILE "${PROJECT_DIR}/Kelvora.chm" "${OUT}")
