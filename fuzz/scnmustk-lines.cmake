zev_add_fuzzer(lines SOURCES lines_fuzz.cpp LIBS scnmustk_core)
