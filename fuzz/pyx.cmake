zev_add_fuzzer(memimage SOURCES memimage_fuzz.cpp LIBS pyx)
