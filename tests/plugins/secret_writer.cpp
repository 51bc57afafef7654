// Rewrites the secret file as fast as it can until it is killed.
#include <cstdio>
#include <string>

#include "secret_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    movani::SecretFile file(argv[1]);
    for (long n = 0;; ++n) {
        std::string number = std::to_string(n);
        std::string filler(5000 - number.size(), 'x');
        file.save({{"a", "a-" + number + filler}, {"b", "b-" + number + filler}});
        if (n == 0) {
            // Tells the test that writing is under way, however slow the start was.
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
        }
    }
}
