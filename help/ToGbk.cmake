# cmake -DSRC=page.html -DDST=out/page.html -P ToGbk.cmake
# Writes a UTF-8 help source in code page 936 (GBK), which CHM viewers expect for Language=0x804.
# Pages switch their charset declaration to gb2312. A character that GBK cannot hold fails the
# build with the file and line, so no page silently turns into question marks. The declaration
# is written in the http-equiv form: the HTML widget of xchm ignores <meta charset=...>.
if(NOT SRC OR NOT DST)
  message(FATAL_ERROR "ToGbk.cmake needs -DSRC=<file> -DDST=<file>")
endif()
find_program(ICONV iconv REQUIRED)

file(READ "${SRC}" text)
if(SRC MATCHES "\\.html$")
  set(utf8_meta "<meta charset=\"utf-8\">")
  string(FIND "${text}" "${utf8_meta}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SRC}: the page must declare ${utf8_meta} in its head")
  endif()
  string(REPLACE "${utf8_meta}" "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
         text "${text}")
endif()

set(staged "${DST}.utf8")
file(WRITE "${staged}" "${text}")
execute_process(COMMAND ${ICONV} -f UTF-8 -t GBK "${staged}"
                OUTPUT_FILE "${DST}.tmp" ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${DST}.tmp")
  set(where "")
  if(error MATCHES "position ([0-9]+)")
    # iconv counts bytes of its input; lines are the same in the staged copy and the source.
    file(READ "${staged}" before LIMIT ${CMAKE_MATCH_1})
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks line)
    math(EXPR line "${line} + 1")
    set(where ":${line}")
  endif()
  file(REMOVE "${staged}")
  string(STRIP "${error}" error)
  message(FATAL_ERROR "${SRC}${where}: a character cannot be written in GBK (code page 936) (${error}); "
                      "replace it, e.g. x<sup>2</sup> for a superscript")
endif()
file(REMOVE "${staged}")
file(RENAME "${DST}.tmp" "${DST}")
