#include "platform/image/jpeg_codec.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace wk {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr c) {
    auto* e = reinterpret_cast<ErrorManager*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

// A warning while reading means corrupt or cut data (a premature end, bad
// Huffman codes, extraneous bytes): the picture would be partly garbage.
void OnReadMessage(j_common_ptr c, int level) {
    if (level < 0) OnError(c);
}

// Errors jump back to the caller's setjmp; warnings are dropped.
jpeg_error_mgr* Quiet(ErrorManager* e) {
    jpeg_error_mgr* m = jpeg_std_error(&e->pub);
    m->error_exit = OnError;
    m->emit_message = OnMessage;
    return m;
}

// Errors and warnings both end the decoding.
jpeg_error_mgr* Strict(ErrorManager* e) {
    jpeg_error_mgr* m = Quiet(e);
    m->emit_message = OnReadMessage;
    return m;
}

// Everything the encoder touches lives here, outside the frame that calls
// setjmp, so nothing is clobbered when libjpeg jumps back.
struct EncodeState {
    jpeg_compress_struct c{};
    ErrorManager err{};
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
};

bool RunEncode(EncodeState* s, const ImageRows& img, int quality) {
    jpeg_compress_struct* c = &s->c;
    c->err = Quiet(&s->err);
    if (setjmp(s->err.jump)) {
        jpeg_destroy_compress(c);
        return false;
    }
    jpeg_create_compress(c);
    jpeg_mem_dest(c, &s->mem, &s->memSize);
    c->image_width = static_cast<JDIMENSION>(img.width);
    c->image_height = static_cast<JDIMENSION>(img.height);
    switch (img.layout) {
        case PixelLayout::Bgr24:
            c->input_components = 3;
            c->in_color_space = JCS_EXT_BGR;
            break;
        case PixelLayout::Rgb24:
            c->input_components = 3;
            c->in_color_space = JCS_RGB;
            break;
        case PixelLayout::Bgrx32:
            c->input_components = 4;
            c->in_color_space = JCS_EXT_BGRX;
            break;
        case PixelLayout::Gray8:
            c->input_components = 1;
            c->in_color_space = JCS_GRAYSCALE;
            break;
    }
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, TRUE);
    jpeg_start_compress(c, TRUE);
    JSAMPROW rows[16];
    while (c->next_scanline < c->image_height) {
        JDIMENSION n = 0;
        for (; n < 16 && c->next_scanline + n < c->image_height; ++n)
            rows[n] = const_cast<JSAMPROW>(img.Row(static_cast<int32_t>(c->next_scanline + n)));
        jpeg_write_scanlines(c, rows, n);
    }
    jpeg_finish_compress(c);
    jpeg_destroy_compress(c);
    return true;
}

struct DecodeState {
    jpeg_decompress_struct d{};
    ErrorManager err{};
};

bool RunDecode(DecodeState* s, const uint8_t* data, size_t size, bool gray, int32_t minW,
               int32_t minH, DecodedImage* out) {
    jpeg_decompress_struct* d = &s->d;
    d->err = Strict(&s->err);
    if (setjmp(s->err.jump)) {
        jpeg_destroy_decompress(d);
        return false;
    }
    jpeg_create_decompress(d);
    // Multi-scan pictures keep all their coefficients in memory; beyond this
    // libjpeg fails rather than asking for more.
    d->mem->max_memory_to_use = kMaxJpegDecoderMemory;
    jpeg_mem_src(d, data, static_cast<unsigned long>(size));
    jpeg_read_header(d, TRUE);
    // The header's size is refused before anything of that size is made.
    if (d->image_width > static_cast<JDIMENSION>(kMaxPictureSide) ||
        d->image_height > static_cast<JDIMENSION>(kMaxPictureSide)) {
        std::snprintf(s->err.message, sizeof s->err.message,
                      "picture of %ux%u pixels, more than %dx%d",
                      static_cast<unsigned>(d->image_width), static_cast<unsigned>(d->image_height),
                      kMaxPictureSide, kMaxPictureSide);
        jpeg_destroy_decompress(d);
        return false;
    }
    d->out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    if (minW > 0 && minH > 0) {
        unsigned denom = 8;
        while (denom > 1 && (d->image_width / denom < static_cast<unsigned>(minW) ||
                             d->image_height / denom < static_cast<unsigned>(minH)))
            denom /= 2;
        d->scale_num = 1;
        d->scale_denom = denom;
    }
    jpeg_start_decompress(d);
    out->width = static_cast<int32_t>(d->output_width);
    out->height = static_cast<int32_t>(d->output_height);
    out->components = d->output_components;
    const size_t row =
        static_cast<size_t>(d->output_width) * static_cast<size_t>(d->output_components);
    out->pixels.resize(row * d->output_height);
    while (d->output_scanline < d->output_height) {
        JSAMPROW r = out->pixels.data() + row * d->output_scanline;
        jpeg_read_scanlines(d, &r, 1);
    }
    // Reads up to the end marker, so data cut after the last row is found too.
    jpeg_finish_decompress(d);
    jpeg_destroy_decompress(d);
    return true;
}

}  // namespace

bool EncodeJpeg(const ImageRows& image, int quality, std::vector<uint8_t>* out,
                std::string* error) {
    if (image.Empty()) {
        if (error) *error = "empty picture";
        return false;
    }
    EncodeState s;
    const bool ok = RunEncode(&s, image, std::clamp(quality, 1, 100));
    if (ok)
        out->assign(s.mem, s.mem + s.memSize);
    else if (error)
        *error = s.err.message;
    std::free(s.mem);
    return ok;
}

bool DecodeJpeg(const uint8_t* data, size_t size, bool gray, DecodedImage* out, int32_t minWidth,
                int32_t minHeight, std::string* error) {
    // The decoder state holds a vector-owning output only through out; a
    // jump back leaves out half filled, which the caller then ignores.
    DecodeState s;
    const bool ok = data && size > 0 && RunDecode(&s, data, size, gray, minWidth, minHeight, out);
    if (!ok && error) *error = size == 0 ? "empty file" : s.err.message;
    return ok;
}

}  // namespace wk
