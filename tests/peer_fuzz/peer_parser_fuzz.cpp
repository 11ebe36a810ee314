// libFuzzer target over what the peer link reads from the network: the
// session framing (host and client limits), the join body and the peer
// message. The first byte picks how the rest is cut into reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/peer/peer_message.h"
#include "platform/peer/peer_wire.h"

using namespace wk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = size_t{data[0]} + 1;
    ++data;
    --size;
    for (uint32_t limit : {peerwire::kHostFrameLimit, peerwire::kClientFrameLimit}) {
        peerwire::FrameReader reader(limit);
        std::vector<peerwire::Frame> frames;
        for (size_t at = 0; at < size; at += chunk) {
            const size_t n = size - at < chunk ? size - at : chunk;
            if (!reader.Feed(data + at, n, frames)) break;
        }
        for (const peerwire::Frame& f : frames) {
            if (f.body.size() > limit) __builtin_trap();
            (void)peerwire::DecodeJoin(f.body);
            if (f.kind == peerwire::kData && f.body.size() >= 4) {
                const auto m = ParsePeerMessage(f.body.data() + 4, f.body.size() - 4);
                if (m && (m->DataSize < 0 ||
                          static_cast<size_t>(m->DataSize) > f.body.size() - 4 - kPeerHeaderSize))
                    __builtin_trap();
            }
        }
    }
    const auto m = ParsePeerMessage(data, size);
    if (m && m->DataSize > 0) {
        volatile uint8_t sink = m->Data[m->DataSize - 1];  // inside the block
        (void)sink;
    }
    return 0;
}
