#pragma once
// Tells the program that it must end now without asking: on SIGTERM, SIGINT
// or SIGHUP, and when the desktop session asks the program to save and end.
// The signal handler only writes one byte into a pipe; everything else runs
// on the GUI thread when the pipe is read. One watcher at a time.
#include <QObject>

class QSocketNotifier;

namespace wk {

class SessionEndWatcher : public QObject {
    Q_OBJECT

  public:
    explicit SessionEndWatcher(QObject* parent = nullptr);
    ~SessionEndWatcher() override;
    SessionEndWatcher(const SessionEndWatcher&) = delete;
    SessionEndWatcher& operator=(const SessionEndWatcher&) = delete;

    bool Installed() const { return installed_; }

  signals:
    void SessionEnding();

  private:
    void ReadPipe();

    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace wk
