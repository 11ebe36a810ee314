// The camera's compressor, started for the capture format by the camera
// apply (GUI thread, while the frame handler is stopped).
#include <algorithm>
#include <string>

#include "app/core/system.h"
#include "camera/obraz_kam.h"

namespace wk {
namespace {

constexpr uint32_t kCodecDataRate = 1024;

}  // namespace

int TObrazKam::InitCompressor(const BitmapInfoHeader& header, int fps, int quality, int keyRate,
                              std::string& text) {
    // The compressor reads the frames as the capture thread hands them: 24-bit
    // rows padded to four bytes.
    BitmapInfoHeader input = header;
    input.biBitCount = 24;
    input.biCompression = 0;
    input.biSizeImage = static_cast<uint32_t>(DibImageSize(input.biWidth, input.biHeight));
    BitmapInfoHeader output = input;
    output.biCompression = header.biCompression;

    if (!VideoCoDec) VideoCoDec = std::make_unique<TVideoCoDec>();
    VideoCoDec->CompressEnd();
    // The last compressed frame lived in the buffers that go now.
    CompData = nullptr;
    CompSize = 0;
    VideoCoDec->SetKeyFrameControl(true);
    VideoCoDec->Init(input, output, static_cast<uint32_t>(std::max(0, quality)),
                     static_cast<uint32_t>(std::max(0, keyRate)));
    VideoCoDec->SetFramesInfo(kCodecDataRate, 1000000u / static_cast<uint32_t>(std::max(1, fps)),
                              1);
    if (VideoCoDec->CompressBegin()) {
        IntToStrBytes(static_cast<int32_t>(VideoCoDec->OutFormat().header.biCompression),
                      FourCCText);
        text = VideoCoDec->Description();
        return 0;
    }
    FourCCText.clear();
    text = CodecErrorText(VideoCoDec->LastError());
    return -1;
}

}  // namespace wk
