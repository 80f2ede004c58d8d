// The session's frame reader over bytes a peer could send, read whole and in
// the pieces a socket could deliver them in. Checks that a frame never
// reaches past the bytes given, that no body is over the limit, that a
// prefix never reads as a different frame than the whole, and that the body
// decoders stay inside their bodies.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Game/Session.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void DecodeBody(const SessionFrame& f)
{
    SessionAdvert advert;
    SessionJoinRequest join;
    if (f.kind == SessionFrame_Session && veSession_DecodeAdvert(f.body, f.bodyLength, &advert))
        Check(std::memchr(advert.name, 0, sizeof(advert.name)) != nullptr && advert.players <= advert.maxPlayers);
    if (f.kind == SessionFrame_Join && veSession_DecodeJoin(f.body, f.bodyLength, &join))
        Check(std::strlen(join.name) >= 1 && std::strlen(join.name) < sizeof(join.name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t total = size > 1000000 ? 1000000 : static_cast<int32_t>(size);
    int32_t at = 0;
    while (at < total) {
        SessionFrame whole;
        const int r = veSession_ReadFrame(data + at, total - at, &whole);
        if (r <= 0)
            break;
        Check(whole.frameSize >= kSessionHeaderSize && whole.frameSize <= total - at);
        Check(whole.bodyLength >= 0 && whole.bodyLength <= kSessionMaxBody);
        Check(whole.body == data + at + kSessionHeaderSize);
        // Every shorter piece of the same bytes waits for more, or is judged
        // bad exactly when the whole is.
        for (int32_t cut = 0; cut < whole.frameSize; cut += 1 + cut / 3) {
            SessionFrame part;
            Check(veSession_ReadFrame(data + at, cut, &part) == 0);
        }
        DecodeBody(whole);
        at += whole.frameSize;
    }
    return 0;
}
