/*
 * Blocks the caller until the clerk closes a warning box that has no owner window.
 */
#include "app/msg_box.h"

#include "common/wide_text_windows.h"

#include <windows.h>

namespace formiqa {

void msgBox(const std::string& text) {
  ::MessageBoxW(nullptr, wide(text).c_str(), L"Formiqa", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace formiqa
