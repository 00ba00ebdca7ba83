// Runs a fuzz target (LLVMFuzzerTestOneInput) without libFuzzer: over the
// files named on the command line, or over a bounded number (-runs=N) of
// inputs made by mutating the target's seeds with a fixed random sequence.
// -write_seeds=DIR writes the seeds as files, for libFuzzer to start from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Typical inputs of the target, to start the mutations from.
std::vector<std::string> FuzzSeeds();

namespace {

std::string Mutate(std::string input, std::mt19937 &random, const std::vector<std::string> &seeds)
{
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        const size_t at = input.empty() ? 0 : random() % (input.size() + 1);
        switch (random() % 6) {
        case 0: input.insert(at, 1, static_cast<char>(random())); break;
        case 1: if (at < input.size()) input.erase(at, 1 + random() % 8); break;
        case 2: if (at < input.size()) input[at] = static_cast<char>(random()); break;
        case 3: {  // a byte the seeds use: likelier to matter than any byte
            const std::string &other = seeds[random() % seeds.size()];
            if (!other.empty())
                input.insert(at, 1, other[random() % other.size()]);
            break;
        }
        case 4: {  // splice in part of another seed
            const std::string &other = seeds[random() % seeds.size()];
            const size_t from = other.empty() ? 0 : random() % other.size();
            input.insert(at, other.substr(from, random() % 64));
            break;
        }
        default: if (at < input.size()) input.insert(at, input.substr(at, random() % 32)); break;
        }
    }
    return input;
}

int WriteSeeds(const std::string &folder)
{
    int n = 0;
    for (const std::string &seed : FuzzSeeds()) {
        std::ofstream file(folder + "/seed" + std::to_string(n++), std::ios::binary);
        file.write(seed.data(), static_cast<std::streamsize>(seed.size()));
        if (!file)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    long runs = 2000;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0)
            runs = std::atol(argv[i] + 6);
        else if (std::strncmp(argv[i], "-write_seeds=", 13) == 0)
            return WriteSeeds(argv[i] + 13);
        else
            files.emplace_back(argv[i]);
    }
    for (const std::string &name : files) {
        std::ifstream file(name, std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    }
    if (!files.empty())
        return 0;
    const std::vector<std::string> seeds = FuzzSeeds();
    std::mt19937 random(20261212);
    std::string input;
    for (long run = 0; run < runs; ++run) {
        input = run % 16 == 0 ? seeds[random() % seeds.size()] : Mutate(input, random, seeds);
        if (input.size() > 16384)
            input.resize(16384);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    }
    std::printf("%ld inputs\n", runs);
    return 0;
}
