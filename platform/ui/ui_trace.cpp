/*
 * Appends one tab-separated line per event to the trace file, which is opened and closed in each
 * call, so no state is kept between events.
 */
#include "platform/ui/ui_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QWidget>
#include <cstdlib>

namespace wk {

void UiTrace(const QString& kind, const QString& detail) {
    const char* file = std::getenv("WK_UI_TRACE");
    if (!file || !*file) return;
    QByteArray line = kind.toUtf8();
    if (!detail.isEmpty()) line += '\t' + detail.toUtf8();
    // A line break inside the text would split the record, so it is written as a backslash and an
    // n.
    line.replace('\n', "\\n");
    line += '\n';
    // One write per line with O_APPEND keeps lines whole for a reader.
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const ssize_t n = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    (void)n;
    ::close(fd);
}

void UiTraceShown(QWidget* window) {
    if (!window) return;
    UiTrace(QStringLiteral("shown"),
            window->objectName() + QLatin1Char('\t') + QString::number(window->winId()));
}

}  // namespace wk
