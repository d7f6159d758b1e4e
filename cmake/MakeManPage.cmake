# Writes a manual page from a program's own --help text, so that the two never differ.
# cmake -DPROGRAM=path -DNAME=velmora-cli -DSUMMARY="..." -DVERSION=1.1.0.0
#       -DDATE=2026-12-22 -DOUT=velmora-cli.1.gz -P MakeManPage.cmake
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc})")
endif()
# The usage line names the program as it was called: name it as installed.
string(REGEX REPLACE "Usage: [^ \n]*" "Usage: ${NAME}" help "${help}")
# roff: a backslash is written \e, and a line may not start with a dot or a quote.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" title)
set(subcommands "")
if(help MATCHES "\nSubcommands:")
  set(subcommands ".PP\nEach subcommand explains itself with\n.B ${NAME} SUBCOMMAND \\-\\-help\\fR.\n")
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
${subcommands}.SH SEE ALSO
${see_also}
")
execute_process(COMMAND gzip -9nf "${OUT}.tmp")
file(RENAME "${OUT}.tmp.gz" "${OUT}")
