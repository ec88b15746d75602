// DES-CBC throughput of our cipher beside OpenSSL's legacy DES-CBC on the same 16 KB buffers,
// and the time to make the 512-bit RSA key of the plain-TCP key exchange. After the table it
// prints the throughput ratios and the key generation median against their goals.

#include "Streams/CBCCipher.h"
#include "Streams/DES.h"
#include "Streams/RSAKeyGen.h"
#include "bench/support/FigureReporter.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBufferSize = 16 * 1024;
constexpr long long kKey = 0x0123456789ABCDEF;
// The bytes of kKey from the highest down (0x01 first, 0xEF last), so that both ciphers are given
// one key; change the two together.
const unsigned char kKeyBytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const unsigned char kIv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

// Byte i is (i * 131 + 7) modulo 256, so byte 2 is 269 - 256 = 13. Each call gives the same bytes,
// so the four cipher benchmarks share one input.
std::vector<unsigned char> sample()
{
    std::vector<unsigned char> data(kBufferSize);
    for (int i = 0; i < kBufferSize; ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 7);
    return data;
}

// Key setup and input lie before the loop, so only the cipher call and the release of the buffer
// it returns are timed. Deciphering takes the sample itself as ciphertext: CBC accepts any whole
// number of 8-byte blocks, here 2048, and nothing compares the result.
void ours(benchmark::State& state, bool encipher)
{
    const DES des(kKey);
    CBCCipher cbc(&des, kIv);
    const std::vector<unsigned char> data = sample();
    for (auto _ : state) {
        int outLen = 0;
        auto out = encipher ? cbc.encipher(data.data(), 0, kBufferSize, outLen) : cbc.decipher(data.data(), 0, kBufferSize);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * kBufferSize);
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

// OpenSSL enciphers into a buffer allocated per call, as our encipher does.
void openssl(benchmark::State& state, bool encipher)
{
    // The fetch depends on main having loaded the legacy provider; without it the null pointer
    // leads to the skip below.
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx || EVP_CipherInit_ex2(ctx.get(), cipher.get(), kKeyBytes, kIv, encipher ? 1 : 0, nullptr) != 1) {
        state.SkipWithError("OpenSSL's legacy DES-CBC is not available");
        return;
    }
    // Without padding, EVP_CipherUpdate hands out all 16384 bytes of a 16384-byte input; with it,
    // deciphering would hold back the last block. No final call is needed, and the context runs on
    // through the iterations, each chaining from the last block of the one before.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    const std::vector<unsigned char> data = sample();
    for (auto _ : state) {
        // Left unzeroed, so that clearing memory adds nothing to OpenSSL's time.
        auto out = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
        int len = 0;
        EVP_CipherUpdate(ctx.get(), out.get(), &len, data.data(), kBufferSize);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * kBufferSize);
}

// printSummary builds these four names from strings, so a rename has to be made there too.
void BM_DESCBC_Encipher_Ours(benchmark::State& state) { ours(state, true); }
void BM_DESCBC_Encipher_OpenSSL(benchmark::State& state) { openssl(state, true); }
void BM_DESCBC_Decipher_Ours(benchmark::State& state) { ours(state, false); }
void BM_DESCBC_Decipher_OpenSSL(benchmark::State& state) { openssl(state, false); }

void BM_RSAKeyGen_512(benchmark::State& state)
{
    RSAKeyGen gen;
    for (auto _ : state) {
        RSASecretKey key = gen.createKey(512);
        benchmark::DoNotOptimize(key.n());
    }
}

BENCHMARK(BM_DESCBC_Encipher_Ours);
BENCHMARK(BM_DESCBC_Encipher_OpenSSL);
BENCHMARK(BM_DESCBC_Decipher_Ours);
BENCHMARK(BM_DESCBC_Decipher_OpenSSL);
// One key per repetition; the median of the repetitions is what the goal is about.
BENCHMARK(BM_RSAKeyGen_512)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(200)->ReportAggregatesOnly(true);

// The summary lines, from the figures the reporter kept (medians under repetitions).
void printSummary(const FigureReporter& figures)
{
    std::printf("\n");
    for (const char* direction : {"Encipher", "Decipher"}) {
        const std::string base = std::string("BM_DESCBC_") + direction;
        const double ours = figures.rate(base + "_Ours");
        const double openssl = figures.rate(base + "_OpenSSL");
        // The line needs both figures above zero, which also keeps the ratio from dividing by
        // zero.
        if (ours > 0 && openssl > 0)
            std::printf("DES-CBC %s, 16 KB buffers: ours %.1f MB/s, OpenSSL %.1f MB/s, ratio %.2f (goal >= 0.70)\n",
                        direction, ours / 1e6, openssl / 1e6, ours / openssl);
    }
    const double keyMs = figures.realTime("BM_RSAKeyGen_512");
    if (keyMs > 0)
        std::printf("RSA 512-bit key generation: median %.3f ms (goal < 2 ms)\n", keyMs);
}

}

int main(int argc, char** argv)
{
    // Loading a provider explicitly turns off OpenSSL's automatic loading of the default one, so
    // both are loaded here, before a benchmark fetches its cipher.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    if (legacy != nullptr)
        OSSL_PROVIDER_unload(legacy);
    if (fallback != nullptr)
        OSSL_PROVIDER_unload(fallback);
    return 0;
}
