// Tests run as root, and root reads any folder. While a PermissionChecks lives, the calling thread
// and the threads it starts meanwhile are held to the file permissions as any user is: the
// capabilities that pass over them are out of the effective set (they stay permitted, so they come
// back when it goes).
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PermissionChecks {
public:
  PermissionChecks() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~PermissionChecks() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  PermissionChecks(const PermissionChecks&) = delete;
  PermissionChecks& operator=(const PermissionChecks&) = delete;

private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool active_ = false;
};
