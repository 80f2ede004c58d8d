# zv_area(NAME [DEPS area...] [PUBLIC_LIBS lib...])
# One static library per area, built from every .cpp in its folder. Headers
# are included as "Area/Header.h" from src/.
function(zv_area name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  if(srcs)
    add_library(zv${name} STATIC ${srcs})
    target_include_directories(zv${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    foreach(d ${A_DEPS})
      target_link_libraries(zv${name} PUBLIC zv${d})
    endforeach()
    if(A_LIBS)
      target_link_libraries(zv${name} PUBLIC ${A_LIBS})
    endif()
  else()
    add_library(zv${name} INTERFACE)
    target_include_directories(zv${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    foreach(d ${A_DEPS})
      target_link_libraries(zv${name} INTERFACE zv${d})
    endforeach()
  endif()
endfunction()

# zv_test(NAME sources... LIBS libs...): one GoogleTest executable; its tests
# run with the headless platform in a scratch folder of their own.
function(zv_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ZV_BIN_DIR="${ZV_BIN_DIR}" ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "ZORVANE_PLATFORM=headless;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy"
    DISCOVERY_TIMEOUT 60)
endfunction()
