// What the window benchmarks share: an offscreen window with settings of its own, and a timer probe
// that sees how long the user-interface thread did not answer.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

// Made before the QApplication: the offscreen platform unless one is named, and a settings folder of
// its own, so that every type is listed and nothing of the user's is remembered or changed.
class BenchEnvironment {
public:
  BenchEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", settingsFolder_.path().toLocal8Bit());
  }

  // Called once the QApplication exists: the names the settings are kept under.
  static void nameApplication() {
    QApplication::setApplicationName("Velmora");
    QApplication::setOrganizationName("Quenmar");
  }

private:
  QTemporaryDir settingsFolder_;
};

// The longest gap between the ticks of a timer of the given interval, from start() to stop().
class TickProbe {
public:
  explicit TickProbe(int intervalMs) {
    ticks_.setTimerType(Qt::PreciseTimer);
    ticks_.setInterval(intervalMs);
    QObject::connect(&ticks_, &QTimer::timeout, [this] { longestMs_ = std::max(longestMs_, sinceTick_.restart()); });
  }

  void start() {
    sinceTick_.start();
    ticks_.start();
  }

  // The longest gap, the one still open included.
  qint64 stop() {
    longestMs_ = std::max(longestMs_, sinceTick_.elapsed());
    ticks_.stop();
    return longestMs_;
  }

private:
  QTimer ticks_;
  QElapsedTimer sinceTick_;
  qint64 longestMs_ = 0;
};
