// The download list: pasted text, the list file, the restore at start, the snapshot and the commands.
#include "tools/download/dl_list.h"

#include "app/files.h"
#include "common/file_writes.h"
#include "tools/download/download_test_support.h"

#include <fstream>

namespace formiqa {
namespace {

using nlohmann::json;
using testing::RecordingBridge;
using testing::TempDataDir;

// Builds a row in the state parseDl must deliver it: pending, with no message and, since File is
// left to its default, no saved file.
DlRow row(const char* ad, const char* serial, const char* year, const char* inv = "") {
  return {ad, serial, year, inv, RowState::pending, ""};
}

// Each case is one line and ends in one of three ways: a row, a bad line, or a silent skip. The
// limits are 8 digits for the AD code, 6 for the serial and exactly 4 for the year, so serial
// 1385850 is bad while 123456 passes. Leading zeros go, but an all-zero field keeps one "0". An
// 18-digit number splits 8+6+4: 00002859, 138585, 2026. The same 18 digits with two more fields
// behind them count as an AD code that is too long when those fields look like a serial and a
// year.
TEST(ParseDl, ReadsOneLineAtATime) {
  struct Case {
    const char* line;
    std::vector<DlRow> rows;
    bool bad;
  } cases[] = {
      {"2859\t138585\t2026\tKTR20263048", {row("2859", "138585", "2026", "KTR20263048")}, false},
      {"0002859; 013858; 2026", {row("2859", "13858", "2026")}, false},
      {"2859, 138585, 2026, INV 1, ignored, also ignored", {row("2859", "138585", "2026", "INV 1")}, false},
      {"2859,138585,2026", {row("2859", "138585", "2026")}, false},
      {"  2859 ,\t138585;;\t2026 ; KTR-9  ", {row("2859", "138585", "2026", "KTR-9")}, false},
      {"\xC2\xA0" "2859\t138585\t2026\t INV-3\xC2\xA0", {row("2859", "138585", "2026", "INV-3")}, false},
      {"AD 2859; S 138585; Y 2026", {row("2859", "138585", "2026")}, false},
      {"00000000;000000;2026", {row("0", "0", "2026")}, false},
      {"12345678\t123456\t2026", {row("12345678", "123456", "2026")}, false},
      {"000028591385852026", {row("2859", "138585", "2026")}, false},
      {"000028591385852026, INV-7", {row("2859", "138585", "2026", "INV-7")}, false},
      {"0000-2859-138585-2026\tINV-8", {row("2859", "138585", "2026", "INV-8")}, false},
      // bad: too many digits in AD code or serial, a year that is not 4 digits
      {"2859; 1385850; 2026", {}, true},
      {"123456789\t1\t2026", {}, true},
      {"1,2,26", {}, true},
      {"1,2,20261", {}, true},
      // skipped without a report
      {"AD Code;EXP Serial;EXP Year", {}, false},
      {"AD Code, EXP Serial, EXP Year, Invoice No", {}, false},
      {"; ;", {}, false},
      {",,,", {}, false},
      {"2859/138585/2026", {}, false},
      {"000028591385852026, INV, extra", {}, false},
      {"000028591385852026; 1; 2026", {}, true},
      {"2859 138585 2026", {}, false},
      {"2859; 138585", {}, false},
      {"000028591385851999", {}, false},
      {"   ", {}, false},
  };
  for (const Case& c : cases) {
    ParsedDl got = parseDl(c.line);
    EXPECT_EQ(got.rows, c.rows) << c.line;
    // With a single line of input the only number that can be reported is 1; skipped lines must
    // leave the list of bad lines empty.
    EXPECT_EQ(got.bad, c.bad ? std::vector<int>{1} : std::vector<int>{}) << c.line;
  }
}

TEST(ParseDl, KeepsLineOrderAndNumbersBadLinesCountingBlankOnes) {
  std::string text =
      "AD Code\tEXP Serial\tEXP Year\tInvoice No\n"
      "2859\t138585\t2026\tA-1\n"
      "\n"
      "2859\t1385850\t2026\n"
      "   \n"
      "000028591385862026\n"
      "1,2,26\n"
      "2859;138587;2026\n";
  ParsedDl got = parseDl(text);
  EXPECT_EQ(got.rows, (std::vector<DlRow>{row("2859", "138585", "2026", "A-1"), row("2859", "138586", "2026"),
                                           row("2859", "138587", "2026")}));
  EXPECT_EQ(got.bad, (std::vector<int>{4, 7}));

  std::string windows;
  // The same text with Windows line ends must parse alike: the carriage return may not stick to a
  // year or an invoice number, turn a blank line into a bad one, or shift the numbering.
  for (char c : text) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ParsedDl fromWindows = parseDl(windows);
  EXPECT_EQ(fromWindows.rows, got.rows);
  EXPECT_EQ(fromWindows.bad, got.bad);
}

// The two rows carry a quotation mark and a non-ASCII dash, so the trip through dump and parse
// also covers escaping and UTF-8. The failed row has a file as well, which must survive although
// its message says something else.
TEST(DlRowJSON, RoundTripsAndRefusesWrongTypes) {
  std::vector<DlRow> rows = {{"2859", "138585", "2026", "INV \"7\"", RowState::done, "INV_7.pdf", "INV_7.pdf"},
                             {"1", "2", "2030", "", RowState::failed, "Session expired \u2014 log in", "INV_1.pdf"}};
  json array = json::array();
  for (const DlRow& r : rows) array.push_back(toJSON(r));
  EXPECT_EQ(array[0], json::parse(R"({"ad":"2859","serial":"138585","year":"2026","inv":"INV \"7\"",
                                      "status":"done","msg":"INV_7.pdf","file":"INV_7.pdf"})"));
  EXPECT_EQ(dlRowsFromJSON(json::parse(array.dump())), rows);

  // A JSON null reads as an empty list, not as a refusal.
  EXPECT_EQ(dlRowsFromJSON(nullptr), std::vector<DlRow>{});
  // Missing fields become empty text, a missing status becomes RowState::none, and unknown keys
  // are ignored; only wrong types are refused.
  EXPECT_EQ(dlRowsFromJSON(json::parse(R"([{"ad":"5","extra":1}])")), (std::vector<DlRow>{{"5", "", "", "", RowState::none, ""}}));
  // An object in place of the array, a number as a field, a bare string as a row, and plain text:
  // one wrong element refuses the whole list instead of dropping that row.
  for (const char* wrong : {R"({"ad":"5"})", R"([{"ad":5}])", R"(["2859"])", R"("text")"})
    EXPECT_FALSE(dlRowsFromJSON(json::parse(wrong))) << wrong;
}

// Runs the commands on a real App over a temporary data folder. Calling start() again within a
// test acts as a restart: the App is new while the folder and its list file stay. The members are
// destroyed in reverse order, so the App goes before the bridge it was given and before the
// folder.
class DlList : public ::testing::Test {
 protected:
  void writeList(const std::string& text) {
    // Tests write the list before the first start(), when the folder may not exist yet, and an
    // ofstream does not create folders.
    std::filesystem::create_directories(temp.data());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // following start() reads the complete text.
    std::ofstream(temp.data() / kDlListFile, std::ios::binary) << text;
  }
  std::string listFile() { return testing::readFile(temp.data() / kDlListFile); }
  std::vector<DlRow> rows() {
    // Copies the rows while the lock is held; the caller compares the copy without blocking the
    // list.
    return *download->list.lock();
  }
  void start() {
    // The pointer belongs to the App about to be replaced, so it is cleared before that App goes.
    download = nullptr;
    app = std::make_unique<App>(bridge, "<html></html>");
    download = &testing::installDownloadTool(*app);
  }

  TempDataDir temp;
  RecordingBridge bridge;
  std::unique_ptr<App> app;
  DownloadTool* download = nullptr;
};

// The list below is as the version before recorded files saved it: a done row's message names its file.
TEST_F(DlList, StartRestoresTheSavedListWithCutOffRowsPendingAgain) {
  writeList(R"([{"ad":"1","serial":"1","year":"2026","inv":"","status":"done","msg":"a.pdf"},)"
            R"({"ad":"2","serial":"2","year":"2026","inv":"X","status":"running","msg":""},)"
            R"({"ad":"3","serial":"3","year":"2026","inv":"","status":"failed","msg":"no PDF"},)"
            R"({"ad":"4","serial":"4","year":"2026","inv":"","status":"pending","msg":""}])");
  start();
  // Only the done row gets a file from its message: "a.pdf" moves into File, while the failed
  // row's "no PDF" stays a mere message. The running row comes back as pending, with its invoice
  // number kept.
  EXPECT_EQ(rows(), (std::vector<DlRow>{{"1", "1", "2026", "", RowState::done, "a.pdf", "a.pdf"},
                                        {"2", "2", "2026", "X", RowState::pending, ""},
                                        {"3", "3", "2026", "", RowState::failed, "no PDF"},
                                        {"4", "4", "2026", "", RowState::pending, ""}}));
  json dl = dlState(*download->list.lock());
  EXPECT_EQ(dl["done"], 1);
  ASSERT_EQ(dl["rows"].size(), 4u);
  EXPECT_EQ(dl["rows"][1],
            json::parse(R"({"ad":"2","serial":"2","year":"2026","inv":"X","status":"pending","msg":"","file":""})"));
}

TEST_F(DlList, StartIgnoresAMissingOrUnreadableFile) {
  // In turn: an empty file, JSON cut off in the middle, a number where text belongs, an object
  // instead of an array, and a null. Each must give an empty list and not stop the start.
  for (const char* text : {"", "[{\"ad\":", R"([{"ad":2859}])", R"({"rows":[]})", "null"}) {
    writeList(text);
    start();
    EXPECT_TRUE(rows().empty()) << text;
    EXPECT_EQ(dlState(*download->list.lock()), json::parse(R"({"rows":[],"done":0})")) << text;
  }
  std::filesystem::remove(temp.data() / kDlListFile);
  start();
  EXPECT_TRUE(rows().empty());
}

TEST_F(DlList, SetReplacesTheListAndSavesIt) {
  start();
  auto first = app->call("dlSet", {{"text", "1;1;2026\n2;2;2026\n"}});
  ASSERT_TRUE(first) << first.error();
  // Without bad lines the answer holds null, not an empty array.
  EXPECT_EQ(*first, json::parse(R"({"n":2,"bad":null})"));
  {
    // The enclosing block releases the lock before the next dlSet, which needs the same list for
    // its save and would otherwise wait for this thread.
    auto rows = download->list.lock();
    (*rows)[0].Status = RowState::done;
  }
  auto second = app->call("dlSet", {{"text", "9\t9\t2027\tINV-9\n1,2,26\n\n12345678901;1;2026"}});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, json::parse(R"({"n":1,"bad":[2,4]})"));
  EXPECT_EQ(rows(), std::vector<DlRow>{row("9", "9", "2027", "INV-9")});
  // The exact text holds because nlohmann::json sorts object keys by name and dump() without an
  // indent adds no spaces.
  EXPECT_EQ(listFile(), R"([{"ad":"9","file":"","inv":"INV-9","msg":"","serial":"9","status":"pending","year":"2027"}])");

  start();  // the saved list comes back as it was set
  EXPECT_EQ(rows(), std::vector<DlRow>{row("9", "9", "2027", "INV-9")});
}

// A folder in the list file's place: the save cannot land, and the clerk reads why in the log.
TEST_F(DlList, AListThatCannotBeSavedIsSaidInTheLogAndKeptInMemory) {
  start();
  // The inner folder keeps the outer one non-empty, so replacing it by a file fails.
  std::filesystem::create_directories(temp.data() / kDlListFile / "in the way");
  auto set = app->call("dlSet", {{"text", "1;1;2026\n"}});
  // A failed save does not fail the command: the list has been taken over in memory, and only the
  // log tells of the file.
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(rows(), std::vector<DlRow>{row("1", "1", "2026")});
  auto host = app->lockState();
  ASSERT_FALSE(host->logs.empty());
  EXPECT_EQ(host->logs.back().Lvl, "error");
  EXPECT_TRUE(host->logs.back().Msg.starts_with("Could not save " + pathText(temp.data() / kDlListFile) + ": "))
      << host->logs.back().Msg;
  EXPECT_TRUE(host->logs.back().Msg.ends_with("(the download list holds only until Formiqa is closed)"))
      << host->logs.back().Msg;
}

TEST_F(DlList, APastedRowKeepsTheFileSavedForTheSameExpAndInvoice) {
  writeList(R"([{"ad":"1","serial":"1","year":"2026","inv":"A","status":"done","msg":"A.pdf","file":"A.pdf"},)"
            R"({"ad":"2","serial":"2","year":"2026","inv":"B","status":"done","msg":"B.pdf","file":"B.pdf"},)"
            R"({"ad":"3","serial":"3","year":"2026","inv":"","status":"failed","msg":"HTTP 500","file":"C.pdf"}])");
  start();
  // The saved file is carried over only when AD code, serial, year and invoice all match. Row 1
  // keeps A.pdf; row 2 has a new invoice number, row 4 shares only the invoice with an old row,
  // and the last differs in its year, so these get none. Row 3 keeps C.pdf although its last try
  // failed.
  ASSERT_TRUE(app->call("dlSet", {{"text", "1;1;2026;A\n2;2;2026;B-2\n3;3;2026\n4;4;2026;A\n1;1;2027;A"}}));
  std::vector<std::string> files;
  for (const DlRow& r : rows()) {
    EXPECT_EQ(r.Status, RowState::pending);
    files.push_back(r.File);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"A.pdf", "", "C.pdf", "", ""}));
  start();
  EXPECT_EQ(rows()[0].File, "A.pdf") << "kept across a restart";
}

TEST_F(DlList, SetWithoutValidRowsKeepsTheOldList) {
  start();
  ASSERT_TRUE(app->call("dlSet", {{"text", "1;1;2026"}}));
  std::string saved = listFile();
  // Only bad lines, only a header, a text that is a number, and no text at all: all four get the
  // same answer, and neither the list nor its file is touched.
  for (json args : {json{{"text", "1,2,26\n2859; 1385850; 2026"}}, json{{"text", "AD;Serial;Year"}},
                    json{{"text", 42}}, json::object()}) {
    auto answer = app->call("dlSet", args);
    ASSERT_FALSE(answer) << args;
    EXPECT_EQ(answer.error(), "No valid rows. Paste 3 columns: AD Code | EXP Serial | EXP Year (Invoice No optional)");
    EXPECT_EQ(rows(), std::vector<DlRow>{row("1", "1", "2026")});
    EXPECT_EQ(listFile(), saved);
  }
}

TEST_F(DlList, ClearEmptiesTheListAndItsFile) {
  start();
  ASSERT_TRUE(app->call("dlSet", {{"text", "1;1;2026"}}));
  auto answer = app->call("dlClear", json::object());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(true));
  EXPECT_TRUE(rows().empty());
  // Clearing writes an empty array over the file rather than leaving the old rows, which would
  // return at the next start.
  EXPECT_EQ(listFile(), "[]");
}

TEST_F(DlList, CommandsRefuseWhileTheDownloadRuns) {
  start();
  ASSERT_TRUE(app->call("dlSet", {{"text", "1;1;2026"}}));
  {
    auto rows = download->list.lock();
    (*rows)[0].Status = RowState::running;
  }
  std::string saved = listFile();
  // Claims the run without starting a worker, so the refusal can be checked with no download going
  // on; end() below gives it back.
  ASSERT_TRUE(app->begin("dl"));
  for (auto [name, args] : {std::pair{"dlSet", json{{"text", "2;2;2026"}}}, {"dlClear", json::object()}}) {
    auto answer = app->call(name, args);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "Download is running") << name;
    // The row is still "running" and the file unchanged, so the refusal comes before anything is
    // altered or saved.
    EXPECT_EQ(rows(), (std::vector<DlRow>{{"1", "1", "2026", "", RowState::running, ""}})) << name;
    EXPECT_EQ(listFile(), saved) << name;
  }
  app->end();
  EXPECT_TRUE(app->call("dlClear", json::object()));
}

// What blocks the commands is a run of kind "dl", not a run as such.
TEST_F(DlList, OtherToolsRunningDoNotBlockTheList) {
  start();
  for (const char* kind : {"issue", "dup"}) {
    ASSERT_TRUE(app->begin(kind));
    EXPECT_TRUE(app->call("dlSet", {{"text", "1;1;2026"}})) << kind;
    EXPECT_TRUE(app->call("dlClear", json::object())) << kind;
    app->end();
  }
}

TEST_F(DlList, ConcurrentSavesLeaveTheLatestListInTheFile) {
  start();
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k) {
        std::string text;
        // The length varies from 1 to 37 rows and the invoice names the thread, so an outdated
        // save is likely to show. For i = 2 and k = 5, 45 % 37 = 8 gives nine rows with INV-2.
        for (int n = 0; n <= (i * 20 + k) % 37; ++n) text += std::to_string(n + 1) + ";1;2026;INV-" + std::to_string(i) + "\n";
        ASSERT_TRUE(app->call("dlSet", {{"text", text}}));
      }
    });
  // File and list may be compared only after the last caller has finished.
  for (auto& caller : callers) caller.join();
  json saved;
  ASSERT_TRUE(loadJSON(kDlListFile, saved));
  // Which thread comes last is open; the test asks only that the file holds the same list as
  // memory.
  EXPECT_EQ(dlRowsFromJSON(saved), rows());
}

}  // namespace
}  // namespace formiqa
