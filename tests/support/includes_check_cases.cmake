# Cases for cmake/CheckIncludes.cmake: each lays a small tree, runs the check
# and compares its verdict and message.
#   cmake -DCHECK=<CheckIncludes.cmake> -DWORK=<scratch dir> -P this
set(failures 0)

# check_case(NAME TABLE EXPECT_OK EXPECT_TEXT FILE CONTENT [FILE CONTENT...])
function(check_case name table expect_ok expect_text)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/table.txt "order: platform app/core camera app/shell\n${table}\n")
  set(files ${ARGN})
  list(LENGTH files n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET files ${i} path)
    list(GET files ${j} content)
    file(WRITE ${dir}/tree/${path} "${content}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir}/tree -DTABLE=${dir}/table.txt -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(expect_ok AND NOT rc EQUAL 0)
    message("${name}: expected a pass, got:\n${all}")
    set(failures 1 PARENT_SCOPE)
  elseif(NOT expect_ok AND rc EQUAL 0)
    message("${name}: expected a failure, got a pass:\n${all}")
    set(failures 1 PARENT_SCOPE)
  endif()
  string(FIND "${all}" "${expect_text}" at)
  if(at LESS 0)
    message("${name}: expected \"${expect_text}\" in:\n${all}")
    set(failures 1 PARENT_SCOPE)
  endif()
endfunction()

set(T "platform:\napp/core: platform\ncamera: platform app/core\napp/shell: platform app/core camera")

check_case(downward "${T}" TRUE "only the areas below it"
  platform/a.h "#pragma once"
  app/core/b.h "#include \"platform/a.h\""
  camera/c.cpp "#include \"app/core/b.h\"\n#include \"camera/c.h\"\n#include <unistd_like.h>"
  app/shell/d.cpp "#include \"camera/c.h\"\n#include <QWidget>"
  tests/t.cpp "#include \"app/shell/d.h\"\n#include <unistd.h>")
check_case(upward "${T}" FALSE "camera/c.cpp: includes app/shell/main.h"
  camera/c.cpp "#include \"app/shell/main.h\"")
check_case(nested_area "${T}" FALSE "app/core/x.cpp: includes app/shell/y.h"
  app/core/x.cpp "  #  include \"app/shell/y.h\"")
check_case(skipped_area "${T}" FALSE "app/core/x.cpp: includes camera/z.h"
  app/core/x.cpp "#include \"camera/z.h\"")
check_case(os_header "${T}" FALSE "camera/c.cpp: includes <sys/stat.h>"
  camera/c.cpp "#include <sys/stat.h>"
  platform/p.cpp "#include <sys/stat.h>")
check_case(table_upward "platform:\napp/core: platform camera\ncamera: platform" FALSE
  "app/core: uses camera, which is not below it"
  app/core/x.cpp "#pragma once")

if(failures)
  message(FATAL_ERROR "the include check got cases wrong")
endif()
message("include check: all cases right")
