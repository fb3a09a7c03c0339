zev_add_fuzzer(polygon SOURCES polygon_fuzz.cpp LIBS pyx)
zev_add_fuzzer(contour SOURCES contour_fuzz.cpp LIBS pyx)
