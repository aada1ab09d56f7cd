/*
 * Serves the commands that show and edit the `dup` member of config.json. Set and reset share one
 * path: setEdit or resetEdit checks the arguments and returns an Edit, then applyEdit hands it to
 * changeOverride under the tool's lock, replaces the configuration in force and answers with a
 * fresh view. The view compares values with defaultDup(), so "changed" means a different value,
 * not mere presence in the file. When config.json does not load, the configuration in force stands
 * in for it.
 */
#include "tools/duplicate/dup_settings.h"

#include "app/commands.h"
#include "app/files.h"
#include "common/text_format.h"
#include "tools/sheet/config_settings.h"
#include "tools/sheet/override_reader.h"
#include "tools/sheet/sheet_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kMember = "dup";
constexpr const char* kFieldList = "fields";
constexpr const char* kWhileRunning = "Settings cannot change while Duplicate Reporting runs — stop it first";
constexpr size_t kMaxHeadings = 10;

// Bounds are in milliseconds. A wait added here also needs a branch in waitOf and a comparison in
// the "all" case of resetEdit; without the branch, waitOf would answer with RowGap.
const WaitSetting kWaits[] = {
    {"page_wait", "Wait for the page and for Search", {1000, 300000}},
    {"save_wait", "Wait for the answer to Apply Changes", {1000, 300000}},
    {"date_wait", "Wait for the dates of a row", {1000, 120000}},
    {"row_gap", "Pause between rows", {0, 120000}},
};
// The first text of a pair is the value stored and accepted, the second the label shown: "num" is
// a valid kind, and a refusal lists "Number".
const std::vector<std::pair<std::string, std::string>> kKinds = {
    {"num", "Number"}, {"text", "Text"}, {"date", "Date"}, {"select", "List"}};
const std::vector<std::pair<std::string, std::string>> kModes = {{"ready", "When the portal is ready"},
                                                                  {"fixed", "Fixed pauses"}};

// One checked change, built before anything is written. `change` edits the member's JSON, and
// `holds` is asked about the configuration merged from the result, so an edit is judged by its
// effect on a run and not by the JSON it wrote.
struct Edit {
  MemberChange change;
  std::function<bool(const DupCfg&)> holds;
  std::string what;  // for the log
};

// The last return takes row_gap and every unknown key alike, so callers pass keys found in kWaits.
int64_t waitOf(const DupCfg& cfg, std::string_view key) {
  if (key == "page_wait") return cfg.PageWait;
  if (key == "save_wait") return cfg.SaveWait;
  if (key == "date_wait") return cfg.DateWait;
  return cfg.RowGap;
}

// What the next run works with: config.json read now, else the configuration in force.
DupCfg nextRunCfg(DupTool& dup) {
  json document;
  if (loadJSON(kConfigFile, document)) return mergeDup(document, defaultDup());
  return *activeDupCfg(dup);
}

// The loaded sheet's headings, under the tool's lock; none without a sheet.
std::vector<std::string> sheetHeadings(const DupTool& dup) {
  // A job without a header row gives an empty list too, and an empty list turns the heading checks
  // off.
  return dup.job && dup.job->Head ? *dup.job->Head : std::vector<std::string>{};
}

json viewOf(const DupCfg& cfg, const std::vector<std::string>& headings) {
  DupCfg base = defaultDup();
  json fields = json::array();
  for (size_t i = 0; i < cfg.Fields.size(); ++i) {
    const DupField& f = cfg.Fields[i];
    // Fields past the end of the built-in table have nothing to compare with and count as changed;
    // the same index test gives `builtIn`, which tells the page whether a reset is possible.
    bool changed = i >= base.Fields.size() || !(f == base.Fields[i]);
    // With no headings to search, a field is reported as found, so the view does not mark every
    // field as missing before a sheet is loaded.
    bool found = headings.empty() || headingColumn(headings, f.Cols) >= 0;
    fields.push_back({{"item", f.Item}, {"cols", f.Cols}, {"type", f.Type}, {"changed", changed},
                      {"builtIn", i < base.Fields.size()}, {"inSheet", found}});
  }
  json waits = json::array();
  for (const WaitSetting& w : kWaits) {
    int64_t value = waitOf(cfg, w.key);
    waits.push_back({{"key", w.key}, {"name", w.name}, {"value", value}, {"min", w.bounds.min},
                     {"max", w.bounds.max}, {"changed", value != waitOf(base, w.key)}});
  }
  return {{"tool", "dup"},   {"fields", fields}, {"waits", waits},
          {"waitMode", {{"value", cfg.WaitMode}, {"changed", cfg.WaitMode != base.WaitMode}}},
          {"kinds", kKinds}, {"modes", kModes},  {"headings", headings}};
}

// An APEX item: letters, digits and "_".
std::expected<std::string, std::string> checkedItem(const json& value) {
  auto item = checkedLabel(value);
  if (!item) return std::unexpected("The item cannot be empty");
  // The cast is needed because isalnum is undefined for negative char values, which bytes outside
  // ASCII can be. "P3 INV-NO" is refused at its space.
  for (char c : *item)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return std::unexpected("An item has letters, digits and _ only, as P3_INVOICE_NO");
  return item;
}

// Headings separated by ";" (or a list of them); with a sheet loaded, one of them must be its own.
std::expected<std::vector<std::string>, std::string> checkedHeadings(const json& value,
                                                                     const std::vector<std::string>& sheet) {
  // A value that is neither text nor a list leaves this empty and so ends in the "at least one"
  // refusal below.
  std::vector<std::string> given;
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    // The bound is <= so that the piece after the last ";" is taken as well. For "A;B" the first
    // pass takes "A" and sets start to 2; the second finds no ";", cuts at the size 3, takes "B"
    // and sets start to 4, which ends the loop.
    for (size_t start = 0; start <= text.size();) {
      size_t end = std::min(text.find(';', start), text.size());
      given.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  } else if (value.is_array()) {
    // An entry that is not text becomes blank, and is then dropped with the other blanks instead
    // of failing the whole list.
    for (const json& v : value) given.push_back(v.is_string() ? v.get<std::string>() : "");
  }
  std::vector<std::string> headings;
  for (const std::string& g : given)
    if (!trimSpace(g).empty()) headings.push_back(trimSpace(g));
  if (headings.empty()) return std::unexpected("Name at least one sheet heading");
  // Counted after the blanks are gone, so stray separators do not use up the limit.
  if (headings.size() > kMaxHeadings) return std::unexpected(strf("At most %d headings", kMaxHeadings));
  for (const std::string& h : headings)
    if (h.size() > kMaxLabelLength) return std::unexpected(strf("At most %d characters a heading", kMaxLabelLength));
  if (!sheet.empty() && headingColumn(sheet, headings) < 0)
    return std::unexpected("The loaded sheet has no column headed “" + headings.front() + "”");
  return headings;
}

// Edits one property of field i, which fieldIndex has already checked against the same cfg. The
// value is checked first, so a refusal leaves no Edit behind.
std::expected<Edit, std::string> fieldEdit(const DupCfg& cfg, const std::vector<std::string>& sheet, int64_t i,
                                           const std::string& key, const json& value) {
  size_t length = cfg.Fields.size();
  // The closures run after this function has returned, so they capture by value. `name` is a view
  // and must point at text that lasts; the callers below pass literals.
  auto setEntry = [length, i](std::string_view name, json v) -> MemberChange {
    return [length, i, name, v](json& member) -> std::expected<void, std::string> {
      // The length is that of the merged table, not of the list in the file, which may be shorter
      // or absent.
      json* entry = listEntry(member, kFieldList, length, static_cast<size_t>(i));
      if (!entry) return std::unexpected("config.json holds a field table Formiqa cannot change — correct it first");
      putSetting(*entry, name, v);
      return {};
    };
  };
  // Commands count fields from 0 and the log from 1, so field 18 is logged as "field 19".
  std::string what = "field " + std::to_string(i + 1) + " ";
  if (key == "item") {
    auto item = checkedItem(value);
    if (!item) return std::unexpected(item.error());
    return Edit{setEntry("item", *item), [i, t = *item](const DupCfg& c) { return c.Fields[i].Item == t; },
                what + "item " + *item};
  }
  if (key == "cols") {
    auto cols = checkedHeadings(value, sheet);
    if (!cols) return std::unexpected(cols.error());
    return Edit{setEntry("cols", *cols), [i, h = *cols](const DupCfg& c) { return c.Fields[i].Cols == h; },
                what + "headings “" + cols->front() + "”"};
  }
  if (key == "type") {
    auto type = checkedChoice(value, kKinds);
    if (!type) return std::unexpected(type.error());
    return Edit{setEntry("type", *type), [i, t = *type](const DupCfg& c) { return c.Fields[i].Type == t; },
                what + "kind " + *type};
  }
  return std::unexpected("Unknown setting");
}

// Drops any fraction, so 18.7 means field 18. The negated test also refuses NaN, for which both
// comparisons are false, and it comes before the cast because casting a double outside the
// integer's range is undefined.
std::expected<int64_t, std::string> fieldIndex(const DupCfg& cfg, const Args& args) {
  double i = std::trunc(num(args, "field"));
  if (!(i >= 0 && i < static_cast<double>(cfg.Fields.size()))) return std::unexpected("Field not found");
  return static_cast<int64_t>(i);
}

bool hasField(const Args& args) { return args.is_object() && args.contains("field"); }

std::expected<Edit, std::string> setEdit(const DupCfg& cfg, const std::vector<std::string>& sheet, const Args& args) {
  // Reading a missing key through a const JSON object is not allowed, hence the test first; a
  // missing value goes on to the checks as null.
  json value = args.is_object() && args.contains("value") ? args["value"] : json(nullptr);
  std::string key = str(args, "key");
  // The presence of `field` picks the table: with it, a key such as "page_wait" is unknown, and
  // without it, "item" is.
  if (hasField(args)) {
    auto i = fieldIndex(cfg, args);
    if (!i) return std::unexpected(i.error());
    return fieldEdit(cfg, sheet, *i, key, value);
  }
  if (key == "wait_mode") {
    auto mode = checkedChoice(value, kModes);
    if (!mode) return std::unexpected(mode.error());
    return Edit{puttingSetting(key, *mode), [m = *mode](const DupCfg& c) { return c.WaitMode == m; }, "wait mode " + *mode};
  }
  if (const WaitSetting* w = findWait(kWaits, key)) {
    auto ms = checkedWait(value, w->bounds);
    if (!ms) return std::unexpected(ms.error());
    return Edit{puttingSetting(key, *ms), [key, ms = *ms](const DupCfg& c) { return waitOf(c, key) == ms; },
                std::string(w->name) + " " + std::to_string(*ms) + " ms"};
  }
  return std::unexpected("Unknown setting");
}

std::expected<Edit, std::string> resetEdit(const DupCfg& cfg, const Args& args) {
  DupCfg base = defaultDup();
  // Erases the settings this view can change and leaves the rest of the member, such as ack_item,
  // in place. That is why `holds` compares these settings one by one and not the whole
  // configuration.
  if (isTrue(args, "all")) {
    std::vector<std::string> keys = {kFieldList, "wait_mode"};
    for (const WaitSetting& w : kWaits) keys.push_back(w.key);
    auto holds = [base](const DupCfg& c) {
      return c.Fields == base.Fields && c.WaitMode == base.WaitMode && c.PageWait == base.PageWait &&
             c.SaveWait == base.SaveWait && c.DateWait == base.DateWait && c.RowGap == base.RowGap;
    };
    return Edit{erasingSettings(keys), holds, "every setting back to its built-in value"};
  }
  if (hasField(args)) {
    auto i = fieldIndex(cfg, args);
    if (!i) return std::unexpected(i.error());
    // Fields added beyond the built-in table have no counterpart in `base`, and base.Fields[i] in
    // `holds` relies on this check.
    if (static_cast<size_t>(*i) >= base.Fields.size())
      return std::unexpected("This field has no built-in value to go back to");
    size_t length = cfg.Fields.size(), builtIn = base.Fields.size();
    MemberChange change = [length, i = *i, builtIn](json& member) -> std::expected<void, std::string> {
      json* entry = listEntry(member, kFieldList, length, static_cast<size_t>(i));
      if (!entry) return std::unexpected("config.json holds a field table Formiqa cannot change — correct it first");
      for (const char* key : {"cols", "item", "type"}) eraseSetting(*entry, key);
      // Must follow the erasing, since it works on the list as the erasing leaves it.
      dropUnchangedList(member, kFieldList, builtIn);
      return {};
    };
    auto holds = [i = *i, base](const DupCfg& c) { return c.Fields[i] == base.Fields[i]; };
    return Edit{change, holds, "field " + std::to_string(*i + 1) + " back to its built-in value"};
  }
  std::string key = str(args, "key");
  std::function<bool(const DupCfg&)> holds;
  // The key is checked while the predicate is chosen, so waitOf is not reached with an unknown
  // one.
  if (key == "wait_mode") holds = [base](const DupCfg& c) { return c.WaitMode == base.WaitMode; };
  else if (findWait(kWaits, key)) holds = [base, key](const DupCfg& c) { return waitOf(c, key) == waitOf(base, key); };
  else return std::unexpected("Unknown setting");
  return Edit{erasingSettings({key}), holds, key + " back to its built-in value"};
}

bool dupRuns(DupTool& dup) {
  return dup.app.runningJob() == "dup";
}

using MakeEdit = std::function<std::expected<Edit, std::string>(const DupCfg&, const std::vector<std::string>&)>;

// Makes the change under the tool's lock, under which a run starts too: a run takes either the
// configuration before the change or the one after it, and no change is made while a run goes.
Result<json> applyEdit(DupTool& dup, const MakeEdit& make) {
  // Both are filled under the lock and used after it, so that logging does not hold up others
  // waiting for dup.mu.
  std::string what;
  json view;
  {
    std::lock_guard lock(dup.mu);
    if (dupRuns(dup)) return std::unexpected(kWhileRunning);
    json document;
    // dup.cfg can still be null here, in which case the built-in values are the starting point.
    DupCfg current = loadJSON(kConfigFile, document) ? mergeDup(document, defaultDup())
                                                     : (dup.cfg ? *dup.cfg : defaultDup());
    std::vector<std::string> sheet = sheetHeadings(dup);
    // The edit is made from the configuration and headings read under this same lock, so its field
    // index and heading check match what is being changed.
    auto edit = make(current, sheet);
    if (!edit) return std::unexpected(edit.error());
    // Merges with the built-in values just as the configuration put in force below is merged, so
    // the check sees what a run would.
    auto takesEffect = [&edit](const json& changed) { return edit->holds(mergeDup(changed, defaultDup())); };
    auto changed = changeOverride(kMember, edit->change, takesEffect);
    if (!changed) return std::unexpected(changed.error());
    // A new object replaces the old one and neither is modified, so whoever still holds the former
    // pointer keeps a consistent configuration. A failed change has returned by now and leaves
    // dup.cfg as it was.
    auto cfg = std::make_shared<const DupCfg>(mergeDup(*changed, defaultDup()));
    dup.cfg = cfg;
    what = edit->what;
    view = viewOf(*cfg, sheet);
  }
  dup.app.log("info", "Duplicate settings: %s", what);
  return view;
}

Result<json> dupSettings(DupTool& dup, const Args&) {
  // config.json is read before the lock is taken; the lock is needed for the job's headings.
  DupCfg cfg = nextRunCfg(dup);
  std::lock_guard lock(dup.mu);
  return viewOf(cfg, sheetHeadings(dup));
}

}  // namespace

void addDupSettingsCommands(DupTool& dup) {
  dup.app.addCommand("dupSettings", [&dup](App&, const Args& args) { return dupSettings(dup, args); });
  dup.app.addCommand("dupSettingSet", [&dup](App&, const Args& args) {
    // Capturing args by reference works because applyEdit calls this before it returns. `dup` is
    // captured by reference for as long as the command stays registered, so the tool must live
    // that long.
    return applyEdit(dup, [&args](const DupCfg& cfg, const std::vector<std::string>& sheet) {
      return setEdit(cfg, sheet, args);
    });
  });
  dup.app.addCommand("dupSettingReset", [&dup](App&, const Args& args) {
    return applyEdit(dup, [&args](const DupCfg& cfg, const std::vector<std::string>&) { return resetEdit(cfg, args); });
  });
}

}  // namespace formiqa
