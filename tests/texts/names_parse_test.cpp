// The two picture-name grammars of remote viewers.
#include <gtest/gtest.h>

#include <string>

#include "app/core/names.h"

namespace wk {
namespace {

// The numbers are those expected after limits are applied, so they can differ from the ones in the
// name. "canonical" is the name rebuilt from them.
struct PictureCase {
    const char* name;
    int camera, width, height, quality;
    const char* extension;
    const char* canonical;
};

// Sizes and quality beyond a limit are moved to it, not refused: 2x800x20x100 gives width 720,
// height 30 and quality 99, and 3x1x1x0 gives 40, 30 and 1. Leading zeros are accepted and vanish
// from the rebuilt name.
const PictureCase kPictureCases[] = {
    {"1x320x240x50.jpg", 1, 320, 240, 50, "jpg", "1x320x240x50.jpg"},
    {"2x800x20x100.gif", 2, 720, 30, 99, "gif", "2x720x30x99.gif"},
    {"4x40x30x1.wbmp", 4, 40, 30, 1, "wbmp", "4x40x30x1.wbmp"},
    {"3x1x1x0.jpg", 3, 40, 30, 1, "jpg", "3x40x30x1.jpg"},
    {"1x720x576x99.jpg", 1, 720, 576, 99, "jpg", "1x720x576x99.jpg"},
    {"01x0320x240x050.jpg", 1, 320, 240, 50, "jpg", "1x320x240x50.jpg"},
};

// A camera outside its range is refused, unlike a size, which is limited. The separator and the
// extension must be lower case. Some names would pass with a looser number reader: "5e1" as an
// exponent, or "0x320" as one hexadecimal field instead of two fields, which makes one too many.
const char* const kRefusedPictureNames[] = {
    // Camera outside 1..4.
    "5x320x240x50.jpg",
    "0x320x240x50.jpg",
    // Grammar.
    "1x320x240x50",
    "ax320x240x50.jpg",
    "1X320X240X50.jpg",
    "1x320x240.jpg",
    "x320x240x50.jpg",
    "1xx240x50.jpg",
    "1x320x240x.jpg",
    "1x320x240x50x7.jpg",
    "",
    // Numbers that are not plain digits filling their field, or too big for an int.
    "1x-5x240x50.jpg",
    "1x+5x240x50.jpg",
    "1x 320x240x50.jpg",
    "1x320x240x50 .jpg",
    "1x320x240x5e1.jpg",
    "1x0x320x240x50.jpg",
    "1x99999999999x240x50.jpg",
    // An extension that is not served.
    "1x320x240x50.html",
    "1x320x240x50.jpg.html",
    "1x320x240x50.JPG",
    "1x320x240x50.",
    "1x320x240x50.jpg/../x",
};

TEST(ParsePictureName, AcceptedNames) {
    for (const auto& c : kPictureCases) {
        SCOPED_TRACE(c.name);
        // No case expects -7, so a value the call fails to set is noticed.
        int camera = -7, width = -7, height = -7, quality = -7;
        std::string ext;
        ASSERT_EQ(ParsePictureName(c.name, camera, width, height, quality, ext), 0);
        EXPECT_EQ(camera, c.camera);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(ext, c.extension);
        // The overload that returns the parsed name must accept the same names, and its result
        // feeds the rebuilding below.
        const auto parsed = ParsePictureName(c.name);
        ASSERT_TRUE(parsed);
        const std::string canonical = MakePictureName(*parsed);
        EXPECT_EQ(canonical, c.canonical);
        // The rebuilt name reads back to itself.
        const auto again = ParsePictureName(canonical);
        ASSERT_TRUE(again);
        EXPECT_EQ(MakePictureName(*again), canonical);
    }
}

// Outputs are all or nothing. In "1x320x240x50.html" every number is good and only the extension
// fails, so values stored while reading would show up as changes here.
TEST(ParsePictureName, RefusedNamesLeaveTheValuesAlone) {
    for (const char* name : kRefusedPictureNames) {
        SCOPED_TRACE(name);
        int camera = -7, width = -7, height = -7, quality = -7;
        std::string ext = "untouched";
        EXPECT_EQ(ParsePictureName(name, camera, width, height, quality, ext), -1);
        EXPECT_FALSE(ParsePictureName(name));
        EXPECT_EQ(camera, -7);
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
        EXPECT_EQ(quality, -7);
        EXPECT_EQ(ext, "untouched");
    }
}

// These names carry no camera: width, height, quality and refresh come first, then the picture
// format after the last "x", then the extension.
struct SettingsCase {
    const char* name;
    int width, height, quality, refresh;
    const char* format;
    const char* extension;
};

// Limits apply as for picture names, and refresh has its own, 1 to 999: 5000 becomes 999 and 0
// becomes 1. In the third case width 10 rises to 40 and height 1000 drops to 576.
const SettingsCase kSettingsCases[] = {
    {"320x240x50x10xjpg.wml", 320, 240, 50, 10, "jpg", "wml"},
    {"320x240x50x5000xwbmp.wml", 320, 240, 50, 999, "wbmp", "wml"},
    {"10x1000x0x0xgif.wml", 40, 576, 1, 1, "gif", "wml"},
    {"100x100x50x5xwbmp.wml", 100, 100, 50, 5, "wbmp", "wml"},
};

// The extension has to equal "wml" exactly, so a longer tail, a path behind it or another letter
// case refuses the whole name. The format is matched just as strictly, and an empty one is
// refused.
const char* const kRefusedSettingsNames[] = {
    // A format outside the three.
    "320x240x50x0xpng.wml",
    "320x240x50x10xJPG.wml",
    "320x240x50x10x.wml",
    "320x240x50x10xjpgx.wml",
    // The extension is the phone page's and nothing else.
    "176x144x50x10xgif.",
    "176x144x50x10xgif.w.x",
    "176x144x50x10xgif.wml/../../Rejestr.wk",
    "176x144x50x10xgif./etc/passwd",
    "176x144x50x10xgif...",
    "176x144x50x10xgif.WML",
    "176x144x50x10xgif.wml.",
    "176x144x50x10xgif.html",
    // Grammar and numbers.
    "320x240x50x10xjpg",
    "320x240x50xjpg.wml",
    "320X240x50x10xjpg.wml",
    "320x240x50x-1xjpg.wml",
    "320x240x50x 1xjpg.wml",
    "320x240x50x99999999999xjpg.wml",
    "",
};

TEST(ParsePictureNameExt, AcceptedNames) {
    for (const auto& c : kSettingsCases) {
        SCOPED_TRACE(c.name);
        int width = -7, height = -7, quality = -7, refresh = -7;
        std::string format, ext;
        ASSERT_EQ(ParsePictureNameExt(c.name, width, height, quality, refresh, format, ext), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(refresh, c.refresh);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(ext, c.extension);
        const auto parsed = ParsePictureNameExt(c.name);
        ASSERT_TRUE(parsed);
        // Rebuilding must give a name the parser accepts again. Refresh and extension are compared
        // after the round trip.
        const auto again = ParsePictureNameExt(MakePictureNameExt(*parsed));
        ASSERT_TRUE(again) << MakePictureNameExt(*parsed);
        EXPECT_EQ(again->refresh, c.refresh);
        EXPECT_EQ(again->extension, c.extension);
    }
}

TEST(ParsePictureNameExt, RefusedNamesLeaveTheValuesAlone) {
    for (const char* name : kRefusedSettingsNames) {
        SCOPED_TRACE(name);
        int width = -7, height = -7, quality = -7, refresh = -7;
        // Both strings start with a marker text, so clearing them on failure counts as a change
        // too.
        std::string format = "untouched", ext = "untouched";
        EXPECT_EQ(ParsePictureNameExt(name, width, height, quality, refresh, format, ext), -1);
        EXPECT_FALSE(ParsePictureNameExt(name));
        EXPECT_EQ(width, -7);
        EXPECT_EQ(refresh, -7);
        EXPECT_EQ(format, "untouched");
        EXPECT_EQ(ext, "untouched");
    }
}

TEST(ParsePictureNameExt, CanonicalName) {
    // Each number needs a correction: 0320 loses its zero, 10 rises to 30, 100 drops to 99 and
    // 5000 drops to 999.
    const auto p = ParsePictureNameExt("0320x10x100x5000xgif.wml");
    ASSERT_TRUE(p);
    EXPECT_EQ(MakePictureNameExt(*p), "320x30x99x999xgif.wml");
}

}  // namespace
}  // namespace wk
