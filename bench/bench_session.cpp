// 1 KB game blocks from a client to the server over loopback TCP, through
// the session layer (framing, socket, receive, copy out), against the same
// blocks through an in-process queue of the single-player kind: a fixed
// 20,000-byte area the block is appended to and read back from. Each
// iteration moves 16 blocks both ways; "speedup" is the session's rate over
// the queue's (below 1: the in-process queue is faster, as it must be).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Game/Session.h"
#include "BenchPair.h"

namespace {

constexpr int kBlocks = 16;
constexpr int32_t kBlockSize = 1024;
constexpr int32_t kQueueSize = 20000;

struct Loopback {
    std::unique_ptr<veSession> host = std::make_unique<veSession>();
    std::unique_ptr<veSession> client = std::make_unique<veSession>();

    static void Pump(void* user)
    {
        veSession* host = static_cast<veSession*>(user);
        int32_t event = 0, sender = 0, length = 0;
        const uint8_t* data = nullptr;
        for (int i = 0; i < 64; ++i)
            if (!veSession_ServerReceive(host, &event, &sender, &length, &data) || event == 0)
                break;
    }
    bool Open()
    {
        veSession_Init(host.get());
        veSession_Init(client.get());
        host->port = 0;
        if (!veSession_Host(host.get(), "1ASrv"))
            return false;
        client->port = veSession_BoundPort(host.get());
        client->hooks.waitPump = Pump;
        client->hooks.user = host.get();
        int32_t count = 0;
        SessionInfo* list = nullptr;
        if (!veSession_Create(client.get()) || !veSession_Connect(client.get(), "", &count, &list) || count < 1)
            return false;
        if (!veSession_Join(client.get(), &list[0], "1BAna"))
            return false;
        Pump(host.get());
        return true;
    }
    ~Loopback()
    {
        veSession_Close(client.get());
        veSession_Close(host.get());
    }
};

void BM_SessionBlocksAgainstInProcessQueue(benchmark::State& state)
{
    Loopback net;
    if (!net.Open()) {
        state.SkipWithError("the loopback session did not open");
        return;
    }
    std::vector<uint8_t> block(kBlockSize);
    for (int32_t i = 0; i < kBlockSize; ++i)
        block[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> queue(kQueueSize);
    uint64_t sum = 0;
    auto inProcess = [&] {
        int32_t length = 0;
        for (int b = 0; b < kBlocks; ++b) {
            if (length + kBlockSize >= kQueueSize) {
                length = 0;
            }
            std::memcpy(queue.data() + length, block.data(), kBlockSize);
            length += kBlockSize;
        }
        // The reader parses the queue in place.
        for (int32_t at = 0; at < length; at += kBlockSize)
            sum += queue[static_cast<size_t>(at + 3)];
        benchmark::DoNotOptimize(sum);
    };
    bool failed = false;
    auto session = [&] {
        for (int b = 0; b < kBlocks; ++b)
            if (!veSession_SendToServer(net.client.get(), kBlockSize, 0, block.data()))
                failed = true;
        int got = 0;
        for (int guard = 0; got < kBlocks && guard < 1000000; ++guard) {
            int32_t event = 0, sender = 0, length = 0;
            const uint8_t* data = nullptr;
            veSession_ServerReceive(net.host.get(), &event, &sender, &length, &data);
            if (event == SessionEvent_GameData) {
                sum += data[3];
                ++got;
            }
        }
        if (got < kBlocks)
            failed = true;
        benchmark::DoNotOptimize(sum);
    };
    const BenchPairTimes t = BenchPair_Run(state, inProcess, session);
    if (failed) {
        state.SkipWithError("blocks were lost on the loopback session");
        return;
    }
    BenchPair_Report(state, t);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocks * kBlockSize);
}
BENCHMARK(BM_SessionBlocksAgainstInProcessQueue)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
