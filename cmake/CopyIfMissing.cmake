# cmake -DFROM=file -DTO=file -P CopyIfMissing.cmake: copies FROM to TO unless TO exists.
if(NOT EXISTS "${TO}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E copy "${FROM}" "${TO}" COMMAND_ERROR_IS_FATAL ANY)
endif()
