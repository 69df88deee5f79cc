// Writes the bundled example: points on a 3-D swiss roll (data.csv) and two
// 2-D representations of them. unrolled.csv lays the sheet flat by arc length
// and height, which keeps neighbourhoods; projection.csv drops the depth axis,
// which lays the turns of the roll over each other and tears them.
//
// Usage: swiss_roll_generate DIR. The output is fixed by the seed: the
// generator draws from its own splitmix64 stream and prints six decimals,
// so the committed files can be checked against a fresh run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

constexpr int items = 1000;
constexpr std::uint64_t seed = 20261220;

std::uint64_t state = seed;

double uniform() {  // [0, 1), splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-53;
}

// Length of the spiral r = t from 0 to t.
double arc_length(double t) { return 0.5 * (t * std::sqrt(1 + t * t) + std::asinh(t)); }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::FILE *data = std::fopen((dir + "/data.csv").c_str(), "w");
    std::FILE *unrolled = std::fopen((dir + "/unrolled.csv").c_str(), "w");
    std::FILE *projection = std::fopen((dir + "/projection.csv").c_str(), "w");
    if (!data || !unrolled || !projection) {
        std::perror(dir.c_str());
        return 1;
    }
    std::fputs("item,x,y,z\n", data);
    std::fputs("item,along,height\n", unrolled);
    std::fputs("item,x,height\n", projection);
    for (int i = 0; i < items; ++i) {
        const double t = 1.5 * std::numbers::pi * (1 + 2 * uniform());  // one and a half turns
        const double height = 20 * uniform();
        const double x = t * std::cos(t), z = t * std::sin(t);
        std::fprintf(data, "p%04d,%.6f,%.6f,%.6f\n", i + 1, x, height, z);
        std::fprintf(unrolled, "p%04d,%.6f,%.6f\n", i + 1, arc_length(t), height);
        std::fprintf(projection, "p%04d,%.6f,%.6f\n", i + 1, x, height);
    }
    int failed = 0;
    for (std::FILE *f : {data, unrolled, projection}) failed += std::fclose(f) != 0;
    return failed ? 1 : 0;
}
