zev_add_fuzzer(colormap SOURCES colormap_fuzz.cpp LIBS pyx)
