zev_add_fuzzer(lut SOURCES lut_fuzz.cpp LIBS pyx)
