#pragma once
// One EXP of the download list.
#include "tools/sheet/row_state.h"

#include <string>

namespace formiqa {

struct DlRow {
  std::string AD;      // "ad": AD code, no leading zeros
  std::string Serial;  // "serial": EXP serial, no leading zeros
  std::string Year;    // "year": 4 digits
  std::string Inv;     // "inv": invoice number for the file name; empty: read from the PDF
  RowState Status = RowState::none;  // "status": pending, running, done or failed (none when not saved)
  std::string Msg;     // "msg": the saved file's name when done, the reason when failed
  std::string File;    // "file": the PDF saved for this EXP (name only), kept when the row is tried again
  bool operator==(const DlRow&) const = default;
};

}  // namespace formiqa
