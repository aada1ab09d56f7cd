/*
 * Checks the text conversions by round trip and the command line by handing it to the system's own
 * parser.
 */
#include "common/wide_text_windows.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

namespace formiqa {
namespace {

TEST(WideText, RoundTripsUtf8IncludingBengali) {
  // The last text holds a four-byte character, which takes a surrogate pair in UTF-16.
  for (std::string text : {"", "plain", "C:\\Users\\\xE0\xA6\xB0\xE0\xA6\xB9\xE0\xA6\xBF\xE0\xA6\xAE", "a\xF0\x9F\x93\x84z"})
    EXPECT_EQ(utf8(wide(text)), text);
  // Compares with a fixed UTF-16 value, since a round trip would also pass if both directions
  // erred alike.
  EXPECT_EQ(wide("\xE0\xA6\x95"), L"\u0995");
}

// Whatever the arguments hold, the program's own parser gives them back one for one.
TEST(CommandLine, QuotesSoThatTheRuntimeParserGivesTheArgumentsBack) {
  std::vector<std::wstring> arguments = {
      L"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
      L"--user-data-dir=C:\\Users\\\u09B0\u09B9\u09BF\u09AE\\AppData\\Local\\Formiqa\\browser",
      L"",
      L"plain",
      L"with space",
      L"quote\"inside",
      L"trailing backslash\\",
      L"C:\\folder\\",
      L"back\\\\\"slashes",
      L"tab\there",
  };
  int count = 0;
  wchar_t** parsed = ::CommandLineToArgvW(commandLine(arguments).c_str(), &count);
  ASSERT_NE(parsed, nullptr);
  // A fatal check, because the loop below indexes the arguments by the parser's count.
  ASSERT_EQ(static_cast<size_t>(count), arguments.size());
  for (int i = 0; i < count; ++i) EXPECT_EQ(std::wstring(parsed[i]), arguments[static_cast<size_t>(i)]) << i;
  ::LocalFree(parsed);
}

}  // namespace
}  // namespace formiqa
