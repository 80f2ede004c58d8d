# Configures a two-area tree: declarations equal to the includes configure;
# an include of an undeclared area and a declared area that is never
# included each stop the configure with a message naming the area. Then
# High reads Low's record: its include of Low/LowRecord.h, and its library
# opening the record, each stop the configure unless Low names High a reader.
function(write_tree deps)
  cmake_parse_arguments(T "" "" "HIGH_INCLUDES;LOW_CMAKE;HIGH_CMAKE" ${ARGN})
  file(REMOVE_RECURSE ${WORK})
  file(WRITE ${WORK}/src/Low/Low.h "#pragma once\nint Low_Value();\n")
  file(WRITE ${WORK}/src/Low/Low.cpp "#include \"Low/Low.h\"\nint Low_Value() { return 1; }\n")
  file(WRITE ${WORK}/src/Low/LowRecord.h "#pragma once\nstruct LowRecord { int value; };\n")
  file(WRITE ${WORK}/src/Low/CMakeLists.txt "zv_area(Low)\n${T_LOW_CMAKE}\n")
  file(WRITE ${WORK}/src/Other/Other.cpp "int Other_Value() { return 2; }\n")
  file(WRITE ${WORK}/src/Other/CMakeLists.txt "zv_area(Other)\n")
  file(WRITE ${WORK}/src/High/High.cpp "#include \"Low/Low.h\"\n${T_HIGH_INCLUDES}int High_Value() { return Low_Value(); }\n")
  file(WRITE ${WORK}/src/High/CMakeLists.txt "zv_area(High DEPS ${deps})\n${T_HIGH_CMAKE}\n")
  file(WRITE ${WORK}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.20)\nproject(AreaCheck CXX)\ninclude(${ZV_MODULE})\n"
    "add_subdirectory(src/Low)\nadd_subdirectory(src/Other)\nadd_subdirectory(src/High)\n")
endfunction()

function(expect_configure deps want_ok want_text)
  write_tree("${deps}" ${ARGN})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK} -B ${WORK}/build -G ${GENERATOR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(want_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "DEPS '${deps}': the configure failed:\n${err}")
  endif()
  if(NOT want_ok AND rc EQUAL 0)
    message(FATAL_ERROR "DEPS '${deps}': the configure passed")
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${err}")
  if(want_text AND NOT flat MATCHES "${want_text}")
    message(FATAL_ERROR "DEPS '${deps}': expected '${want_text}' in:\n${err}")
  endif()
endfunction()

expect_configure("Low" TRUE "")
expect_configure("" FALSE "Area High includes Low without declaring it")
expect_configure("Low Other" FALSE "Area High declares Other but includes none of its headers")

set(record_include "#include \"Low/LowRecord.h\"\n")
expect_configure("Low" FALSE "Area High includes Low/LowRecord.h, the fields of a record that is Low's own"
                 HIGH_INCLUDES "${record_include}")
expect_configure("Low" TRUE "" HIGH_INCLUDES "${record_include}" LOW_CMAKE "zv_record_readers(Low High)")
expect_configure("Low" FALSE "Area High opens the record of Low, which is Low's own"
                 HIGH_CMAKE "zv_open_records(zvHigh Low)")
expect_configure("Low" TRUE "" HIGH_CMAKE "zv_open_records(zvHigh Low)" LOW_CMAKE "zv_record_readers(Low High)")
