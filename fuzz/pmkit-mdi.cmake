# The file history of the document-window helpers, read from the user profile.
zev_add_fuzzer(history SOURCES history_fuzz.cpp LIBS pmkit_mdi)
