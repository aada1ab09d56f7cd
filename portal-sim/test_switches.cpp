#include "test_switches.hpp"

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

PdfMode TestSwitches::pdfMode() const {
  std::lock_guard lock(mutex_);
  return pdfMode_;
}

void TestSwitches::setPdfMode(PdfMode mode) {
  std::lock_guard lock(mutex_);
  pdfMode_ = mode;
}

void TestSwitches::failNextCreate(CreateFailure failure) {
  std::lock_guard lock(mutex_);
  createFailure_ = std::move(failure);
}

std::optional<CreateFailure> TestSwitches::takeCreateFailure() {
  std::lock_guard lock(mutex_);
  std::optional<CreateFailure> failure = std::move(createFailure_);
  createFailure_.reset();
  return failure;
}

void TestSwitches::reset() {
  std::lock_guard lock(mutex_);
  pdfMode_ = PdfMode::Direct;
  createFailure_.reset();
}
