// EInOutError: message building.
#include <platform/core/inouterror.h>

#include <system_error>

namespace orv {

namespace {
// Example: file name "a.map" and reason "Cannot open file" give "Cannot open file: a.map". An
// empty file name gives the reason alone.
std::string BuildMessage(const std::string& fileName, const std::string& reason) {
  return fileName.empty() ? reason : reason + ": " + fileName;
}
}  // namespace

EInOutError::EInOutError(const std::string& fileName, const std::string& reason)
    : std::runtime_error(BuildMessage(fileName, reason)), FFileName(fileName), FReason(reason) {}

EInOutError EInOutError::FromErrno(const std::string& fileName, int err, const std::string& action) {
  std::string reason = std::generic_category().message(err);  // thread-safe, unlike strerror
  // With action "Read error" and ENOENT, the reason becomes "Read error (No such file or
  // directory)". The raw errno is stored separately, so callers can test it without parsing the
  // text.
  if (!action.empty()) reason = action + " (" + reason + ")";
  EInOutError e(fileName, reason);
  e.FErrorCode = err;
  return e;
}

}  // namespace orv
