// replay.cpp -- runs a fuzz harness over every file of its folders (the seed
// corpus and the saved reproducers), so both are checked by the ordinary
// test suite; under the sanitizer build a reproducer that still crashes
// fails its test.
//
//   NAME_replay fuzz/corpus/NAME fuzz/crashes/NAME
//
// A folder that does not exist fails the run (a misspelt path would
// otherwise check nothing), and so does a run without any input. Files whose
// names start with '.' (the .keep of an empty folder) are not inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(argv[i], ec);
        if (ec) {
            std::fprintf(stderr, "%s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
        int here = 0;
        for (const auto &entry : it) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with('.'))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                   bytes.size());
            ++here;
        }
        std::printf("%s: replayed %d inputs\n", argv[i], here);
        files += here;
    }
    return files > 0 ? 0 : 1;
}
