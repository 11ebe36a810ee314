# Warnings are fatal for our own code only.
set(WK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
    -Werror)

if(WK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(WK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(wk_warnings target)
  target_compile_options(${target} PRIVATE ${WK_WARNINGS})
endfunction()

# The areas from the bottom up. An area may include and link only the areas
# below it; a lower area reaches a higher one through a port it declares.
set(WK_AREA_ORDER platform app/core video settings notify remote camera app/shell)

# One static library per area, wk_<area> ("/" as "_"). Sources are every .cpp
# below the area folder (minus tests/bench), so adding a file needs no edit
# here.
#   AREA   the area's folder (default: the current folder's name)
#   USES   the lower areas it includes and links: its allowed direction,
#          checked over the include lines by the includes test
#   LIBS   outside libraries its own headers need (public)
#   PRIVATE_LIBS  outside libraries only its sources need
function(wk_area_library name)
  cmake_parse_arguments(A "" "DIR;AREA" "USES;LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT A_AREA)
    file(RELATIVE_PATH A_AREA ${PROJECT_SOURCE_DIR} ${A_DIR})
  endif()
  string(REPLACE ";" " " uses_text "${A_USES}")
  set_property(GLOBAL APPEND PROPERTY WK_AREA_DIRECTIONS "${A_AREA}: ${uses_text}")
  set(area_libs)
  foreach(u IN LISTS A_USES)
    string(REPLACE "/" "_" lib "wk_${u}")
    list(APPEND area_libs ${lib})
  endforeach()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h)
  foreach(ex IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/(tests|bench)/")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # An area not built yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${area_libs} ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${area_libs} ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  wk_warnings(${name})
endfunction()

# Writes the areas' allowed directions for the includes test.
function(wk_write_area_table file)
  get_property(dirs GLOBAL PROPERTY WK_AREA_DIRECTIONS)
  set(text "# area: areas it may include (written by cmake/WkTargets.cmake)\n")
  string(APPEND text "order: ${WK_AREA_ORDER}\n")
  foreach(d IN LISTS dirs)
    string(APPEND text "${d}\n")
  endforeach()
  string(REPLACE ";" " " text "${text}")
  file(GENERATE OUTPUT ${file} CONTENT "${text}")
endfunction()

# One GoogleTest binary per test folder; every .cpp in it is part of it.
function(wk_test_binary name)
  cmake_parse_arguments(A "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} wk_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  wk_warnings(${name})
  # ThreadSanitizer's options (its suppressions) come from the test main.
  # A parameterised case is named by its generator (the GoogleTest name),
  # never by a dump of its parameter.
  set(env "QT_QPA_PLATFORM=offscreen;WK_SOURCE_DIR=${PROJECT_SOURCE_DIR};WK_BINARY_DIR=${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "${env}")
endfunction()
