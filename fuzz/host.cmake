zev_add_fuzzer(profile SOURCES profile_fuzz.cpp LIBS zevhost_core)
