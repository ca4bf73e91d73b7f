# cmake -DCLI=suanpan-cli -DOUT=dir -DVERSION=x.y.z -P PackagingDocs.cmake
# Writes suanpan-cli.1.gz from the tool's usage text and the package changelog.
execute_process(COMMAND ${CLI} help OUTPUT_VARIABLE usage RESULT_VARIABLE rc
                ENCODING UTF-8)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "suanpan-cli help failed: ${rc}")
endif()
string(REPLACE "\\" "\\\\" usage "${usage}")
string(REPLACE "-" "\\-" usage "${usage}")
string(REGEX REPLACE "^usage: [^\n]*\n" "" usage "${usage}")
# Each command's first line starts with two spaces, its description follows
# after a run of spaces or on lines indented further.
string(REGEX REPLACE "\n  ([^ \n][^\n]*[^ \n])   *([^ \n])" "\n  \\1\n    \\2" usage "\n${usage}")
string(REGEX REPLACE "\n  ([^ \n][^\n]*)" "\n.TP\n.B \\1" usage "${usage}")
string(REGEX REPLACE "\n +" "\n" usage "${usage}")
string(TIMESTAMP today "%Y-%m-%d" UTC)
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/suanpan-cli.1
".TH SUANPAN\\-CLI 1 \"${today}\" \"suanpan ${VERSION}\" \"User Commands\"
.SH NAME
suanpan\\-cli \\- administrator's tool of the Suanpan business client
.SH SYNOPSIS
.B suanpan\\-cli
.I COMMAND
.RI [ ARGS ...]
.SH DESCRIPTION
Creates, upgrades and inspects account databases and works with bills,
reports and print templates from the command line. Database addresses are
written
.B sqlite:PATH
or
.BR postgresql://user:password@host:port/database .
Exit status 0 on success, 1 when the system refused (the reason on standard
error), 2 for bad arguments.
.SH COMMANDS
${usage}
.SH SEE ALSO
.BR suanpan (1)
")
file(WRITE ${OUT}/changelog
"suanpan (${VERSION}) stable; urgency=medium

  * Package of the Suanpan business client.

 -- The Suanpan developers <suanpan-developers@example.com>  Sun, 13 Dec 2026 12:00:00 +0000
")
foreach(page suanpan.1 suanpan-designer.1)
  configure_file(${PAGES}/${page} ${OUT}/${page} COPYONLY)
endforeach()
foreach(f suanpan-cli.1 suanpan.1 suanpan-designer.1 changelog)
  execute_process(COMMAND gzip -9nf ${OUT}/${f} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${f} failed")
  endif()
endforeach()
