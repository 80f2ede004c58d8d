# zv_area_headers(TARGET AREA VISIBILITY)
# Puts one area's own headers on a target's include path, as "Area/Header.h",
# and nothing else of src/: the include folder holds a single link to the
# area's source folder. An area reaches another area's headers only by
# linking it, so an include that points up the area order does not compile.
function(zv_area_headers target area visibility)
  set(dir ${CMAKE_BINARY_DIR}/include/${area})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${area} ${dir}/${area} SYMBOLIC)
  target_include_directories(${target} ${visibility} ${dir})
endfunction()

# zv_record_readers(AREA READER...)
# An area's record header, AREA/AREARecord.h, holds the fields of a record
# the area keeps to itself; other modules hold the record by pointer and use
# the area's functions, so a field can change without touching any module
# above. The READER areas may read the fields too (the world's renderer
# keeps its per-engine state in the engine record). Without a call only the
# area itself may. Checked where an area includes the header
# (zv_check_area_includes) and where a library opens it (zv_open_records).
function(zv_record_readers area)
  set_property(GLOBAL PROPERTY ZV_RECORD_READERS_${area} ${ARGN})
endfunction()

# zv_open_records(TARGET AREA...)
# Lets a target see the fields of the named areas' records: their record
# header stops the compile with an #error unless ZV_<AREA>_RECORD is
# defined. An area's library opens its own record and those it is a reader
# of; a test or benchmark program may open any (the tests of an area look at
# its fields, and a test of an area above may set up a stand-in in one).
function(zv_open_records target)
  set(owner "")
  if(target MATCHES "^zv([A-Za-z]+)$" AND IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${CMAKE_MATCH_1})
    set(owner ${CMAKE_MATCH_1})
  endif()
  foreach(a ${ARGN})
    get_property(readers GLOBAL PROPERTY ZV_RECORD_READERS_${a})
    if(owner AND NOT owner STREQUAL a AND NOT owner IN_LIST readers)
      message(FATAL_ERROR "Area ${owner} opens the record of ${a}, which is ${a}'s own")
    endif()
    string(TOUPPER ${a} upper)
    target_compile_definitions(${target} PRIVATE ZV_${upper}_RECORD)
  endforeach()
endfunction()

# zv_check_area_includes(AREA FOLDER DEPS...)
# An area declares exactly the areas it includes: every "Area/..." include of
# its sources and headers names an area in DEPS, and every area in DEPS is
# included somewhere. Linking passes dependencies on, so without this check
# an area could lean on what a dependency happens to link, and a declaration
# could outlive the last include that needed it. A subfolder with a
# CMakeLists.txt of its own is another area and is not read here.
function(zv_check_area_includes area folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  set(included "")
  foreach(f ${files})
    get_filename_component(d ${f} DIRECTORY)
    set(own TRUE)
    while(NOT d STREQUAL folder)
      if(EXISTS ${d}/CMakeLists.txt)
        set(own FALSE)
        break()
      endif()
      get_filename_component(d ${d} DIRECTORY)
    endwhile()
    if(NOT own)
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z]+/")
    foreach(l ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z]+)/.*" "\\1" a "${l}")
      if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${a} AND NOT a STREQUAL area)
        list(APPEND included ${a})
      endif()
      if(l MATCHES "\"${a}/${a}Record\\.h\"" AND NOT a STREQUAL area)
        get_property(readers GLOBAL PROPERTY ZV_RECORD_READERS_${a})
        if(NOT area IN_LIST readers)
          message(FATAL_ERROR "Area ${area} includes ${a}/${a}Record.h, the fields of a record that is ${a}'s own")
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES included)
  set(undeclared ${included})
  list(REMOVE_ITEM undeclared ${ARGN})
  set(unused ${ARGN})
  if(included)
    list(REMOVE_ITEM unused ${included})
  endif()
  if(undeclared)
    list(JOIN undeclared ", " u)
    message(FATAL_ERROR "Area ${area} includes ${u} without declaring it")
  endif()
  if(unused)
    list(JOIN unused ", " u)
    message(FATAL_ERROR "Area ${area} declares ${u} but includes none of its headers")
  endif()
endfunction()

# zv_area(NAME [DEPS area...] [LIBS lib...])
# One static library per area, built from every .cpp in its folder. Areas are
# added in their order (top CMakeLists.txt), so every area named in DEPS must
# already exist: a dependency that points up the order stops the configure.
function(zv_area name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  foreach(d ${A_DEPS})
    if(NOT TARGET zv${d})
      message(FATAL_ERROR "Area ${name} depends on ${d}, which is not below it in the area order")
    endif()
  endforeach()
  zv_check_area_includes(${name} ${CMAKE_CURRENT_SOURCE_DIR} ${A_DEPS})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  # A subfolder with a CMakeLists.txt of its own is a library of its own.
  foreach(s ${srcs})
    get_filename_component(d ${s} DIRECTORY)
    if(NOT d STREQUAL CMAKE_CURRENT_SOURCE_DIR AND EXISTS ${d}/CMakeLists.txt)
      list(REMOVE_ITEM srcs ${s})
    endif()
  endforeach()
  if(srcs)
    add_library(zv${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(zv${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  zv_area_headers(zv${name} ${name} ${scope})
  foreach(d ${A_DEPS})
    target_link_libraries(zv${name} ${scope} zv${d})
  endforeach()
  if(A_LIBS)
    target_link_libraries(zv${name} ${scope} ${A_LIBS})
  endif()
endfunction()

# zv_test(NAME sources... LIBS libs...): one GoogleTest executable; its tests
# run with the headless platform in a scratch folder of their own. ZV_BIN_DIR
# names the program's output folder, found at run time (tests/TestPaths.h).
# The test framework's header, which dominates every test file's compile
# time, is precompiled once per test program.
function(zv_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/TestPaths.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE "ZV_BIN_DIR=zvtest::BinDir()")
  # Included by name, not by path: the generated header that includes them
  # then reads the same in every clone of the tree.
  if(ZV_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <filesystem> <fstream> <TestPaths.h>)
  else()
    target_compile_options(${name} PRIVATE -include TestPaths.h)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "ZORVANE_PLATFORM=headless;ZORVANE_VSYNC=0;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy"
    DISCOVERY_TIMEOUT 60)
endfunction()

# zv_build_path(VAR PATH): PATH, a place under the build folder, as a C++
# expression for a test's compile definition (see tests/TestPaths.h).
function(zv_build_path var path)
  file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${path})
  set(${var} "zvtest::BuildPath(\"${rel}\")" PARENT_SCOPE)
endfunction()
