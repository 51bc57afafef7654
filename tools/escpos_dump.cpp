// escpos-dump [file]: shows an ESC/POS job (a file, or standard input when none or "-" is given)
// one command a line, with printed text as text, so a captured job can be read and compared.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "printing/escpos_dump.h"

int main(int argc, char** argv) {
    if (argc > 2 ||
        (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::cerr << "Usage: escpos-dump [FILE]\nReads an ESC/POS job from FILE or standard input "
                     "and writes one line per command.\n";
        return argc > 2 ? 2 : 0;
    }
    std::vector<std::uint8_t> job;
    if (argc == 2 && std::string(argv[1]) != "-") {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::cerr << "escpos-dump: cannot open " << argv[1] << "\n";
            return 1;
        }
        job.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        std::freopen(nullptr, "rb", stdin);
        job.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::cout << movani::escposDump(job);
    return 0;
}
