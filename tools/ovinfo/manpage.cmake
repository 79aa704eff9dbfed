# Writes ovinfo's man page from its own help: the main help, then the help
# of each command the main help lists, each as it prints (preformatted).
#
#   cmake -DOVINFO=path/to/ovinfo -DOUTPUT=ovinfo.1 -DVERSION=x.y.z -P manpage.cmake

function(run_ovinfo out)
  execute_process(COMMAND ${OVINFO} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ovinfo ${ARGN} exited with ${rc}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff: a backslash is \e, a line that starts with . or ' is kept as text,
# and - is a minus (options are typed so).
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_ovinfo(main --help)
# The commands: the first word of each line of the "commands:" section.
string(REGEX MATCH "\ncommands:\n(.*)\n\noptions:" section "${main}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" lines "\n${CMAKE_MATCH_1}")
set(commands "")
foreach(line ${lines})
  string(STRIP "${line}" name)
  list(APPEND commands ${name})
endforeach()
list(REMOVE_DUPLICATES commands)
if(NOT commands)
  message(FATAL_ERROR "no commands found in ovinfo --help")
endif()

roff(main_roff "${main}")
set(page ".TH OVINFO 1 \"\" \"ovinfo ${VERSION}\" \"User Commands\"
.SH NAME
ovinfo \\- what the display system of this machine says, through liborvel2
.SH DESCRIPTION
.nf
${main_roff}.fi
.SH COMMANDS
")
foreach(command ${commands})
  run_ovinfo(help help ${command})
  roff(help_roff "${help}")
  string(APPEND page ".SS ${command}\n.nf\n${help_roff}.fi\n")
endforeach()
string(APPEND page ".SH SEE ALSO
.BR dispwin (1),
.BR edid\\-decode (1),
.BR xrandr (1)
")
file(WRITE ${OUTPUT} "${page}")
