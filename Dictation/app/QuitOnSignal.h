#pragma once

#include <memory>

#include <QSocketNotifier>

// Ends the application the ordinary way (the event loop quits, the termination steps run, the
// log is flushed) when the process gets SIGTERM or SIGINT, as at the end of a desktop session.
// The signal handler only writes one byte to a socket the event loop watches. One per process.
class QuitOnSignal {
  public:
    QuitOnSignal();
    ~QuitOnSignal();
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
