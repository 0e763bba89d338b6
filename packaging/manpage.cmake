# Writes the manual page of morvel-batch from the tool's own help texts, so the page
# says what the program says: help2man turns `morvel-batch --help` and `--version`
# into the page, and each command's `--help` follows under COMMANDS.
#   cmake -DBATCH=path/to/morvel-batch -DOUT=morvel-batch.1.gz -P manpage.cmake
cmake_minimum_required(VERSION 3.25)

find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

function(run_help out)
  execute_process(COMMAND ${BATCH} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "morvel-batch ${ARGN} --help failed: ${status}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as roff shown line for line: backslashes and minus signs escaped, no line
# read as a request.
function(roff_lines out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

# The commands are the first words of the lines under "Commands:" in the tool's help.
run_help(tool)
string(REGEX MATCH "Commands:\n([^\n]+\n)+" listing "${tool}")
string(REGEX MATCHALL "\n  [a-z]+ " commands "${listing}")
if(NOT commands)
  message(FATAL_ERROR "no commands in the help of morvel-batch")
endif()

set(include "[COMMANDS]\n")
foreach(command ${commands})
  string(STRIP "${command}" command)
  run_help(help ${command})
  roff_lines(help "${help}")
  string(APPEND include ".SS ${command}\n${help}")
endforeach()

get_filename_component(dir "${OUT}" DIRECTORY)
get_filename_component(page "${OUT}" NAME_WLE)
set(include_file "${dir}/${page}.include")
set(page_file "${dir}/${page}")
file(WRITE "${include_file}" "${include}")
# In its default C locale help2man turns the help's Cyrillic into question marks.
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --manual=Morvel --locale=C.UTF-8
    "--name=print employee identity cards from scripts"
    "--include=${include_file}" "--output=${page_file}" ${BATCH}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${status}")
endif()
execute_process(COMMAND ${GZIP} -9nf "${page_file}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed: ${status}")
endif()
