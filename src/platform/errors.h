// The error raised where a command must end with a message for the user.
#pragma once

#include <stdexcept>
#include <string>

class VelmoraError : public std::runtime_error {
public:
  explicit VelmoraError(const std::string& message) : std::runtime_error(message) {}
};
