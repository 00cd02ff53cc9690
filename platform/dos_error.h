// DOS I/O error numbers, and the runtime error that ends a program when a file
// operation that nothing checks fails.
#pragma once

#include <string_view>

namespace dos {

enum Error : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccess = 12,
  kNoMoreFiles = 18,
  kSeekError = 25,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kWriteProtected = 150,
  kHardwareFailure = 162,
};

// The one place where a Linux errno becomes a DOS error number.
int ErrorFromErrno(int err);
std::string_view ErrorText(int code);

// Writes "Runtime error N: text" as one line on the console and ends the
// program with N as its exit code.
[[noreturn]] void RunError(int code);
// RunError unless code is 0.
inline void Check(int code) {
  if (code != kOk) RunError(code);
}

}  // namespace dos
