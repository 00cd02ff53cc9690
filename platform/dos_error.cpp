#include "dos_error.h"

#include <cerrno>
#include <string>

#include "console.h"
#include "program.h"

namespace dos {

int ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EINVAL:
    case ESPIPE:
      return kSeekError;
    case EROFS:
      return kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    case EIO:
      return kHardwareFailure;
    default:
      return kAccessDenied;
  }
}

std::string_view ErrorText(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "file access denied";
    case kInvalidHandle: return "invalid file handle";
    case kInvalidAccess: return "invalid file access code";
    case kNoMoreFiles: return "no more files";
    case kSeekError: return "disk seek error";
    case kDiskReadError: return "disk read error";
    case kDiskWriteError: return "disk write error";
    case kFileNotOpen: return "file not open";
    case kWriteProtected: return "disk is write-protected";
    case kHardwareFailure: return "hardware failure";
    default: return "I/O error";
  }
}

void RunError(int code) {
  if (console::WhereX() != 1) console::NewLine();
  console::WriteLn("Runtime error " + std::to_string(code) + ": " + std::string(ErrorText(code)));
  platform::Exit(code);
}

}  // namespace dos
