// The network side's costs, each against a baseline of the same run:
// - a server frame with 512 moving replicated elements sent to 8 clients,
//   against the same frame sent to 1 client (ours = 8 clients, peer = 1;
//   "per_client" above 1 means a client costs less than the whole frame of
//   one, as it should: the controls and the change detection run once);
// - encoding and decoding 512 element records, under the moving mask and
//   under every field, against a memcpy of the encoded bytes; bytes per
//   element printed.
// The blocks land in the in-process queue, which a counting sink empties.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../fuzz/FuzzGame.h"
#include "BenchPair.h"
#include "Game/Protocol.h"

namespace {

int Mover(ServerApi*, Element* self, Element*, veFloat dt)
{
    self->transform.TX += 40.0f * dt;
    self->transform.TZ -= 25.0f * dt;
    return 1;
}

// A game with 512 moving elements and the given number of playing clients.
struct MovingGame {
    FuzzGame game;
    int64_t bytesSent = 0;

    explicit MovingGame(int clients)
    {
        game.server->controls[0] = Mover;
        for (Element* e = game.server->api.SpawnElement(game.server, "mover"); e;
             e = game.server->api.SpawnElement(game.server, "mover")) {
            e->flags = 0;
            e->controlIndex = 0;
            e->control = Mover;
            e->scale = 1.0f;
        }
        for (int s = 1; s < clients; ++s)
            game.server->slots[s] = game.server->slots[0];
        NetMgr_SetTap(game.net, Count, this);
    }

    // The counting sink: it takes every block off the down queue.
    static void Count(void* user, NetDirection direction, int32_t, const uint8_t*, int32_t length)
    {
        MovingGame* self = static_cast<MovingGame*>(user);
        if (direction != NetDirection_Down)
            return;
        self->bytesSent += length;
        self->game.net->down.length = 0;
    }

    void ServerFrame()
    {
        game.gm->gameTime += 0.01f;
        for (ClientSlot& slot : game.server->slots)
            slot.nextUpdateTime = 0.0f;
        Server_Frame(game.server, game.gm.get(), 0.01f);
        NetMgr_ClearQueue(game.net, NetDirection_Up);
    }
};

void BM_ServerFrameEightClientsAgainstOne(benchmark::State& state)
{
    static MovingGame one(1);
    static MovingGame eight(kMaxClientSlots);
    const BenchPairTimes t = BenchPair_Run(state, [] { one.ServerFrame(); }, [] { eight.ServerFrame(); });
    BenchPair_Report(state, t, nullptr, 1.0, 1.0, kMaxClientSlots);
    if (t.rounds > 0 && t.peer > 0) {
        state.counters["eight_over_one_time"] = t.ours / t.peer;
        state.counters["bytes_per_frame_8"] = double(eight.bytesSent) / double(t.rounds);
    }
}
BENCHMARK(BM_ServerFrameEightClientsAgainstOne)->Unit(benchmark::kMicrosecond);

void EncodeDecodeAgainstMemcpy(benchmark::State& state, uint16_t mask)
{
    static std::vector<Element> elements(kMaxElements);
    for (int i = 0; i < kMaxElements; ++i) {
        Element& e = elements[static_cast<size_t>(i)];
        Server_InitElement(&e);
        e.used = 1;
        e.transform.TX = float(i);
        e.transform.TZ = float(i) * 0.5f;
        e.scale = 1.0f;
        e.controlIndex = 0;
    }
    static uint8_t encoded[kMaxElements * (kElementFullBytes + 1)];
    static uint8_t copy[sizeof encoded];
    static Element decoded[kMaxElements];
    int32_t length = 0;
    auto ours = [&] {
        MsgBuffer block;
        MsgBuffer_Init(&block, encoded, sizeof encoded);
        for (int i = 0; i < kMaxElements; ++i) {
            ProtoRecord r;
            r.U8(Tag_ElementChange);
            Protocol_BuildElement(&r, &elements[static_cast<size_t>(i)], i, mask);
            Protocol_Add(&block, r);
        }
        length = block.length;
        veReader reader(encoded, static_cast<size_t>(block.length));
        while (reader.remaining() > 0 && reader.u8() == Tag_ElementChange) {
            ElementRecord rec;
            if (!Protocol_ReadElement(&reader, &rec))
                break;
            Protocol_ApplyElement(&decoded[rec.index], &rec);
        }
        benchmark::DoNotOptimize(decoded);
    };
    ours();
    auto peer = [&] {
        std::memcpy(copy, encoded, static_cast<size_t>(length));
        benchmark::DoNotOptimize(copy);
    };
    const BenchPairTimes t = BenchPair_Run(state, peer, ours);
    BenchPair_Report(state, t);
    state.counters["bytes_per_element"] = double(length) / kMaxElements;
}

void BM_EncodeDecodeMovingAgainstMemcpy(benchmark::State& state) { EncodeDecodeAgainstMemcpy(state, Change_Position); }
BENCHMARK(BM_EncodeDecodeMovingAgainstMemcpy)->Unit(benchmark::kMicrosecond);

void BM_EncodeDecodeEveryFieldAgainstMemcpy(benchmark::State& state) { EncodeDecodeAgainstMemcpy(state, kChangeAll); }
BENCHMARK(BM_EncodeDecodeEveryFieldAgainstMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
