#include "fuzztarget.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz: check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void useFormat(int *argc, char ***argv, const Format &format)
{
    // Kept for the whole run: libFuzzer and the driver read the options from here.
    static std::vector<std::string> added;
    static std::vector<char *> args;
    added = {"-max_len=" + std::to_string(format.maxLen),
             std::string("-dict=") + MORVESSA_FUZZ_CORPUS + "/" + format.dictionary + ".dict"};
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), {added[0].data(), added[1].data()});
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();
}

} // namespace fuzz
