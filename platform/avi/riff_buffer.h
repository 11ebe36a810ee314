#pragma once
// Little-endian RIFF pieces assembled in memory before one write.
#include <cstdint>
#include <cstring>
#include <vector>

namespace wk::avi {

class RiffBuffer {
  public:
    explicit RiffBuffer(std::vector<uint8_t>& out) : out_(out) {}

    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    size_t Size() const { return out_.size(); }

    // Chunk header with a size filled in by End.
    size_t Begin(uint32_t fcc) {
        U32(fcc);
        const size_t at = out_.size();
        U32(0);
        return at;
    }
    size_t BeginList(uint32_t listType, uint32_t fcc) {
        const size_t at = Begin(listType);
        U32(fcc);
        return at;
    }
    // Closes a chunk: its size, then a pad byte when the size is odd.
    void End(size_t at) {
        const uint32_t size = static_cast<uint32_t>(out_.size() - at - 4);
        std::memcpy(out_.data() + at, &size, 4);
        if (size & 1u) U8(0);
    }

  private:
    std::vector<uint8_t>& out_;
};

}  // namespace wk::avi
