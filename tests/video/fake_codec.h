/*
 * Serves scripted codecs to a compressor wrapper and keeps a record of how they were driven. Add
 * ties a code to a FakeScript, and Open builds a codec that works directly on that script, so a
 * test queues answers before a run and reads the recorded calls afterwards, even once the codec is
 * gone. Compress uses up one answer per call, and Decompress notes which compress call came before
 * it. The table holds a pointer and the codec a reference, so the script must outlive both.
 */
#pragma once
// A scripted codec table for the compressor wrapper: it records what it is
// asked and answers as the test says.
#include <cstring>
#include <deque>
#include <vector>

#include "platform/codec/vcm.h"

namespace wk::test {

struct FakeAnswer {
    // A size above the caller's buffer makes Compress return kBadSize without writing. With size 0
    // nothing is written, and first is ignored.
    uint32_t size = 100;
    uint8_t first = 1;    // first byte of the compressed frame
    bool ownKey = false;  // a key frame the codec makes on its own
    int32_t result = vcm::kOk;
};

struct FakeCall {
    uint32_t flags;
    int32_t frameNum;
    uint32_t frameSize;
    uint32_t quality;
    bool hasPrev;
    // Also 0 when there was no previous frame, so read it together with hasPrev.
    uint8_t prevFirst;
};

struct FakeScript {
    uint32_t flags = vcm::kCanQuality | vcm::kCanTemporal | vcm::kCanFastTemporalC;
    bool infoFails = false;
    bool compressOpenFails = false;
    int64_t maxSize = 4096;
    int32_t beginResult = vcm::kOk;
    int64_t stateSize = 0;
    std::deque<FakeAnswer> answers;  // then the default answer
    FakeAnswer defaultAnswer;

    std::vector<FakeCall> calls;
    std::vector<vcm::FramesInfo> framesInfo;
    // Counts from 0, and is -1 for a rebuild before the first compress call.
    std::vector<int> decompressedAfter;  // index of the compress call a rebuild followed
    int setStateCalls = 0;
    int begins = 0, ends = 0;
};

class FakeCodec : public vcm::Codec {
  public:
    FakeCodec(uint32_t fourcc, FakeScript& s) : fourcc_(fourcc), s_(s) {}
    bool GetInfo(vcm::CodecInfo* info) const override {
        if (s_.infoFails) return false;
        info->handler = fourcc_;
        info->flags = s_.flags;
        info->name = "fake";
        info->description = "Fake " + FourCCToText(fourcc_);
        return true;
    }
    int64_t CompressGetSize(const BitmapInfoHeader&, const BitmapInfoHeader&) override {
        return s_.maxSize;
    }
    int32_t CompressBegin(const BitmapInfoHeader&, const BitmapInfoHeader&) override {
        ++s_.begins;
        return s_.beginResult;
    }
    int32_t CompressEnd() override {
        ++s_.ends;
        return vcm::kOk;
    }
    int32_t CompressFramesInfo(const vcm::FramesInfo& info) override {
        s_.framesInfo.push_back(info);
        return vcm::kOk;
    }
    int32_t Compress(vcm::CompressCall& c) override {
        FakeAnswer a = s_.defaultAnswer;
        if (!s_.answers.empty()) {
            a = s_.answers.front();
            s_.answers.pop_front();
        }
        // Recorded before the result is looked at, so a failing call is listed and has used up its
        // answer too.
        s_.calls.push_back({c.flags, c.frameNum, c.frameSize, c.quality, c.prevData != nullptr,
                            c.prevData != nullptr ? c.prevData[0] : uint8_t{0}});
        if (a.result != vcm::kOk) return a.result;
        if (a.size > c.outCapacity) return vcm::kBadSize;
        // Fills the frame with the number of this call, counted from 1 and cut to a byte, so that
        // frames differ. The first byte then gives way to the scripted one.
        std::memset(c.outData, static_cast<int>(s_.calls.size()), a.size);
        if (a.size > 0) c.outData[0] = a.first;
        c.outFormat->biSizeImage = a.size;
        const bool key = (c.flags & vcm::kCompressKeyFrame) || a.ownKey;
        *c.indexFlags = key ? vcm::kIndexKeyFrame : 0;
        return vcm::kOk;
    }
    int32_t DecompressBegin(const BitmapInfoHeader&, const BitmapInfoHeader&) override {
        return vcm::kOk;
    }
    int32_t DecompressEnd() override { return vcm::kOk; }
    int32_t Decompress(vcm::DecompressCall& d) override {
        // After the third compress call this stores index 2, while the picture below starts with
        // 3.
        s_.decompressedAfter.push_back(static_cast<int>(s_.calls.size()) - 1);
        // The rebuilt picture carries the number of the call it came from.
        if (d.outCapacity > 0) d.outData[0] = static_cast<uint8_t>(s_.calls.size());
        return vcm::kOk;
    }
    int64_t GetState(void* buffer, size_t size) override {
        // A null buffer is a question for the size. A given buffer is filled completely and its
        // own size returned.
        if (buffer == nullptr) return s_.stateSize;
        std::memset(buffer, 0x5A, size);
        return static_cast<int64_t>(size);
    }
    int32_t SetState(const void*, size_t) override {
        ++s_.setStateCalls;
        return vcm::kOk;
    }

  private:
    uint32_t fourcc_;
    FakeScript& s_;
};

class FakeCodecTable : public vcm::CodecTable {
  public:
    void Add(const std::string& fourcc, FakeScript& script) {
        entries_.push_back({FourCCFromText(fourcc), &script});
    }
    bool Info(uint32_t type, int index, vcm::CodecInfo* info) const override {
        if (!vcm::SameFourCC(type, vcm::kTypeVideo) || index < 0 ||
            static_cast<size_t>(index) >= entries_.size())
            return false;
        // Only the handler is filled in here. Name, description and flags come from GetInfo of an
        // opened codec, and infoFails affects only that one.
        info->handler = entries_[static_cast<size_t>(index)].fourcc;
        return true;
    }
    std::unique_ptr<vcm::Codec> Open(uint32_t type, uint32_t handler,
                                     vcm::Mode mode) const override {
        if (!vcm::SameFourCC(type, vcm::kTypeVideo)) return nullptr;
        // The first entry with a matching code decides, so a second Add of the same code is not
        // reached.
        for (const auto& e : entries_) {
            if (!vcm::SameFourCC(e.fourcc, handler)) continue;
            // Opening for any other mode still works, which lets a test fail the compressor alone.
            if (mode == vcm::Mode::Compress && e.script->compressOpenFails) return nullptr;
            return std::make_unique<FakeCodec>(e.fourcc, *e.script);
        }
        return nullptr;
    }

  private:
    struct Entry {
        uint32_t fourcc;
        FakeScript* script;
    };
    std::vector<Entry> entries_;
};

}  // namespace wk::test
