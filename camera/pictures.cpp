// Pictures made from the current frame: the browser picture and the phone
// picture a viewer asked for, and the phone picture published by FTP. They
// run inside the frame handler, which holds the frame's canvas lock.

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <mutex>
#include <string>

#include "app/core/globals.h"
#include "app/core/log.h"
#include "app/core/media.h"
#include "app/core/system.h"
#include "camera/obraz_kam.h"
#include "platform/codec/dib_image.h"
#include "platform/sync/clock.h"
#include "platform/system/file_ops.h"

namespace wk {
namespace {

constexpr int kPublishedJpegQuality = 90;
// The converter normally ends within milliseconds; a viewer waits 15 s in all.
constexpr std::chrono::milliseconds kConverterWait{3000};

// The frame at width x height; eightBit gives a picture of 256 colours at
// most. The time stamp, when wanted, is drawn before the colours are cut.
QImage ScaledPicture(const DibView& frame, int width, int height, bool eightBit, bool stamp, int x,
                     int y) {
    QImage picture;
    ScaleBitmap(DibToImage(frame), picture, width, height, QImage::Format_RGB32);
    if (picture.isNull()) return picture;
    if (stamp) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            CurrentClock().Now().time_since_epoch())
                            .count();
        const QString text = QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy.MM.dd hh:mm:ss");
        QPainter painter(&picture);
        painter.setFont(QFont());
        painter.setPen(Qt::black);
        painter.setBackground(Qt::white);
        painter.setBackgroundMode(Qt::OpaqueMode);  // text on its white box, like a plain canvas
        painter.drawText(QRect(x, y, picture.width() - x, picture.height() - y),
                         Qt::AlignLeft | Qt::AlignTop, text);
    }
    return eightBit ? picture.convertToFormat(QImage::Format_Indexed8)
                    : picture.convertToFormat(QImage::Format_RGB888);
}

// A request picture that could not be written must not be answered with an
// older file of the same name.
void RemoveStale(const std::string& fileName) {
    RemoveFile(fileName);
}

// The converter writes base.wbmp by itself; what is served or uploaded must
// be the finished output of this very conversion. A converter that failed
// made no picture, whatever file of that name is left from before.
bool ConvertedToWbmp(const std::string& base, int width, int height) {
    return RunConverter(base, width, height, kConverterWait) == 0;
}

// A name given for a file in a served folder: one plain component.
bool PlainName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

int TObrazKam::PrepareWWWImg(const std::string& name, int width, int height, int quality) {
    if (!PlainName(name)) {
        WriteLog(DateTimeToStrMs(CurrentClock().Now()) + "PrepareWWWImg  " + name);
        return -1;
    }
    std::unique_lock canvas(WWWBitmap.Canvas, std::try_to_lock);
    if (!canvas.owns_lock()) return -1;
    try {
        const QImage picture =
            ScaledPicture(CurrentFrame(), width, height, false, LiveChecked(), 10, 10);
        const std::string file = WwwDir + name;
        if (SaveJpegFile(picture, file, quality) != 0) RemoveStale(file);
        return 0;
    } catch (...) {
        WriteLog(DateTimeToStrMs(CurrentClock().Now()) + "PrepareWWWImg  " + name);
        return -1;
    }
}

int TObrazKam::PrepareWAPImg(const std::string& name, const std::string& ext, int width, int height,
                             int quality) {
    std::string base = name;
    if (base.find('.') == std::string::npos) return -1;
    RemoveFileExt(base);
    if (!PlainName(base)) return -1;
    std::unique_lock canvas(WAPBitmap.Canvas, std::try_to_lock);
    if (!canvas.owns_lock()) return -1;
    try {
        const DibView frame = CurrentFrame();
        const bool stamp = LiveChecked();
        if (ext == "wbmp") {
            const QImage picture = ScaledPicture(frame, width, height, true, stamp, 0, 0);
            if (SaveJpegFile(picture, WapDir + base + ".jpg", quality) != 0 ||
                !ConvertedToWbmp(base, width, height))
                RemoveStale(WapDir + base + ".wbmp");
        } else if (ext == "gif") {
            const QImage picture = ScaledPicture(frame, width, height, true, stamp, 0, 0);
            if (SaveGifFile(picture, WapDir + base + ".gif") != 0)
                RemoveStale(WapDir + base + ".gif");
        } else if (ext == "jpg") {
            const QImage picture = ScaledPicture(frame, width, height, false, stamp, 0, 0);
            if (SaveJpegFile(picture, WapDir + base + ".jpg", quality) != 0)
                RemoveStale(WapDir + base + ".jpg");
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

void TObrazKam::PrepareWAPFtpImg(int format, const std::string& baseName) {
    FtpChannel* channel = FtpSenders[2].get();
    const bool upload = channel && CfgModeComm != 0;
    try {
        const DibView frame = CurrentFrame();
        std::string file;
        switch (format) {
            case 0:
                if (SaveJpegFile(frame, WapDir + baseName + ".jpg", kPublishedJpegQuality) == 0 &&
                    ConvertedToWbmp(baseName, WAPWidth, WAPHeight))
                    file = baseName + ".wbmp";
                break;
            case 1:
                if (SaveGifFile(ScaledPicture(frame, WAPWidth, WAPHeight, true, false, 0, 0),
                                WapDir + baseName + ".gif") == 0)
                    file = baseName + ".gif";
                break;
            case 2:
                if (SaveJpegFile(ScaledPicture(frame, WAPWidth, WAPHeight, false, false, 0, 0),
                                 WapDir + baseName + ".jpg", kPublishedJpegQuality) == 0)
                    file = baseName + ".jpg";
                break;
            default:
                break;
        }
        if (upload && !file.empty()) channel->SendFileAsync(file, WapDir, WAPPictureDir);
    } catch (...) {
        WriteLog(NowText() + " Kam" + std::to_string(CameraNumber()) + " PrepareWAPFtpImg");
    }
}

}  // namespace wk
