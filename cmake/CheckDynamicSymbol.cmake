# cmake -DNM=<nm> -DFILE=<elf file> -DSYMBOL=<name> -DKIND=<defined|undefined>
#       -DWHY=<text> -P CheckDynamicSymbol.cmake
# Fails when FILE's dynamic symbol table does not hold SYMBOL as KIND:
# "defined" (the file exports it) or "undefined" (the file imports it, so
# the dynamic linker resolves it at run time, where a program's own
# definition comes first).
if(KIND STREQUAL "defined")
  set(flag --defined-only)
else()
  set(flag --undefined-only)
endif()
execute_process(COMMAND "${NM}" -D ${flag} "${FILE}" OUTPUT_VARIABLE symbols ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Cannot read the dynamic symbols of ${FILE}: ${errors}")
endif()
string(REGEX MATCH "[ \t]${SYMBOL}(@[^\n]*)?\n" found "${symbols}")
if(NOT found)
  message(FATAL_ERROR "${FILE} does not hold ${SYMBOL} as a dynamic ${KIND} symbol: ${WHY}")
endif()
