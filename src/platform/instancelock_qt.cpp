#include "platform/instancelock_qt.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

InstanceLock::InstanceLock(const std::string& name) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) return;  // runs without the lock
  lock_ = std::make_unique<QLockFile>(folder + '/' + QString::fromStdString(name) + ".lock");
  // A second copy finds the lock held and runs all the same.
  if (!lock_->tryLock(0)) lock_.reset();
}

// Releases the lock when this copy holds it; QLockFile unlocks in its destructor.
InstanceLock::~InstanceLock() = default;

bool InstanceLock::owned() const { return lock_ != nullptr; }
