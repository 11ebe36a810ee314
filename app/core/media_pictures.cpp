/*
 * Encodes a picture as JPEG or GIF in memory, then replaces the target file with the finished
 * bytes. Both picture types are first described as ImageRows, so one writer per format serves
 * them. For a QImage the rows point into its pixels or into the converted copy, so both must
 * outlive the encoding.
 */
#include <vector>

#include "app/core/media.h"
#include "platform/image/gif_codec.h"
#include "platform/image/jpeg_codec.h"
#include "platform/system/files.h"

namespace wk {
namespace {

// Rows of a QImage in a layout the encoders read; other formats are
// converted into holder first.
ImageRows RowsOfImage(const QImage& image, QImage& holder) {
    ImageRows r;
    const QImage* img = &image;
    PixelLayout layout;
    switch (image.format()) {
        case QImage::Format_RGB888:
            layout = PixelLayout::Rgb24;
            break;
        case QImage::Format_BGR888:
            layout = PixelLayout::Bgr24;
            break;
        // Qt keeps these pixels as 32-bit words, which on a little-endian machine lie in memory as
        // blue, green, red, alpha. Premultiplied colours are passed on as stored.
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            layout = PixelLayout::Bgrx32;
            break;
        default:
            // The copy goes into the caller's object because r.top will point into it after this
            // function returns.
            holder = image.convertToFormat(QImage::Format_RGB888);
            img = &holder;
            layout = PixelLayout::Rgb24;
            break;
    }
    // Covers an empty picture and a failed conversion: the encoder gets default rows, and no scan
    // line is requested.
    if (img->isNull()) return r;
    r.top = img->constScanLine(0);
    // Qt pads rows to four bytes, so the step can exceed the pixels: three RGB888 pixels take 9
    // bytes, but the step is 12.
    r.step = img->bytesPerLine();
    r.width = img->width();
    r.height = img->height();
    r.layout = layout;
    return r;
}

bool ReplaceEncodedFile(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ReplaceFileAtomically(fileName, view, 0644, nullptr, FileSync::None);
}

int WriteJpeg(const ImageRows& rows, const std::string& fileName, int quality) {
    try {
        std::vector<uint8_t> bytes;
        // The file is touched only once encoding has succeeded, so a picture that cannot be
        // encoded leaves the previous one in place.
        if (!EncodeJpeg(rows, quality, &bytes)) return -1;
        return ReplaceEncodedFile(fileName, bytes) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int WriteGif(const ImageRows& rows, const std::string& fileName) {
    try {
        std::vector<uint8_t> bytes;
        if (!EncodeGif(rows, &bytes)) return -1;
        return ReplaceEncodedFile(fileName, bytes) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

}  // namespace

int SaveJpegFile(const QImage& bitmap, const std::string& fileName, int quality) {
    QImage holder;
    return WriteJpeg(RowsOfImage(bitmap, holder), fileName, quality);
}

int SaveJpegFile(const DibView& bitmap, const std::string& fileName, int quality) {
    return WriteJpeg(RowsOfDib(bitmap), fileName, quality);
}

int SaveGifFile(const QImage& bitmap, const std::string& fileName) {
    QImage holder;
    return WriteGif(RowsOfImage(bitmap, holder), fileName);
}

int SaveGifFile(const DibView& bitmap, const std::string& fileName) {
    return WriteGif(RowsOfDib(bitmap), fileName);
}

}  // namespace wk
