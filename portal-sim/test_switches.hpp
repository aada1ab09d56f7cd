// Behaviour that tests switch through /admin: how page 482 delivers a PDF, a
// failure for the next Create, and how page 3 answers Apply Changes.
#pragma once

#include <mutex>
#include <optional>
#include <string>

enum class PdfMode { Direct, Iframe, Refresh };

std::optional<PdfMode> pdfModeNamed(const std::string& name);
const char* pdfModeName(PdfMode mode);

// How page 3 answers an Apply Changes:
//   Success       saves, then the page reloads with the APEX success message
//   Processed     saves, then the page comes back with only the words "Action Processed." in its body
//   ErrorInPlace  the page refuses in the browser: the error box appears, nothing is submitted
//   Alert         the page raises an alert, then reloads without a message; nothing is saved
enum class DupMode { Success, Processed, ErrorInPlace, Alert };

std::optional<DupMode> dupModeNamed(const std::string& name);
const char* dupModeName(DupMode mode);

struct DupAnswer {
  DupMode mode = DupMode::Success;
  std::string message;  // the error or alert text of ErrorInPlace and Alert
};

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
  DupAnswer dupAnswer() const;
  // An empty message takes the mode's usual text.
  void setDupAnswer(DupMode mode, std::string message);
  void reset();

 private:
  mutable std::mutex mutex_;
  PdfMode pdfMode_ = PdfMode::Direct;
  std::optional<CreateFailure> createFailure_;
  DupAnswer dupAnswer_;
};
