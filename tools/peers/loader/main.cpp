// The fake loader: writes "loader-ran.txt" into its working folder with its arguments and the content of
// "Loader.lst" as it found it (or "(no Loader.lst)"). The report appears whole: it is renamed into place.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    std::ostringstream report;
    report << "arguments:";
    for (int i = 1; i < argc; ++i) {
        report << ' ' << argv[i];
    }
    report << "\n";
    std::ifstream list("Loader.lst", std::ios::binary);
    if (list) {
        report << "Loader.lst:\n" << std::string(std::istreambuf_iterator<char>(list), {});
    } else {
        report << "(no Loader.lst)\n";
    }
    {
        std::ofstream out("loader-ran.txt.tmp", std::ios::binary | std::ios::trunc);
        out << report.str();
        if (!out) {
            return 1;
        }
    }
    return std::rename("loader-ran.txt.tmp", "loader-ran.txt") == 0 ? 0 : 1;
}
