# Configures a two-area tree three times: declarations equal to the includes
# configure; an include of an undeclared area and a declared area that is
# never included each stop the configure with a message naming the area.
function(write_tree deps)
  file(REMOVE_RECURSE ${WORK})
  file(WRITE ${WORK}/src/Low/Low.h "#pragma once\nint Low_Value();\n")
  file(WRITE ${WORK}/src/Low/Low.cpp "#include \"Low/Low.h\"\nint Low_Value() { return 1; }\n")
  file(WRITE ${WORK}/src/Low/CMakeLists.txt "zv_area(Low)\n")
  file(WRITE ${WORK}/src/Other/Other.cpp "int Other_Value() { return 2; }\n")
  file(WRITE ${WORK}/src/Other/CMakeLists.txt "zv_area(Other)\n")
  file(WRITE ${WORK}/src/High/High.cpp "#include \"Low/Low.h\"\nint High_Value() { return Low_Value(); }\n")
  file(WRITE ${WORK}/src/High/CMakeLists.txt "zv_area(High DEPS ${deps})\n")
  file(WRITE ${WORK}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.20)\nproject(AreaCheck CXX)\ninclude(${ZV_MODULE})\n"
    "add_subdirectory(src/Low)\nadd_subdirectory(src/Other)\nadd_subdirectory(src/High)\n")
endfunction()

function(expect_configure deps want_ok want_text)
  write_tree("${deps}")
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
