/*
 * Holds the switches that tests set and page handlers read, and turns their modes into names and
 * back. Each access takes the mutex and hands out copies, so a handler keeps a consistent answer
 * while a test changes the switch. PDF mode and duplicate answer last until changed or reset; a
 * create failure is used up by the first taker.
 */
#include "test_switches.hpp"

// Names are matched exactly, case included; others give nothing, leaving the refusal to the
// caller.
std::optional<PdfMode> pdfModeNamed(const std::string& name) {
  if (name == "direct") return PdfMode::Direct;
  if (name == "iframe") return PdfMode::Iframe;
  if (name == "refresh") return PdfMode::Refresh;
  return std::nullopt;
}

const char* pdfModeName(PdfMode mode) {
  switch (mode) {
    case PdfMode::Iframe: return "iframe";
    case PdfMode::Refresh: return "refresh";
    case PdfMode::Direct: break;
  }
  return "direct";
}

namespace {

// Success and Processed show no error or alert, so their text is empty.
std::string usualDupMessage(DupMode mode) {
  switch (mode) {
    case DupMode::ErrorInPlace: return "Duplicate reporting of this EXP is locked by your AD branch.";
    case DupMode::Alert: return "This EXP is being changed by another user. Try again later.";
    case DupMode::Success:
    case DupMode::Processed: break;
  }
  return "";
}

}  // namespace

std::optional<DupMode> dupModeNamed(const std::string& name) {
  if (name == "success") return DupMode::Success;
  if (name == "processed") return DupMode::Processed;
  if (name == "error-in-place") return DupMode::ErrorInPlace;
  if (name == "alert") return DupMode::Alert;
  return std::nullopt;
}

const char* dupModeName(DupMode mode) {
  switch (mode) {
    case DupMode::Processed: return "processed";
    case DupMode::ErrorInPlace: return "error-in-place";
    case DupMode::Alert: return "alert";
    case DupMode::Success: break;
  }
  return "success";
}

PdfMode TestSwitches::pdfMode() const {
  std::lock_guard lock(mutex_);
  return pdfMode_;
}

void TestSwitches::setPdfMode(PdfMode mode) {
  std::lock_guard lock(mutex_);
  pdfMode_ = mode;
}

// Only one failure can wait: a second call replaces the first.
void TestSwitches::failNextCreate(CreateFailure failure) {
  std::lock_guard lock(mutex_);
  createFailure_ = std::move(failure);
}

std::optional<CreateFailure> TestSwitches::takeCreateFailure() {
  std::lock_guard lock(mutex_);
  std::optional<CreateFailure> failure = std::move(createFailure_);
  // Moving from an optional leaves it holding a moved-from value, so without this reset the next
  // Create would fail too, with an unspecified message.
  createFailure_.reset();
  return failure;
}

DupAnswer TestSwitches::dupAnswer() const {
  std::lock_guard lock(mutex_);
  return dupAnswer_;
}

void TestSwitches::setDupAnswer(DupMode mode, std::string message) {
  std::lock_guard lock(mutex_);
  // Alert with an empty message stores "This EXP is being changed by another user. Try again
  // later."; a given message is stored as it is, whatever the mode.
  dupAnswer_ = {mode, message.empty() ? usualDupMessage(mode) : std::move(message)};
}

void TestSwitches::reset() {
  std::lock_guard lock(mutex_);
  pdfMode_ = PdfMode::Direct;
  createFailure_.reset();
  // Back to the member defaults: Success with no message.
  dupAnswer_ = {};
}
