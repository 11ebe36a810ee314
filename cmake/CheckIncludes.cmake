# Checks the include lines of every area against the areas' allowed
# directions:  cmake -DSOURCE_DIR=<tree> -DTABLE=<table> -P CheckIncludes.cmake
#
# The table (cmake/WkTargets.cmake writes it) holds the areas from the
# bottom up ("order: ...") and, per area, the areas it may include. An area
# may name only areas below it; its files may include only its own headers
# and those of the areas it names. Outside the program's areas (tests/,
# tools/, bench/) anything goes. Also no file outside platform/ includes an
# OS header: OS calls go through the platform layer.
cmake_minimum_required(VERSION 3.25)
foreach(v SOURCE_DIR TABLE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "CheckIncludes: ${v} not given")
  endif()
endforeach()

file(STRINGS ${TABLE} lines)
set(order)
set(areas)
foreach(line IN LISTS lines)
  if(line MATCHES "^#")
    continue()
  endif()
  if(line MATCHES "^order: *(.*)$")
    string(REPLACE " " ";" order "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^([^:]+): *(.*)$")
    set(a ${CMAKE_MATCH_1})
    string(REPLACE " " ";" uses "${CMAKE_MATCH_2}")
    list(APPEND areas ${a})
    string(MAKE_C_IDENTIFIER "${a}" id)
    set(uses_${id} ${uses})
  endif()
endforeach()

string(REPLACE "," ";" os_exceptions "${OS_HEADER_EXCEPTIONS}")
set(errors 0)
macro(fault text)
  message("${text}")
  math(EXPR errors "${errors} + 1")
endmacro()

# The area a path inside the tree belongs to (longest folder first), or "".
function(area_of path out)
  set(best "")
  foreach(a IN LISTS areas)
    string(LENGTH "${a}" n)
    string(LENGTH "${best}" nb)
    string(FIND "${path}" "${a}/" at)
    if(at EQUAL 0 AND n GREATER nb)
      set(best ${a})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Each area names only areas below it.
foreach(a IN LISTS areas)
  list(FIND order ${a} rank)
  if(rank LESS 0)
    fault("${a}: not in the order of areas (${order})")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${a}" id)
  foreach(u IN LISTS uses_${id})
    list(FIND order ${u} urank)
    if(urank LESS 0 OR NOT urank LESS rank)
      fault("${a}: uses ${u}, which is not below it")
    endif()
  endforeach()
endforeach()

# OS interfaces a program file outside platform/ may not include.
set(os_headers "(unistd|fcntl|dirent|spawn|signal|poll|dlfcn|pthread|ifaddrs|termios|sys/[a-z_]+|arpa/[a-z_]+|netinet/[a-z_]+|net/[a-z_]+|linux/[a-z_0-9]+)\\.h")

foreach(a IN LISTS areas)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${a}/*.cpp ${SOURCE_DIR}/${a}/*.h)
  string(MAKE_C_IDENTIFIER "${a}" id)
  foreach(f IN LISTS files)
    area_of(${f} fa)
    if(NOT fa STREQUAL a)
      continue()  # a nested area checks its own files
    endif()
    file(STRINGS ${SOURCE_DIR}/${f} incs REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(inc IN LISTS incs)
      if(inc MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        area_of(${CMAKE_MATCH_1} ia)
        if(ia STREQUAL "" OR ia STREQUAL a)
          continue()
        endif()
        list(FIND uses_${id} ${ia} ok)
        if(ok LESS 0)
          fault("${f}: includes ${CMAKE_MATCH_1}, but ${a} may include only ${a} ${uses_${id}}")
        endif()
      elseif(NOT a STREQUAL "platform" AND NOT f IN_LIST os_exceptions AND inc MATCHES "#[ \t]*include[ \t]*<(${os_headers})>")
        fault("${f}: includes <${CMAKE_MATCH_1}>: OS calls belong in platform/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors GREATER 0)
  message(FATAL_ERROR "${errors} include line(s) against the areas' directions")
endif()
message("includes: every area includes only the areas below it")
