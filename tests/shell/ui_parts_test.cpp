// Small parts of the window layer: the media-layer probe's version texts,
// the caption lines of the skinned buttons, the skin outline.
#include <cstdlib>

#include "platform/ui/color_button.h"
#include "platform/ui/dx_probe.h"
#include "platform/ui/pictures.h"
#include "platform/ui/shaped_skin.h"
#include "tests/support/temp_dir.h"

namespace wk::test {
namespace {

// A version packs as major * 65536 + minor * 256 + letter, with a as 1 and no letter as 0: "8.1b"
// gives 524288 + 256 + 2 = 524546. The minor part has to fit its byte, so "9.256" is refused, as
// are a missing part, a capital or second letter and a blank at the end.
TEST(DirectXProbe, VersionTextsBecomeMajorMinorAndLetter) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t version;
    };
    const Case cases[] = {
        {"9.0", true, 9u * 65536},
        {"9.0c", true, 9u * 65536 + 3},
        {"8.1", true, 8u * 65536 + 256},
        {"8.1b", true, 8u * 65536 + 258},
        {"10.12z", true, 10u * 65536 + 12 * 256 + 26},
        {"9", false, 0},
        {"9.", false, 0},
        {".9", false, 0},
        {"9.0C", false, 0},
        {"9.0cc", false, 0},
        {"9.256", false, 0},
        {"", false, 0},
        {"x9.0", false, 0},
        {"9.0 ", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(ParseDirectXVersion(c.text, v), c.ok) << c.text;
        // For a refused text only the result counts; what the parser leaves in v is not laid down
        // here.
        if (!c.ok) continue;
        EXPECT_EQ(v, c.version) << c.text;
    }
}

TEST(DirectXProbe, AWorkingSystemReportsNineAndTheOverrideTheRest) {
    // Cleared first, since a value inherited from the caller's environment would replace the real
    // answer. The later steps change the variable between calls, so the probe has to read it anew
    // each time.
    unsetenv("WK_DX_PROBE");
    DirectXProbe p = ProbeDirectXVersion();
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.text, "9.0c");
    EXPECT_GE(p.version, 9u * 65536);
    setenv("WK_DX_PROBE", "none", 1);
    p = ProbeDirectXVersion();
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.version, 0u);
    setenv("WK_DX_PROBE", "fail", 1);
    EXPECT_NE(ProbeDirectXVersion().status, 0);
    setenv("WK_DX_PROBE", "8.1", 1);
    p = ProbeDirectXVersion();
    EXPECT_EQ(p.version, 8u * 65536 + 256);
    EXPECT_EQ(p.text, "8.1");
    setenv("WK_DX_PROBE", "garbage", 1);  // not a version: the real answer
    EXPECT_EQ(ProbeDirectXVersion().text, "9.0c");
    // The environment belongs to the whole process, so a value left here would reach tests that
    // run later.
    unsetenv("WK_DX_PROBE");
}

TEST(ColorButtonCaption, LinesAreAddedUpToTheOneSet) {
    ColorButton b;
    EXPECT_TRUE(b.CaptionLines().isEmpty());
    b.SetCaptionLine(2, QStringLiteral("third"));
    EXPECT_EQ(b.CaptionLines(), (QStringList{QString(), QString(), QStringLiteral("third")}));
    b.SetCaptionLine(0, QStringLiteral("first"));
    EXPECT_EQ(b.CaptionLines().value(0), QStringLiteral("first"));
    EXPECT_EQ(b.CaptionLines().size(), 3);
    // The empty middle line keeps its place, hence two line breaks in a row.
    EXPECT_EQ(b.text(), QStringLiteral("first\n\nthird"));
}

TEST(Skins, EveryPictureComesWithTheProgramInItsSize) {
    const std::pair<const char*, QSize> skins[] = {
        {"skin800x600", {800, 600}},   {"skin1024x768", {1024, 768}}, {"title800x600", {794, 23}},
        {"title1024x768", {1013, 29}}, {"clock800x600", {50, 37}},    {"clock1024x768", {63, 46}},
        {"login", {380, 192}},         {"password", {380, 228}},
    };
    for (const auto& [name, size] : skins) {
        // A path that begins with :/ is read from Qt's resource system, not from the disk.
        const QImage img(QStringLiteral(":/skins/") + QLatin1String(name) + QStringLiteral(".png"));
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(img.size(), size) << name;
    }
    for (const char* icon :
         {"tray_gray", "tray_red", "tray_green", "app", "admin", "minimise", "close", "internet"})
        EXPECT_FALSE(
            QImage(QStringLiteral(":/icons/") + QLatin1String(icon) + QStringLiteral(".png"))
                .isNull())
            << icon;
}

TEST(Skins, TheMaskShapesTheWindowRoundedAtItsCorners) {
    QWidget window;
    window.resize(800, 600);
    auto* skin = new ShapedSkin(&window);
    const QImage img = SkinPicture(QStringLiteral("skin800x600"), {800, 600});
    skin->SetPicture(img, SkinMask(QStringLiteral("skin800x600"), img));
    skin->Activate();
    const QRegion outline = skin->Outline();
    // The corner pixels are cut off, but the top row is inside again by x = 12 and the right edge
    // is whole at half height, so the mask takes away corners and not a full border.
    EXPECT_FALSE(outline.contains(QPoint(0, 0)));
    EXPECT_FALSE(outline.contains(QPoint(799, 0)));
    EXPECT_FALSE(outline.contains(QPoint(0, 599)));
    EXPECT_TRUE(outline.contains(QPoint(12, 0)));
    EXPECT_TRUE(outline.contains(QPoint(400, 300)));
    EXPECT_TRUE(outline.contains(QPoint(799, 300)));
    EXPECT_EQ(window.mask(), outline);
}

}  // namespace
}  // namespace wk::test
