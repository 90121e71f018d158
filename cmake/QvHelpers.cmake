# qv_test_in_own_network(target)
# Every test of the program runs in a network namespace of its own (loopback only), so
# simulated recorders of different tests never share an address and port.
function(qv_test_in_own_network target)
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tools/test-netns.sh")
endfunction()

# qv_add_gtest(NAME name SOURCES ... LIBS ... LABELS label [ENV VAR=value] [SERIAL] [TIMEOUT s])
# One GoogleTest executable; every test case becomes a CTest test with the labels.
function(qv_add_gtest)
  cmake_parse_arguments(T "SERIAL" "NAME;TIMEOUT;LABELS;ENV" "SOURCES;LIBS" ${ARGN})
  # gtest_discover_tests writes each property value as one word: a list value (two
  # labels, two variables) would be split into bogus property names. Keep them single.
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qv_add_gtest(${T_NAME}): one label and one ENV variable at most (${T_UNPARSED_ARGUMENTS})")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  qv_test_in_own_network(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_ENV)
    set(T_ENV "QV580_NET_INTERFACES=lo")
  endif()
  set(props LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT} ENVIRONMENT ${T_ENV})
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
endfunction()

# qv_glob_library(NAME dir [WX] [LIBS ...])
# A static library of every .cpp directly in <dir>; an INTERFACE library while <dir> has none.
# Includes are written from the repository root ("model/CTextFile.h").
function(qv_glob_library name dir)
  cmake_parse_arguments(L "WX" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS} Threads::Threads)
    if(L_WX)
      target_link_libraries(${name} PUBLIC ${wxWidgets_LIBRARIES})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LIBS} Threads::Threads)
    if(L_WX)
      target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
    endif()
  endif()
endfunction()

# qv_add_folder_tests(prefix logic_target gui_target)
# The tests of one program folder, by file prefix: test_*.cpp headless (unit), sim_*.cpp with
# simulated recorders (sim), ui_*.cpp real windows under Xvfb (gui), disc_*.cpp real windows
# with discovery of simulated recorders (gui, serial: one discovery responder at a time).
function(qv_add_folder_tests prefix logic gui)
  file(GLOB T CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB S CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sim_*.cpp)
  file(GLOB W CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui_*.cpp)
  file(GLOB D CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/disc_*.cpp)
  set(support)
  if(TARGET qv_test_support)
    set(support qv_test_support)
  endif()
  if(T)
    qv_add_gtest(NAME ${prefix}_tests SOURCES ${T} LIBS ${logic} ${support} GTest::gtest_main LABELS unit)
  endif()
  if(S)
    qv_add_gtest(NAME ${prefix}_sim_tests SOURCES ${S} LIBS ${logic} sim_core ${support} GTest::gtest_main
                 LABELS sim TIMEOUT 300)
  endif()
  if(W AND TARGET qv_gui_test_support)
    qv_add_gtest(NAME ${prefix}_ui_tests SOURCES ${W} LIBS ${gui} sim_core qv_gui_test_support
                 LABELS gui TIMEOUT 300)
  endif()
  if(D AND TARGET qv_gui_test_support)
    qv_add_gtest(NAME ${prefix}_disc_ui_tests SOURCES ${D} LIBS ${gui} sim_core qv_gui_test_support
                 LABELS gui SERIAL TIMEOUT 300)
  endif()
endfunction()
