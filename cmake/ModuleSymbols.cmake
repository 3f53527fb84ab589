# Writes a program's dynamic list: every symbol name the modules it loads use or define, so the
# program exports what they bind to and nothing else.
#   cmake -DNM=<nm> -DOUTPUT=<file> -DMODULES=<module;...> -P ModuleSymbols.cmake
set(names "")
foreach(module ${MODULES})
  execute_process(COMMAND ${NM} --dynamic --format=just-symbols ${module}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read the symbols of ${module}: ${err}")
  endif()
  # A module names a versioned symbol as name@version; the list matches the bare name.
  string(REGEX REPLACE "@[^\n]*" "" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  list(APPEND names ${lines})
endforeach()
list(REMOVE_ITEM names "")
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "{\n")
foreach(name ${names})
  string(APPEND text "  \"${name}\";\n")
endforeach()
string(APPEND text "};\n")
file(WRITE ${OUTPUT} "${text}")
