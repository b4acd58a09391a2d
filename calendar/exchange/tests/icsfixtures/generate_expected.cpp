// Writes, beside every .ics file of this folder, the occurrences libical gives it (NAME.expected):
// one line "start|end|summary" per occurrence whose start falls in 2025 or 2026, as wall times of
// Europe/Prague, ordered (libicaloccurrences.h says how). Files named "refused-*" and "invalid-*"
// are damaged on purpose and get none (the test gives libical an invalid file's valid components
// itself). Run once when a fixture is added or changed:
//   build/calendar/exchange/ics_fixture_generator calendar/exchange/tests/icsfixtures
// The test compares the import with these files; libical is only the independent reader here.
#include "libicaloccurrences.h"

#include <filesystem>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".ics" && entry.path().filename().string().rfind("refused-", 0) != 0
            && entry.path().filename().string().rfind("invalid-", 0) != 0)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto rows = beacon::icsfixtures::Occurrences(text, 2025, 2026);
        if (!rows) {
            std::fprintf(stderr, "%s: libical cannot read it\n", file.c_str());
            return 1;
        }
        std::filesystem::path out = file;
        out.replace_extension(".expected");
        std::ofstream expected(out, std::ios::binary);
        for (const auto& row : *rows)
            expected << row.start << '|' << row.end << '|' << row.summary << '\n';
        std::printf("%s: %zu occurrences\n", out.c_str(), rows->size());
    }
    return 0;
}
