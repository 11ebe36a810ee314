// wk-skingen <resources folder>: draws the skins and icons of the program
// into <folder>/skins and <folder>/icons.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "icons.h"
#include "paint.h"
#include "skins.h"

namespace {

// Reports a failure on stderr and returns false, so the caller can carry on with the remaining
// files.
bool Save(const QImage& img, const QString& path) {
    if (img.save(path, "PNG")) return true;
    std::fprintf(stderr, "wk-skingen: cannot write %s\n", qPrintable(path));
    return false;
}

bool SaveSkin(const QImage& img, const QString& dir, const QString& name, bool mask) {
    bool ok = Save(img, dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    // Save stands before "&& ok", so the mask is written even if the picture itself could not be;
    // the other order would skip it.
    if (mask)
        ok = Save(skingen::MaskOf(img),
                  dir + QLatin1Char('/') + name + QStringLiteral("_mask.png")) &&
             ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which loads the platform plugin as it is built.
    // Offscreen lets the tool run on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt removes the options it recognises
    // from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: wk-skingen <resources folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString skins = root + QStringLiteral("/skins"), icons = root + QStringLiteral("/icons");
    // mkpath also succeeds for folders that already exist, so the tool can be run again over its
    // earlier output.
    if (!QDir().mkpath(skins) || !QDir().mkpath(icons)) {
        std::fprintf(stderr, "wk-skingen: cannot make the folders under %s\n", argv[1]);
        return 1;
    }
    using namespace skingen;
    // &= evaluates its right side even when ok is already false, so one failed file does not keep
    // the later ones from being written. The exit status is still 1 in that case.
    bool ok = true;
    // Argument 1 goes with the 800x600 names and 2 with the 1024x768 names, for the skin, title
    // and clock alike.
    ok &= SaveSkin(MainSkin(1), skins, QStringLiteral("skin800x600"), true);
    ok &= SaveSkin(MainSkin(2), skins, QStringLiteral("skin1024x768"), true);
    ok &= SaveSkin(TitleStrip(1), skins, QStringLiteral("title800x600"), false);
    ok &= SaveSkin(TitleStrip(2), skins, QStringLiteral("title1024x768"), false);
    ok &= SaveSkin(ClockPanel(1), skins, QStringLiteral("clock800x600"), false);
    ok &= SaveSkin(ClockPanel(2), skins, QStringLiteral("clock1024x768"), false);
    ok &= SaveSkin(DialogSkin(380, 192, 2), skins, QStringLiteral("login"), true);
    ok &= SaveSkin(DialogSkin(380, 228, 3), skins, QStringLiteral("password"), true);

    // The three tray pictures differ in colour alone.
    ok &= Save(CameraIcon(32, QColor(138, 148, 160)), icons + QStringLiteral("/tray_gray.png"));
    ok &= Save(CameraIcon(32, QColor(224, 64, 52)), icons + QStringLiteral("/tray_red.png"));
    ok &= Save(CameraIcon(32, QColor(64, 190, 92)), icons + QStringLiteral("/tray_green.png"));
    ok &= Save(CameraIcon(64, QColor(64, 150, 210)), icons + QStringLiteral("/app.png"));
    ok &= Save(GearGlyph(48, QColor(28, 38, 50)), icons + QStringLiteral("/admin.png"));
    ok &= Save(MinimiseGlyph(48, QColor(240, 244, 248)), icons + QStringLiteral("/minimise.png"));
    ok &= Save(CloseGlyph(48, QColor(255, 255, 255)), icons + QStringLiteral("/close.png"));
    ok &= Save(GlobeIcon(48), icons + QStringLiteral("/internet.png"));
    return ok ? 0 : 1;
}
