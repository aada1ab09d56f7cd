// The download run: PDF names and addresses, one EXP's download, the run over the list, openFolder.
#include "tools/download/dl_run.h"

#include "app/fake_opener.h"
#include "app/files.h"
#include "tools/download/created_exp_pdf.h"
#include "tools/download/dl_list.h"
#include "tools/download/download_test_support.h"

#include <sodium.h>

#include <atomic>
#include <future>

namespace formiqa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::FakeOpener;
using testing::namesIn;
using testing::readFile;
using testing::RecordingBridge;
using testing::sentFrom;
using testing::TempDataDir;

// Passed to `sentFrom` as the sender of the page reports that `portalPage` makes up.
const std::string kPortal = "http://127.0.0.1:4567/ords/f?p=112:1:55";
// Holds the serial and the year but no AD code, so two EXPs that differ only in AD code get the
// same name from it. The tests on AD codes rest on that clash.
const std::string kBuiltInName = "EXP_{SERIAL6}_{YEAR}_{INV}.pdf";

// `Msg` is set empty and `File` is left out, so a row made here has no recorded PDF. A test that
// needs one sets `File` itself.
DlRow row(const char* ad, const char* serial, const char* year, const char* inv = "", RowState status = RowState::pending) {
  return {ad, serial, year, inv, status, ""};
}

// A small PDF whose one content stream shows the given text.
std::string pdfShowing(const std::string& text) {
  // The text goes between the parentheses unescaped, so it must hold no backslash and no unpaired
  // parenthesis, or the PDF string would end in the wrong place.
  std::string stream = "BT (" + text + ") Tj ET";
  // `/Length` is taken from the finished stream and so stays right for any text: "x" gives `BT (x)
  // Tj ET`, which is 12 bytes.
  return "%PDF-1.4\n1 0 obj\n<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
         "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

std::string base64(const std::string& bytes) {
  // libsodium counts the terminating NUL in this length and writes it too. Three bytes need 4
  // characters and the NUL, so the buffer holds 5 and is cut to 4 at the end.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// The page's answer carrying these bytes, as fetchPdf gives them.
StepResult pdfAnswer(const std::string& bytes) { return json(base64(bytes)).dump(); }
// A step error as the page posts it.
StepResult stepError(const char* text, const char* code = "") {
  // A plain text such as "HTTP 404" is expected back unchanged in the row's `Msg`. The pair
  // "SESSION" and "sessionEnded" is expected to become the login message instead.
  return std::unexpected(StepFailure::fromPage(text, code));
}

// An invoice number is trimmed first, so " \t" counts as missing. The gap it leaves is then tidied
// left to right without going back: `A_{INV}_.pdf` becomes `A__.pdf`, its "__" shrinks to "_", and
// the "_." that this forms stays, giving `A_.pdf`. With a single separator, `EXP-{INV}.pdf`
// becomes `EXP-.pdf` and then `EXP.pdf`. A name that ends up empty falls back to `EXP`.
TEST(DlFileName, FillsTheTemplateInOnePass) {
  struct Case {
    std::string nameTemplate;
    DlRow row;
    const char* invoice;
    const char* want;
  } cases[] = {
      {kBuiltInName, row("2859", "138585", "2026"), "KTR20263048", "EXP_138585_2026_KTR20263048.pdf"},
      {kBuiltInName, row("2859", "138585", "2026"), "", "EXP_138585_2026.pdf"},
      {kBuiltInName, row("2859", "138585", "2026"), " \t", "EXP_138585_2026.pdf"},
      {kBuiltInName, row("2859", "138585", "2026"), " KTR/2026:3 ", "EXP_138585_2026_KTR_2026_3.pdf"},
      {"EXP_{INV}_{SERIAL6}.pdf", row("2859", "138585", "2026"), "", "EXP_138585.pdf"},
      {"EXP-{INV}.pdf", row("2859", "138585", "2026"), "", "EXP.pdf"},
      {"{AD}-{SERIAL}-{YEAR}-{INV}.pdf", row("2859", "138585", "2026"), "", "2859-138585-2026.pdf"},
      {"{SERIAL6}_{EXP18}.pdf", row("7", "42", "2026"), "", "000042_000000070000422026.pdf"},
      // padding never cuts a longer number
      {"{SERIAL}_{SERIAL6}_{EXP18}.pdf", row("123456789", "1234567", "2026"), "",
       "1234567_1234567_12345678912345672026.pdf"},
      // placeholders the name does not support stay as written
      {"{SES}_{SERIAL}_{Year}_{FOO}.pdf", row("2859", "42", "2026"), "", "{SES}_42_{Year}_{FOO}.pdf"},
      // an inserted value is never read as a placeholder
      {kBuiltInName, row("2859", "42", "2026"), "{YEAR}", "EXP_000042_2026_{YEAR}.pdf"},
      // separators are only tidied when the invoice number is missing, in one pass, "__" first
      {"EXP__{SERIAL}_{INV}.pdf", row("2859", "42", "2026"), "A", "EXP__42_A.pdf"},
      {"A_{INV}_.pdf", row("2859", "42", "2026"), "", "A_.pdf"},
      {"A____{INV}.pdf", row("2859", "42", "2026"), "", "A__.pdf"},
      // the whole name is made safe
      {"{INV}", row("2859", "42", "2026"), "", "EXP"},
      {"EXP {AD}/{SERIAL}.pdf", row("2859", "42", "2026"), "", "EXP 2859_42.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdfFileName(c.nameTemplate, c.row, c.invoice), c.want) << c.nameTemplate << " / " << c.invoice;
}

// The limit is 120 bytes, not characters. `EXP_138585_2026_` takes 16 and `.pdf` takes 4, which
// leaves 100 for the invoice number. Of the three-byte characters 33 fit, making 99 bytes, as a
// 34th would need 102. The cut therefore has to come out of the invoice part, before the
// extension, and must not split a character.
TEST(DlFileName, ANameCutToTheLengthLimitKeepsItsExtension) {
  const std::string ko = "\u0995";  // one three-byte character
  std::string manyKo;
  for (int i = 0; i < 40; ++i) manyKo += ko;
  std::string sameKo;
  for (int i = 0; i < 33; ++i) sameKo += ko;  // the most that fits before ".pdf", whole characters only
  struct Case {
    std::string nameTemplate;
    std::string invoice;
    std::string want;
  } cases[] = {
      {kBuiltInName, std::string(200, 'A'), "EXP_138585_2026_" + std::string(100, 'A') + ".pdf"},
      {kBuiltInName, manyKo, "EXP_138585_2026_" + sameKo + ".pdf"},
      {kBuiltInName, std::string(100, 'A'), "EXP_138585_2026_" + std::string(100, 'A') + ".pdf"},  // 120 bytes
      {"{INV}", std::string(200, 'A'), std::string(120, 'A')},  // no extension to keep
  };
  for (const Case& c : cases) {
    std::string name = pdfFileName(c.nameTemplate, row("2859", "138585", "2026"), c.invoice);
    EXPECT_EQ(name, c.want) << c.nameTemplate << " / " << c.invoice.size() << " bytes";
    // An upper bound rather than an exact length, because the case of three-byte characters stops
    // at 119 bytes.
    EXPECT_LE(name.size(), 120u);
  }
}

// The existing-file decision over real files: `files` are made in the PDF folder (a trailing "/"
// makes a folder), the row's recorded file is `recorded`.
TEST(DlSavedPdf, TheRecordedFileOrANamePrefixNamingTheExpFindsItsPdf) {
  // A template can find a PDF by name only if what stands before `{INV}` tells the EXP apart, by
  // its serial or its 18-digit number. `{AD}_{YEAR}_{INV}.pdf` does not, so there only the
  // recorded file counts. Without `{INV}` the name as a whole identifies the EXP. The files hold
  // nothing but a PDF signature, so no printed EXP number can rule one out here.
  struct Case {
    const char* name;
    std::string nameTemplate;
    std::vector<std::string> files;
    const char* recorded;
    const char* found;  // nullptr: fetch
  } cases[] = {
      {"invoice only: another EXP's PDF is not this one's", "{INV}.pdf", {"INV-1.pdf"}, "", nullptr},
      {"invoice only: the recorded PDF", "{INV}.pdf", {"INV-1.pdf", "INV-2.pdf"}, "INV-2.pdf", "INV-2.pdf"},
      {"invoice only: the recorded PDF is gone", "{INV}.pdf", {"INV-1.pdf"}, "INV-2.pdf", nullptr},
      {"AD code and year are shared by many EXPs", "{AD}_{YEAR}_{INV}.pdf", {"2859_2026_INV-1.pdf"}, "", nullptr},
      // decided by the template, not by the name it gives: here the serial follows the invoice number
      {"the serial only after the invoice number", "EXP_{INV}_{SERIAL6}.pdf", {"EXP_138585.pdf"}, "", nullptr},
      {"built-in template", kBuiltInName, {"EXP_138584_2026_A.pdf", "EXP_138585_2026_KTR1.pdf"}, "",
       "EXP_138585_2026_KTR1.pdf"},
      {"the recorded PDF before the first of the prefix", kBuiltInName,
       {"EXP_138585_2026_A.pdf", "EXP_138585_2026_B.pdf"}, "EXP_138585_2026_B.pdf", "EXP_138585_2026_B.pdf"},
      {"recorded PDF gone, the prefix still finds one", kBuiltInName, {"EXP_138585_2026_A.pdf"},
       "EXP_138585_2026_B.pdf", "EXP_138585_2026_A.pdf"},
      {"18-digit number", "{EXP18}-{INV}.pdf", {"000099991385852026-X.pdf", "000028591385852026-Y.pdf"}, "",
       "000028591385852026-Y.pdf"},
      {"no invoice number in the template", "EXP_{SERIAL}.pdf", {"EXP_138585.pdf"}, "", "EXP_138585.pdf"},
      {"a recorded name outside the folder", "{INV}.pdf", {"../INV-2.pdf"}, "../INV-2.pdf", nullptr},
      {"a recorded name that is a folder", "{INV}.pdf", {"INV-2.pdf/"}, "INV-2.pdf", nullptr},
  };
  for (const Case& c : cases) {
    TempDataDir temp;
    fs::path folder = temp.path / "out" / "PDF";
    fs::create_directories(folder);
    for (const std::string& file : c.files) {
      // The name `../INV-2.pdf` really creates a file beside the PDF folder. That case therefore
      // shows a recorded name being refused for pointing outside, not for a missing file.
      if (file.ends_with("/")) fs::create_directories(folder / file);
      else std::ofstream(folder / file) << "%PDF-1.4";
    }
    DlRow exp = row("2859", "138585", "2026");
    exp.File = c.recorded;
    std::optional<std::string> found = savedPdf(c.nameTemplate, exp, folder);
    EXPECT_EQ(found, c.found ? std::optional<std::string>(c.found) : std::nullopt) << c.name;
  }
}

// EXPs of two AD codes may share serial and year, and so the name the built-in template gives: the
// EXP number a PDF prints tells whose it is.
TEST(DlSavedPdf, APdfPrintingTheSerialAndYearUnderAnotherAdCodeIsNotThisExps) {
  // The row and the file name are the same in each case, so the printed text alone decides. A
  // printed number counts as evidence only when its serial and year both match: 9999-138585-2026
  // rejects the file, while 9999-138586-2026 says nothing about it. Leading zeros of the AD code
  // do not matter, and one number with the right AD code is enough even beside another that has a
  // wrong one.
  struct Case {
    const char* text;  // shown by EXP_138585_2026_A.pdf
    bool found;
  } cases[] = {
      {"EXP No: 0002859-138585-2026", true},
      {"EXP No: 2859/138585/2026", true},
      {"EXP 000028591385852026", true},
      {"EXP No: 0009999-138585-2026", false},
      {"EXP 000099991385852026", false},
      {"EXP No: 9999 / 138585 / 2026", false},
      {"EXP No: 0009999-138585-2026 replaces 0002859-138585-2026", true},
      // nothing to tell: taken by its name, as before
      {"EXP No: 0009999-138586-2026", true},
      {"EXP No: 0009999-138585-2025", true},
      {"Invoice No: A", true},
  };
  for (const Case& c : cases) {
    TempDataDir temp;
    fs::path folder = temp.path / "out" / "PDF";
    fs::create_directories(folder);
    std::ofstream(folder / "EXP_138585_2026_A.pdf", std::ios::binary) << pdfShowing(c.text);
    std::optional<std::string> found = savedPdf(kBuiltInName, row("2859", "138585", "2026"), folder);
    EXPECT_EQ(found, c.found ? std::optional<std::string>("EXP_138585_2026_A.pdf") : std::nullopt) << c.text;
  }
}

// `{EXP18}` is the AD code in 8 digits, the serial in 6 and the year: 00002859, 138585 and 2026.
// `{AD}` and `{SERIAL}` go in unpadded. `{SERIAL6}` and `{INV}` belong to file names and stay as
// written in an address.
TEST(DlAddress, FillsTheUrlTemplate) {
  DlRow exp = row("2859", "138585", "2026", "INV-1");
  EXPECT_EQ(pdfAddress(defaultPdfTemplates().url, exp, "55"),
            "f?p=112:482:55:::482:P482_EXP_NO,P482_LAST_PAGE:000028591385852026,92");
  EXPECT_EQ(pdfAddress("p/{AD}/{SERIAL}/{YEAR}/{EXP18}?s={SES}&x={SERIAL6}&i={INV}", row("7", "42", "2026"), "9"),
            "p/7/42/2026/000000070000422026?s=9&x={SERIAL6}&i={INV}");
  EXPECT_EQ(pdfAddress("{SES}{AD}", exp, "{AD}"), "{AD}2859") << "the session is not read again";
}

// Answers the page's fetchPdf steps in order from a helper thread, as the page script would.
class PortalAnswers {
 public:
  // The thread keeps references to `app` and `bridge`, so both must outlive this object. It is
  // needed because the code under test blocks its own thread while it waits for a step's answer.
  PortalAnswers(App& app, RecordingBridge& bridge, std::vector<StepResult> answers)
      : thread_([&app, &bridge, answers = std::move(answers), this] {
          // Pairs the nth recorded step with the nth answer, counting from the first step the
          // bridge still holds. Tests that download repeatedly call `bridge.clear()` before making
          // a new object. Otherwise it would spend its first answer on a step that is already
          // over.
          size_t next = 0;
          while (!done_) {
            auto steps = bridge.texts("call", "\"fetchPdf\"");
            // Once the answers are used up, further steps get no reply from here, so a test must
            // supply one for each fetch it expects to finish.
            if (next < steps.size() && next < answers.size()) {
              // A recorded step is a JSON array whose first element is the id that `deliverStep`
              // needs to match the answer to its step.
              int64_t id = nlohmann::json::parse(steps[next])[0].get<int64_t>();
              app.deliverStep(id, answers[next++]);
            } else {
              std::this_thread::sleep_for(2ms);
            }
          }
        }) {}
  // The flag has to be set before the join, or the loop would never end. Without the join,
  // destroying a thread that is still joinable would terminate the program.
  ~PortalAnswers() {
    done_ = true;
    thread_.join();
  }

 private:
  // Declared before `thread_` because members are initialised in this order: the thread reads the
  // flag as soon as it starts.
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

class DlRun : public testing::RunTest {
 protected:
  // With a session already known, `downloadOne` can be called directly, without
  // `ensurePortalSession` first. The value 55 comes back in the addresses the tests expect, as in
  // `f?p=112:482:55`.
  DlRun() {
    auto host = app.lockState();
    host->session = "55";
  }

  fs::path pdfDir() const { return outDir() / "PDF"; }
  // Returns what was recorded since the last `bridge.clear()`, so a count checked inside a loop is
  // per case only if the loop clears the bridge.
  std::vector<std::string> fetches() { return bridge.texts("call", "\"fetchPdf\""); }
  // `page` lives exactly as long as the call: its thread is joined after `downloadOne` has given
  // its result, so no helper is left running when the checks begin.
  Downloaded download(DlRow exp, std::vector<StepResult> answers) {
    PortalAnswers page(app, bridge, std::move(answers));
    return downloadOne(app, defaultPdfTemplates(), std::move(exp));
  }
  // Copies the lines while the state is locked, so that the caller compares them after the lock is
  // released.
  std::vector<std::pair<std::string, std::string>> logs() {
    auto host = app.lockState();
    std::vector<std::pair<std::string, std::string>> lines;
    for (const LogLine& line : host->logs) lines.emplace_back(line.Lvl, line.Msg);
    return lines;
  }
  std::pair<std::string, std::string> lastLog() {
    auto lines = logs();
    return lines.empty() ? std::pair<std::string, std::string>{} : lines.back();
  }
  // `fields` is pasted as raw JSON before the closing brace, so it must be empty or begin with a
  // comma, as in `,"session":"77"`.
  void portalPage(const std::string& fields) {
    app.onMessage(R"({"t":"ready","url":"http://127.0.0.1:4567/ords/f?p=112:1:77","portal":true)" + fields + "}", sentFrom(kPortal));
  }
  bool jobRunning() { return !running().empty(); }
  void setList(std::vector<DlRow> rows) {
    *dlTool.list.lock() = std::move(rows);
  }
  std::vector<DlRow> list() {
    // The temporary from `lock()` lives until the returned copy is complete, so the run's
    // background task cannot change the rows halfway through it.
    return *dlTool.list.lock();
  }

  // This initialiser runs before the constructor's body, so the tool is installed by the time the
  // session is set.
  DownloadTool& dlTool = testing::installDownloadTool(app);
};

TEST_F(DlRun, APdfAlreadyInTheFolderCountsAsDownloadedWithoutAskingThePortal) {
  // The lookup uses the name without invoice number as its prefix, here `EXP_138585_2026`, so a
  // file matches whether or not it or the row has an invoice number. The row of AD code 9999 gets
  // the file too, because these files print no EXP number that could contradict it. Sorting is by
  // byte value, which puts "B" before "D" and both before "c".
  struct Case {
    const char* name;
    std::vector<std::string> files;
    DlRow exp;
    const char* found;  // nullptr: not taken as downloaded
  } cases[] = {
      {"saved with invoice", {"EXP_138585_2026_KTR1.pdf"}, row("2859", "138585", "2026"), "EXP_138585_2026_KTR1.pdf"},
      {"saved without invoice", {"EXP_138585_2026.pdf"}, row("2859", "138585", "2026", "KTR1"), "EXP_138585_2026.pdf"},
      {"same serial and year, other AD code", {"EXP_138585_2026_A.pdf"}, row("9999", "138585", "2026"),
       "EXP_138585_2026_A.pdf"},
      {"first in sorted order", {"EXP_138585_2026_c.pdf", "EXP_138585_2026_B.pdf", "EXP_138585_2026_D.pdf"},
       row("2859", "138585", "2026"), "EXP_138585_2026_B.pdf"},
      {"letter case of the extension", {"EXP_138585_2026.PDF"}, row("2859", "138585", "2026"), nullptr},
      {"letter case of the name", {"exp_138585_2026.pdf"}, row("2859", "138585", "2026"), nullptr},
      {"name does not begin with it", {"x_EXP_138585_2026.pdf"}, row("2859", "138585", "2026"), nullptr},
      {"other serial", {"EXP_138586_2026.pdf"}, row("2859", "138585", "2026"), nullptr},
      {"an unfinished write", {"EXP_138585_2026_K.pdf.part-Ab12Cd"}, row("2859", "138585", "2026"), nullptr},
  };
  bridge.onPortal = false;  // a portal request fails at once with "not on portal page"
  for (const Case& c : cases) {
    fs::remove_all(pdfDir());
    fs::create_directories(pdfDir());
    for (const std::string& file : c.files) std::ofstream(pdfDir() / file) << "%PDF-1.4";
    DlRow got = downloadOne(app, defaultPdfTemplates(), c.exp).row;
    if (c.found) {
      EXPECT_EQ(got.Status, RowState::done) << c.name;
      EXPECT_EQ(got.Msg, c.found) << c.name;
      EXPECT_EQ(lastLog(), (std::pair<std::string, std::string>{"info", std::string("  PDF already exists: ") + c.found}))
          << c.name;
    } else {
      EXPECT_EQ(got.Status, RowState::failed) << c.name;
      EXPECT_EQ(got.Msg, "not on portal page") << c.name << ": the portal should have been asked";
    }
  }
  bridge.onPortal = true;
  fs::remove_all(pdfDir());
  fs::create_directories(pdfDir() / "EXP_138585_2026.pdf");  // a folder is no PDF
  // The folder is not taken for a saved PDF, so the portal is asked once. The row still fails, as
  // a file cannot replace a folder of the same name. The count of one also shows that the refused
  // requests in the loop above were never recorded as steps.
  DlRow got = download(row("2859", "138585", "2026"), {pdfAnswer(pdfShowing("no number"))}).row;
  EXPECT_EQ(got.Status, RowState::failed);
  EXPECT_EQ(fetches().size(), 1u);
}

TEST_F(DlRun, SavesTheFetchedPdfUnderTheInvoiceNumberOfTheRowOrOfThePdf) {
  // The row's own invoice number comes first, trimmed and made safe for a file name. A blank one
  // gives way to the number printed after "Invoice No:" in the PDF. When neither exists, the name
  // goes without it.
  struct Case {
    DlRow exp;
    std::string pdf;
    const char* name;
  } cases[] = {
      {row("2859", "138585", "2026", " KTR/2026:3 "), pdfShowing("Invoice No: FROM-PDF-1"), "EXP_138585_2026_KTR_2026_3.pdf"},
      {row("2859", "138585", "2026", " "), pdfShowing("Invoice No: FROM-PDF-1"), "EXP_138585_2026_FROM-PDF-1.pdf"},
      {row("2859", "138585", "2026"), pdfShowing("Commercial bill"), "EXP_138585_2026.pdf"},
  };
  for (const Case& c : cases) {
    fs::remove_all(pdfDir());
    bridge.clear();
    DlRow got = download(c.exp, {pdfAnswer(c.pdf)}).row;
    EXPECT_EQ(got.Status, RowState::done) << c.name;
    EXPECT_EQ(got.Msg, c.name);
    EXPECT_EQ(got.Inv, c.exp.Inv) << "the row's own fields stay";
    EXPECT_EQ(namesIn(pdfDir()), std::vector<std::string>{c.name}) << "no temporary file left";
    EXPECT_EQ(readFile(pdfDir() / c.name), c.pdf);
    EXPECT_EQ(lastLog(), (std::pair<std::string, std::string>{"ok", std::string("  ✔ PDF saved: ") + c.name}));
    ASSERT_EQ(fetches().size(), 1u);
    EXPECT_NE(fetches()[0].find(R"("fetchPdf",{"url":"f?p=112:482:55:::482:P482_EXP_NO,P482_LAST_PAGE:000028591385852026,92"}])"),
              std::string::npos)
        << fetches()[0];
  }
}

// The file already there prints AD code 9999, so it neither counts as this EXP's PDF nor may be
// overwritten. The fetched PDF gets `_AD2859` before its extension instead.
TEST_F(DlRun, AnotherAdCodesPdfOfTheSameNameIsKeptAndTheNewOneNamedWithItsAdCode) {
  fs::create_directories(pdfDir());
  std::string other = pdfShowing("EXP No: 0009999-138585-2026");
  std::ofstream(pdfDir() / "EXP_138585_2026.pdf", std::ios::binary) << other;
  std::string own = pdfShowing("EXP No: 0002859-138585-2026");

  Downloaded got = download(row("2859", "138585", "2026"), {pdfAnswer(own)});
  EXPECT_EQ(got.row.Status, RowState::done);
  EXPECT_EQ(got.row.Msg, "EXP_138585_2026_AD2859.pdf");
  EXPECT_EQ(fetches().size(), 1u);
  EXPECT_EQ(readFile(pdfDir() / "EXP_138585_2026.pdf"), other);
  EXPECT_EQ(readFile(pdfDir() / "EXP_138585_2026_AD2859.pdf"), own);

  // Each EXP finds its own PDF again, without the portal.
  bridge.onPortal = false;
  // These rows have no recorded file, so the search by name has to sort it out.
  // `EXP_138585_2026.pdf` sorts first, since "." comes before "_". For 2859 it is passed over
  // because of the AD code it prints, and the search goes on to the next match. For 9999 it is the
  // right one at once.
  for (auto [ad, name] : {std::pair{"2859", "EXP_138585_2026_AD2859.pdf"}, std::pair{"9999", "EXP_138585_2026.pdf"}}) {
    DlRow again = downloadOne(app, defaultPdfTemplates(), row(ad, "138585", "2026")).row;
    EXPECT_EQ(again.Status, RowState::done) << ad;
    EXPECT_EQ(again.Msg, name) << ad;
  }
  EXPECT_EQ(fetches().size(), 1u);
}

TEST_F(DlRun, PageAnswersThatAreNoPdfAndStepErrors) {
  // An answer is JSON text, so `12` is a number where a Base64 string is expected, and four bytes
  // of signature alone do not pass as a PDF. An ended session fails the row like the other errors
  // but has an outcome of its own, by which a run knows to stop.
  struct Case {
    const char* name;
    StepResult answer;
    DlOutcome outcome;
    const char* msg;
  } cases[] = {
      {"not Base64", R"("JVBERi0x*")", DlOutcome::failed, "PDF not found"},
      {"Base64 of a web page", pdfAnswer("<html>login</html>"), DlOutcome::failed, "PDF not found"},
      {"only the signature", pdfAnswer("%PDF"), DlOutcome::failed, "PDF not found"},
      {"not a text", "12", DlOutcome::failed, "PDF not found"},
      {"no value", "", DlOutcome::failed, "PDF not found"},
      {"HTTP error", stepError("HTTP 404"), DlOutcome::failed, "HTTP 404"},
      {"no PDF behind the links", stepError("PDF not found (wrong number, or not this exporter's EXP)"),
       DlOutcome::failed, "PDF not found (wrong number, or not this exporter's EXP)"},
      {"login page came back", stepError("SESSION", "sessionEnded"), DlOutcome::sessionEnded, "Portal session expired — log in again"},
  };
  for (const Case& c : cases) {
    bridge.clear();
    Downloaded got = download(row("2859", "138585", "2026"), {c.answer});
    EXPECT_EQ(got.outcome, c.outcome) << c.name;
    EXPECT_EQ(got.row.Status, RowState::failed) << c.name;
    EXPECT_EQ(got.row.Msg, c.msg) << c.name;
    EXPECT_EQ(lastLog(), (std::pair<std::string, std::string>{"error", std::string("  ✘ EXP 138585/2026: ") + c.msg}))
        << c.name;
    EXPECT_EQ(fetches().size(), 1u) << c.name << ": only a page change is retried";
    EXPECT_TRUE(namesIn(pdfDir()).empty()) << c.name;
  }
}

TEST_F(DlRun, APageChangeIsRetriedUpToThreeRuns) {
  StepResult changed = std::unexpected(StepFailure::pageChanged());
  // The fourth answer would succeed. The failed row therefore shows that the attempts end at
  // three, and that the last error is what the row keeps.
  DlRow got = download(row("2859", "138585", "2026"), {changed, changed, changed, pdfAnswer(pdfShowing("late"))}).row;
  EXPECT_EQ(got.Status, RowState::failed);
  EXPECT_EQ(got.Msg, "page changed");
  EXPECT_EQ(fetches().size(), 3u);
  EXPECT_TRUE(namesIn(pdfDir()).empty());
}

TEST_F(DlRun, AFileThatCannotBeWrittenFailsTheRowAndLeavesNothingBehind) {
  fs::create_directories(outDir());
  std::ofstream(pdfDir()) << "a file where the PDF folder should be";
  DlRow got = download(row("2859", "138585", "2026", "K1"), {pdfAnswer(pdfShowing("x"))}).row;
  EXPECT_EQ(got.Status, RowState::failed);
  // The prefix is 21 characters long, so a longer message means that a reason follows it.
  EXPECT_TRUE(got.Msg.starts_with("Could not save file: ") && got.Msg.size() > 21) << got.Msg;
  EXPECT_EQ(lastLog().second, "  ✘ EXP 138585/2026: " + got.Msg);

  // The rename fails: the temporary file goes again.
  fs::remove(pdfDir());
  // The target name is taken by a folder that is not empty, which no file can replace. The PDF can
  // still be written to its temporary file, so this reaches the last step of the save and its
  // tidying up.
  fs::create_directories(pdfDir() / "EXP_138585_2026_K1.pdf" / "inside");
  bridge.clear();
  got = download(row("2859", "138585", "2026", "K1"), {pdfAnswer(pdfShowing("x"))}).row;
  EXPECT_TRUE(got.Msg.starts_with("Could not save file: ") && got.Msg.size() > 21) << got.Msg;
  EXPECT_EQ(namesIn(pdfDir()), std::vector<std::string>{"EXP_138585_2026_K1.pdf"});
}

// The EXP Issue run's PDF: its number read as the download list reads one, the name from the
// configuration it passes, and the text its row shows.
TEST_F(DlRun, TheNewExpsPdfIsSavedUnderTheGivenConfigurationAndNotedForItsRow) {
  // Differs from the default name, so the file name shows that the templates passed in are the
  // ones used. The AD code 0002859 appears as 2859, read without its leading zeros.
  PdfTemplates templates = defaultPdfTemplates();
  templates.name = "{AD}-{SERIAL}-{INV}.pdf";
  // Each number has its own serial, so the PDF saved by the second case cannot satisfy the later
  // ones without a fetch. A number that cannot be read ends before the portal is asked, and
  // `sessionLasts` turns false for the ended session but not for other failures.
  struct Case {
    const char* exp;
    std::vector<StepResult> answers;
    const char* rowText;
    bool sessionLasts;
    size_t fetches;
  } cases[] = {
      {"EXP 12/2026", {}, "Could not read AD/Serial from the EXP number", true, 0},
      {"0002859-138585-2026", {pdfAnswer(pdfShowing("x"))}, "2859-138585-INV-1.pdf", true, 1},
      {"0002859-138586-2026", {stepError("HTTP 500")}, "Failed: HTTP 500", true, 1},
      {"0002859-138587-2026", {stepError("SESSION", "sessionEnded")}, "Failed: Portal session expired — log in again", false, 1},
  };
  for (const Case& c : cases) {
    bridge.clear();
    PortalAnswers page(app, bridge, c.answers);
    CreatedExpPdf pdf = saveCreatedExpPdf(app, templates, c.exp, "INV-1");
    EXPECT_EQ(pdf.rowText, c.rowText) << c.exp;
    EXPECT_EQ(pdf.sessionLasts, c.sessionLasts) << c.exp;
    EXPECT_EQ(fetches().size(), c.fetches) << c.exp;
  }
  EXPECT_EQ(namesIn(pdfDir()), std::vector<std::string>{"2859-138585-INV-1.pdf"});
}

TEST_F(DlRun, DlStartNeedsARowThatIsNotDone) {
  // An empty list and a list of finished rows are refused alike, and before any job begins.
  for (auto rows : {std::vector<DlRow>{}, std::vector<DlRow>{row("1", "2", "2026", "", RowState::done)}}) {
    setList(rows);
    auto started = app.call("dlStart", json::object());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Nothing to download");
    EXPECT_FALSE(jobRunning());
  }
  // A failed row counts as work to do, so the refusal that follows can only come from the job
  // begun on the next line.
  setList({row("1", "2", "2026", "", RowState::failed)});
  ASSERT_TRUE(app.begin("issue"));
  auto started = app.call("dlStart", json::object());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Another job is running");
}

TEST_F(DlRun, ARunWorksThroughTheListAndSavesItAfterEveryRow) {
  // The reported session replaces the 55 set by the fixture, which the address of the first fetch
  // confirms.
  portalPage(R"(,"session":"77")");
  fs::create_directories(pdfDir());
  std::ofstream(pdfDir() / "EXP_000002_2026_old.pdf") << "%PDF-1.4";
  setList({row("1", "1", "2026", "", RowState::done), row("1", "2", "2026"), row("1", "3", "2026", "K3", RowState::failed),
           row("1", "4", "2026")});
  std::string pdf = pdfShowing("three");
  // Two answers serve three open rows: the second row is settled by the file already in the
  // folder, so they go to the third and fourth.
  PortalAnswers page(app, bridge, {pdfAnswer(pdf), stepError("HTTP 500")});
  ASSERT_TRUE(app.call("dlStart", json::object()));
  ASSERT_TRUE(eventually([&] { return !jobRunning(); }, 10s));

  // The finished first row is passed over and keeps its empty `Msg` and `File`. A row that gets
  // done has the file name in both, whether fetched or found, while a failed one has its reason in
  // `Msg` and no `File`.
  std::vector<DlRow> want = {
      {"1", "1", "2026", "", RowState::done, "", ""},
      {"1", "2", "2026", "", RowState::done, "EXP_000002_2026_old.pdf", "EXP_000002_2026_old.pdf"},
      {"1", "3", "2026", "K3", RowState::done, "EXP_000003_2026_K3.pdf", "EXP_000003_2026_K3.pdf"},
      {"1", "4", "2026", "", RowState::failed, "HTTP 500", ""},
  };
  EXPECT_EQ(list(), want);
  EXPECT_EQ(dlRowsFromJSON(json::parse(readFile(temp.data() / kDlListFile))), want);
  EXPECT_EQ(readFile(pdfDir() / "EXP_000003_2026_K3.pdf"), pdf);
  ASSERT_EQ(fetches().size(), 2u);
  EXPECT_NE(fetches()[0].find("f?p=112:482:77:::"), std::string::npos) << "the session of the page report";
  EXPECT_EQ(lastLog(), (std::pair<std::string, std::string>{
                           "ok", "PDF finished — 2 saved, 1 failed · Folder: " + pdfDir().string()}));
  json run = testing::snapshot(app)["run"];
  // The totals cover the rows the run took on, so the one that was done beforehand is not in the
  // 3. The PDF found in the folder counts as done.
  EXPECT_EQ((json{run["rows"], run["done"], run["failed"], run["end"]}), (json{3, 2, 1, "finished"}));
}

// The second row stays pending rather than failed, so a later run can take it up. The totals still
// show 2 rows, of which 1 failed.
TEST_F(DlRun, AnExpiredSessionEndsTheRunAfterThatRow) {
  portalPage("");
  setList({row("1", "1", "2026"), row("1", "2", "2026")});
  PortalAnswers page(app, bridge, {stepError("SESSION", "sessionEnded")});
  ASSERT_TRUE(app.call("dlStart", json::object()));
  ASSERT_TRUE(eventually([&] { return !jobRunning(); }, 10s));
  EXPECT_EQ(list(), (std::vector<DlRow>{{"1", "1", "2026", "", RowState::failed, "Portal session expired — log in again"},
                                        row("1", "2", "2026")}));
  EXPECT_EQ(fetches().size(), 1u);
  EXPECT_EQ(lastLog().second, "PDF finished — 0 saved, 1 failed · Folder: " + pdfDir().string());
  json run = testing::snapshot(app)["run"];
  EXPECT_EQ((json{run["rows"], run["failed"], run["end"]}), (json{2, 1, "sessionExpired"}));
}

// No `PortalAnswers` here: the test gives the answer itself, which holds the first row in its
// fetch until the stop has been asked for.
TEST_F(DlRun, AStopLetsTheCurrentRowFinish) {
  portalPage("");
  setList({row("1", "1", "2026", "K"), row("1", "2", "2026")});
  ASSERT_TRUE(app.call("dlStart", json::object()));
  ASSERT_TRUE(eventually([&] { return fetches().size() == 1; }));
  ASSERT_TRUE(app.call("stop", json::object()));
  {
    auto host = app.lockState();
    // The step is still waiting after the stop, so the stop has not cancelled the fetch under way.
    ASSERT_EQ(host->steps.size(), 1u);
  }
  int64_t id;
  {
    auto host = app.lockState();
    // With a single step waiting, the latest id is that step's. The block releases the state lock
    // before the answer is delivered.
    id = host->stepID;
  }
  app.deliverStep(id, pdfAnswer(pdfShowing("x")));
  ASSERT_TRUE(eventually([&] { return !jobRunning(); }, 5s));
  EXPECT_EQ(list()[0].Status, RowState::done);
  EXPECT_EQ(list()[1].Status, RowState::pending);
  auto lines = logs();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], (std::pair<std::string, std::string>{"warn", "Stopped"}));
  EXPECT_EQ(lines.back().second, "PDF finished — 1 saved, 0 failed · Folder: " + pdfDir().string());
}

TEST_F(DlRun, ARunWithoutAUsablePortalSessionEndsBeforeAnyRow) {
  // In both cases `dlStart` itself succeeds, and the error appears in the log once the job's task
  // finds no usable session. The login page counts even though session 55 is known. In the second
  // case the page is a portal page without a session.
  struct Case {
    const char* report;
    std::string hostSession;
    const char* error;
  } cases[] = {
      {R"(,"isLogin":true,"session":"9")", "55", "Log in to the portal first"},
      {"", "", "Portal session not found — open any portal page and run again"},
  };
  for (const Case& c : cases) {
    portalPage(c.report);
    {
      // Set after the page report, so that the session the report carries does not replace the one
      // this case needs.
      auto host = app.lockState();
      host->session = c.hostSession;
    }
    setList({row("1", "1", "2026")});
    ASSERT_TRUE(app.call("dlStart", json::object()));
    ASSERT_TRUE(eventually([&] { return !jobRunning(); }));
    EXPECT_EQ(lastLog(), (std::pair<std::string, std::string>{"error", c.error}));
    EXPECT_EQ(list(), std::vector<DlRow>{row("1", "1", "2026")});
    EXPECT_TRUE(fetches().empty());
  }
}

TEST_F(DlRun, OffThePortalTheSessionComesFromThePortalStartPage) {
  {
    auto host = app.lockState();
    host->session.clear();
  }
  // The call waits until a portal page reports in, so it runs on another thread while the test
  // plays the page's part.
  auto ensured = std::async(std::launch::async, [&] { return ensurePortalSession(app); });
  ASSERT_TRUE(eventually([&] { return !bridge.texts("navigate").empty(); }));
  // The start address keeps the application number and drops the page and the session, since no
  // session is known yet.
  EXPECT_EQ(bridge.texts("navigate"), std::vector<std::string>{"http://127.0.0.1:4567/ords/f?p=112"});
  portalPage(R"(,"session":"88")");
  auto result = ensured.get();
  EXPECT_TRUE(result) << result.error();
  auto host = app.lockState();
  EXPECT_EQ(host->session, "88");
}

TEST_F(DlRun, OpenFolderCreatesTheFolderAndShowsIt) {
  FakeOpener opener(temp.path / "bin");
  // A `which` that is unknown or absent falls back to the output folder itself. The output folder
  // is removed before each case, so finding the folder afterwards proves that the command created
  // it along with its parent.
  struct Case {
    json args;
    fs::path folder;
  } cases[] = {
      {{{"which", "pdf"}}, outDir() / "PDF"},
      {{{"which", "results"}}, outDir() / "Results"},
      {{{"which", "other"}}, outDir()},
      {json::object(), outDir()},
  };
  for (const Case& c : cases) {
    fs::remove_all(outDir());
    auto answer = app.call("openFolder", c.args);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, json(true));
    EXPECT_EQ(opener.taken(), pathText(c.folder)) << c.args;
    EXPECT_TRUE(fs::is_directory(c.folder)) << c.args;
  }
}

}  // namespace
}  // namespace formiqa
