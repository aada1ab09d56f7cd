// Behaviour that tests switch through /admin: how page 482 delivers a PDF, and a
// failure for the next Create.
#pragma once

#include <mutex>
#include <optional>
#include <string>

enum class PdfMode { Direct, Iframe, Refresh };

std::optional<PdfMode> pdfModeNamed(const std::string& name);
const char* pdfModeName(PdfMode mode);

struct CreateFailure {
  std::string message;
  bool alertOnly = false;  // a browser alert instead of the page's error box
};

class TestSwitches {
 public:
  PdfMode pdfMode() const;
  void setPdfMode(PdfMode mode);
  void failNextCreate(CreateFailure failure);
  // The pending failure, once: the Create after it goes through as usual.
  std::optional<CreateFailure> takeCreateFailure();
  void reset();

 private:
  mutable std::mutex mutex_;
  PdfMode pdfMode_ = PdfMode::Direct;
  std::optional<CreateFailure> createFailure_;
};
