// Moving 1 MiB through a 64 KiB receive buffer: appended in blocks of the given size as a
// browser delivers them, and read back through the memory stream in blocks or byte by byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"

namespace {

constexpr long kCapacity = 64 * 1024;
constexpr long kTotal = 1024 * 1024;

void BM_ReceiveBuffer(benchmark::State& state, bool byteByByte) {
    const long block = state.range(0);
    std::vector<unsigned char> in(static_cast<std::size_t>(block), 0x5A);
    std::vector<unsigned char> out(static_cast<std::size_t>(block));
    Stream* stream = strm_OpenMemory(nullptr, kCapacity);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!buffer) {
        state.SkipWithError("no stream");
        return;
    }
    for (auto _ : state) {
        for (long sent = 0; sent < kTotal; sent += block) {
            if (rbuf_Append(buffer, in.data(), block) != block) {
                state.SkipWithError("the buffer refused a block");
                break;
            }
            if (byteByByte) {
                int sum = 0;
                for (long i = 0; i < block; ++i)
                    sum += strm_GetChar(stream);
                benchmark::DoNotOptimize(sum);
            } else {
                strm_Read(out.data(), 1, static_cast<std::size_t>(block), stream);
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
    strm_Close(stream);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReceiveBuffer, read, false)->RangeMultiplier(16)->Range(64, 16384);
BENCHMARK_CAPTURE(BM_ReceiveBuffer, get_char, true)->RangeMultiplier(16)->Range(64, 16384);
