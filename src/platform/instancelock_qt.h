// The program's instance lock: held by the first running copy, nothing depends on it.
#pragma once

#include <memory>
#include <string>

class QLockFile;

class InstanceLock {
public:
  // Takes the lock of that name in the user's runtime folder when no running copy holds it.
  explicit InstanceLock(const std::string& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool owned() const;

private:
  std::unique_ptr<QLockFile> lock_;
};
