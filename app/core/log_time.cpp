// Date and time texts of the system locale: short date, long time.
#include <QDateTime>
#include <QLocale>

#include "app/core/log.h"
#include "platform/sync/clock.h"

namespace wk {
namespace {

QDateTime Local(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// The locale's long time format without its time zone field: the log's
// times are plain local times, as the class library wrote them.
QString LongTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out += c;
    }
    return out.trimmed();
}

QString TimeMs(const QLocale& locale, const QTime& time) {
    return locale.toString(time, LongTimeFormat(locale)) + u':' +
           QStringLiteral("%1").arg(time.msec(), 3, 10, QChar(u'0'));
}

}  // namespace

std::string DateTimeToStr(std::chrono::system_clock::time_point t) {
    const QLocale locale;
    const QDateTime dt = Local(t);
    QString text = locale.toString(dt.date(), QLocale::ShortFormat);
    if (dt.time() != QTime(0, 0)) text += u' ' + locale.toString(dt.time(), LongTimeFormat(locale));
    return text.toStdString();
}

std::string NowText() {
    return DateTimeToStr(CurrentClock().Now());
}

std::string TimeToStrMs(std::chrono::system_clock::time_point t) {
    return TimeMs(QLocale(), Local(t).time()).toStdString();
}

std::string DateTimeToStrMs(std::chrono::system_clock::time_point t) {
    const QLocale locale;
    const QDateTime dt = Local(t);
    return (locale.toString(dt.date(), QLocale::ShortFormat) + u' ' + TimeMs(locale, dt.time()))
        .toStdString();
}

}  // namespace wk
