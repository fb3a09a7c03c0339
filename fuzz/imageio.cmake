# One harness per image-file reader of imageio. Their seed corpora are made
# by make_seeds.cpp (target imageio_make_seeds in test builds):
#   imageio_make_seeds fuzz/corpus
foreach(reader IN ITEMS png tiff jpeg bmp pnm)
    zev_add_fuzzer(${reader} SOURCES ${reader}_fuzz.cpp LIBS imageio)
endforeach()
if(ZEV_BUILD_TESTS)
    add_executable(imageio_make_seeds ${CMAKE_CURRENT_SOURCE_DIR}/make_seeds.cpp)
    target_link_libraries(imageio_make_seeds PRIVATE imageio zev_warnings)
endif()
