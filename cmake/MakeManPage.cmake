# Writes a manual page from a program's own --help text, so that the two never differ.
# A program with subcommands gets a COMMANDS section with the --help text of each of
# them (and of theirs, one level down); EXTRA names a roff file appended as it stands
# (FILES, ENVIRONMENT, ...).
# cmake -DPROGRAM=path -DNAME=velmora-cli -DSUMMARY="..." -DVERSION=1.1.0.0
#       -DDATE=2026-12-22 -DOUT=velmora-cli.1.gz [-DEXTRA=file.roff] -P MakeManPage.cmake

function(run_help out)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " words "${ARGN}")
    message(FATAL_ERROR "${PROGRAM} ${words} --help failed (${rc})")
  endif()
  set(${out} "${help}" PARENT_SCOPE)
endfunction()

# The names listed under "Subcommands:" ("  name    description" lines).
function(subcommand_names help out)
  set(names "")
  string(FIND "${help}" "\nSubcommands:\n" at)
  if(NOT at EQUAL -1)
    string(SUBSTRING "${help}" ${at} -1 section)
    string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" lines "${section}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" name)
      list(APPEND names "${name}")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# roff: a backslash is written \e, and a line may not start with a dot or a quote.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A subcommand's help without the exit-code footer every command repeats.
function(command_section words out)
  run_help(help ${words})
  string(REGEX REPLACE "\nExit codes:[^\n]*\n?" "\n" help "${help}")
  string(REGEX REPLACE "\n+$" "\n" help "${help}")
  roff_text("${help}" help)
  string(REPLACE ";" " " title "${words}")
  set(${out} ".SS \"${NAME} ${title}\"\n.nf\n${help}.fi\n" PARENT_SCOPE)
endfunction()

run_help(help)
# The usage line names the program as it was called: name it as installed.
string(REGEX REPLACE "Usage: [^ \n]*" "Usage: ${NAME}" help "${help}")
subcommand_names("${help}" commands)
roff_text("${help}" help)
string(TOUPPER "${NAME}" title)
set(subcommands "")
if(commands)
  set(subcommands ".SH COMMANDS\n")
  foreach(command IN LISTS commands)
    command_section("${command}" section)
    string(APPEND subcommands "${section}")
    run_help(group_help ${command})
    subcommand_names("${group_help}" inner)
    foreach(sub IN LISTS inner)
      command_section("${command};${sub}" section)
      string(APPEND subcommands "${section}")
    endforeach()
  endforeach()
endif()
set(extra "")
if(EXTRA)
  file(READ "${EXTRA}" extra)
endif()
set(others velmora velmora-cli velmora-boxsim)
list(REMOVE_ITEM others "${NAME}")
list(TRANSFORM others PREPEND ".BR ")
list(TRANSFORM others APPEND " (1)")
list(JOIN others "\n" see_also)
file(WRITE "${OUT}.tmp"
".TH ${title} 1 \"${DATE}\" \"Velmora ${VERSION}\" \"Velmora\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH DESCRIPTION
.nf
${help}.fi
${subcommands}${extra}.SH SEE ALSO
${see_also}
")
execute_process(COMMAND gzip -9nf "${OUT}.tmp")
file(RENAME "${OUT}.tmp.gz" "${OUT}")
