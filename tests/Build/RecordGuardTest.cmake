# Compiles a source that includes each area's internal record header twice:
# without the area's ZV_<AREA>_RECORD the compile stops with the header's
# own message, with it the record is complete (its size can be taken).
file(MAKE_DIRECTORY ${WORK})
foreach(pair "Engine;veEngine" "World;veWorld")
  list(GET pair 0 area)
  list(GET pair 1 record)
  string(TOUPPER ${area} upper)
  set(src ${WORK}/${area}RecordUser.cpp)
  file(WRITE ${src} "#include \"${area}/${area}Record.h\"\nunsigned long ${area}RecordSize() { return sizeof(${record}); }\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SRC} ${src}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${area}/${area}Record.h compiled without ZV_${upper}_RECORD")
  endif()
  if(NOT err MATCHES "${area}/${area}Record.h belongs to")
    message(FATAL_ERROR "${area}/${area}Record.h failed without its own message:\n${err}")
  endif()
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SRC} -DZV_${upper}_RECORD ${src}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${area}/${area}Record.h with ZV_${upper}_RECORD did not compile:\n${err}")
  endif()
endforeach()
