/*
 * Turns the panel's requests into edits of one member of config.json and reports the resulting
 * configuration as JSON. A set or reset request is first resolved into an Edit, which pairs a
 * change to the stored JSON with a test on the configuration read back from it. applyEdit builds
 * and applies that Edit under issue.mu, replaces issue.cfg from the document it gets back, and
 * answers with a fresh view. Refusals travel as text in std::expected and return before issue.cfg
 * is assigned. Columns count from 1 in the view and from 0 in the configuration, while fields
 * count from 0 in requests too.
 */
#include "tools/issue/issue_settings.h"

#include "app/commands.h"
#include "tools/sheet/config_settings.h"

#include <algorithm>
#include <cmath>

namespace formiqa {

using nlohmann::json;

namespace {

constexpr const char* kMember = "filler";
constexpr const char* kFieldList = "field_map";
constexpr const char* kWhileRunning = "Settings cannot change while EXP Issue runs — stop it first";

// Each key is both the name the panel sends and the member name in config.json; the bounds are in
// milliseconds and inclusive. A new row also needs its own branch in waitOf and a comparison in
// resetAll.
const WaitSetting kWaits[] = {
    {"contract_wait", "Wait after the contract number", {100, 120000}},
    {"result_wait", "Wait for the new EXP number", {1000, 300000}},
    {"row_gap", "Pause between rows", {0, 120000}},
};
// The first of each pair is the value stored, the second the name shown, which is also what a
// refusal lists.
const std::vector<std::pair<std::string, std::string>> kKinds = {{"text", "Text"}, {"select", "List"}, {"date", "Date"}};
const std::vector<std::pair<std::string, std::string>> kModes = {{"ready", "When the portal is ready"},
                                                                  {"fixed", "Fixed pauses"}};

// What one change does to the member `filler`, and how the configuration read back shows it.
struct Edit {
  MemberChange change;
  // Asked of the configuration merged from the changed document, not of the JSON: an override can
  // be written and still be dropped by the reader.
  std::function<bool(const FillerCfg&)> holds;
  std::string what;  // for the log
};

// Any key other than the first two yields RowGap, so callers pass only keys that come from kWaits
// or that findWait has accepted.
int64_t waitOf(const FillerCfg& cfg, std::string_view key) {
  if (key == "contract_wait") return cfg.ContractWait;
  if (key == "result_wait") return cfg.ResultWait;
  return cfg.RowGap;
}

// The loaded sheet's columns: its widest row, headings included; 0 without a sheet.
int64_t sheetWidth(const IssueTool& issue) {
  if (!issue.job) return 0;
  size_t width = issue.job->Head ? issue.job->Head->size() : 0;
  // Rows may be longer than the headings: five headings and a row of seven cells give 7.
  for (const auto& row : issue.job->Rows) width = std::max(width, row.size());
  return static_cast<int64_t>(width);
}

json columnsView(const IssueTool& issue) {
  json columns = json::array();
  int64_t width = sheetWidth(issue);
  // Without a sheet the width is 0, so the body, which dereferences issue.job, does not run.
  for (int64_t c = 0; c < width; ++c) {
    std::string heading = issue.job->Head ? cellAt(*issue.job->Head, c) : "";
    columns.push_back({{"n", c + 1}, {"name", columnLetters(c) + (heading.empty() ? "" : " · " + heading)}});
  }
  return columns;
}

// The caller must hold issue.mu, as cfg and job are read here without locking.
json viewLocked(const IssueTool& issue) {
  const FillerCfg& cfg = issue.cfg;
  // "changed" compares values with the built-in ones, so an override that repeats the built-in
  // value shows as unchanged.
  FillerCfg base = defaultFiller();
  json fields = json::array();
  for (size_t i = 0; i < cfg.Fields.size(); ++i) {
    const Field& f = cfg.Fields[i];
    // A field past the built-in list has nothing to compare with and counts as changed; testing i
    // first also keeps base.Fields[i] in range.
    bool changed = i >= base.Fields.size() || !(f == base.Fields[i]);
    fields.push_back({{"label", f.Label}, {"col", f.Col + 1}, {"type", f.Type}, {"changed", changed},
                      {"builtIn", i < base.Fields.size()}});
  }
  json waits = json::array();
  for (const WaitSetting& w : kWaits) {
    int64_t value = waitOf(cfg, w.key);
    waits.push_back({{"key", w.key}, {"name", w.name}, {"value", value}, {"min", w.bounds.min},
                     {"max", w.bounds.max}, {"changed", value != waitOf(base, w.key)}});
  }
  json contract = {{"label", cfg.ContractLabel}, {"col", cfg.ContractCol + 1},
                   {"labelChanged", cfg.ContractLabel != base.ContractLabel},
                   {"colChanged", cfg.ContractCol != base.ContractCol}};
  return {{"tool", "issue"},     {"contract", contract}, {"fields", fields},
          {"waits", waits},      {"waitMode", {{"value", cfg.WaitMode}, {"changed", cfg.WaitMode != base.WaitMode}}},
          {"kinds", kKinds},     {"modes", kModes},
          {"columns", columnsView(issue)}};
}

// Expects an index that fieldIndex has already checked against the same configuration.
std::expected<Edit, std::string> fieldEdit(const IssueTool& issue, int64_t i, const std::string& key, const json& value) {
  size_t length = issue.cfg.Fields.size();
  // The change runs after this function has returned, so it holds its own copy of the value; the
  // name is only a view and must come from a string literal.
  auto setEntry = [length, i](std::string_view name, json v) -> MemberChange {
    return [length, i, name, v](json& member) -> std::expected<void, std::string> {
      // The length is that of the list in force, so a list absent from config.json is filled out
      // to it: a shorter one would drop the fields after its end.
      json* entry = listEntry(member, kFieldList, length, static_cast<size_t>(i));
      if (!entry) return std::unexpected("config.json holds a field map Formiqa cannot change — correct it first");
      putSetting(*entry, name, v);
      return {};
    };
  };
  std::string what = "field " + std::to_string(i + 1) + " ";
  if (key == "label") {
    auto label = checkedLabel(value);
    if (!label) return std::unexpected(label.error());
    return Edit{setEntry("label", *label), [i, l = *label](const FillerCfg& c) { return c.Fields[i].Label == l; },
                what + "label “" + *label + "”"};
  }
  if (key == "col") {
    // Gives a zero-based column: "E" or 5 becomes 4. With a sheet loaded its width is the limit,
    // so five columns refuse "F".
    auto col = checkedColumn(value, sheetWidth(issue));
    if (!col) return std::unexpected(col.error());
    return Edit{setEntry("col", *col), [i, n = *col](const FillerCfg& c) { return c.Fields[i].Col == n; },
                what + "column " + columnLetters(*col)};
  }
  if (key == "type") {
    auto type = checkedChoice(value, kKinds);
    if (!type) return std::unexpected(type.error());
    return Edit{setEntry("type", *type), [i, t = *type](const FillerCfg& c) { return c.Fields[i].Type == t; },
                what + "kind " + *type};
  }
  return std::unexpected("Unknown setting");
}

// Here the key is itself the member name written, so a key matching no branch must be refused
// rather than stored.
std::expected<Edit, std::string> memberEdit(const IssueTool& issue, const std::string& key, const json& value) {
  if (key == "contract_label") {
    auto label = checkedLabel(value);
    if (!label) return std::unexpected(label.error());
    return Edit{puttingSetting(key, *label), [l = *label](const FillerCfg& c) { return c.ContractLabel == l; },
                "contract label “" + *label + "”"};
  }
  if (key == "contract_col") {
    auto col = checkedColumn(value, sheetWidth(issue));
    if (!col) return std::unexpected(col.error());
    return Edit{puttingSetting(key, *col), [n = *col](const FillerCfg& c) { return c.ContractCol == n; },
                "contract column " + columnLetters(*col)};
  }
  if (key == "wait_mode") {
    auto mode = checkedChoice(value, kModes);
    if (!mode) return std::unexpected(mode.error());
    return Edit{puttingSetting(key, *mode), [m = *mode](const FillerCfg& c) { return c.WaitMode == m; }, "wait mode " + *mode};
  }
  if (const WaitSetting* w = findWait(kWaits, key)) {
    auto ms = checkedWait(value, w->bounds);
    if (!ms) return std::unexpected(ms.error());
    return Edit{puttingSetting(key, *ms), [key, ms = *ms](const FillerCfg& c) { return waitOf(c, key) == ms; },
                std::string(w->name) + " " + std::to_string(*ms) + " ms"};
  }
  return std::unexpected("Unknown setting");
}

// The field's index in the configuration in force, from the panel's `field`.
std::expected<int64_t, std::string> fieldIndex(const IssueTool& issue, const Args& args) {
  double i = std::trunc(num(args, "field"));
  // Phrased as a negated range test so that NaN is refused as well, and placed before the cast,
  // which is undefined for a double that does not fit. Truncation makes 6.9 field 6.
  if (!(i >= 0 && i < static_cast<double>(issue.cfg.Fields.size()))) return std::unexpected("Field not found");
  return static_cast<int64_t>(i);
}

std::expected<Edit, std::string> setEdit(const IssueTool& issue, const Args& args) {
  // A missing value becomes null and is left to the check for its key; contains comes first
  // because reading an absent key from a const json is undefined.
  json value = args.is_object() && args.contains("value") ? args["value"] : json(nullptr);
  std::string key = str(args, "key");
  // The mere presence of "field" selects the field map, whatever the key says.
  if (!args.is_object() || !args.contains("field")) return memberEdit(issue, key, value);
  auto i = fieldIndex(issue, args);
  if (!i) return std::unexpected(i.error());
  return fieldEdit(issue, *i, key, value);
}

// The shown settings back at their built-in values; the members the view does not show stay.
Edit resetAll() {
  // These keys and the comparisons in holds must cover the same settings. Whole configurations are
  // not compared, because a kept member such as header_rows may differ from its built-in value.
  std::vector<std::string> keys = {kFieldList, "contract_label", "contract_col", "wait_mode"};
  for (const WaitSetting& w : kWaits) keys.push_back(w.key);
  auto holds = [](const FillerCfg& c) {
    FillerCfg base = defaultFiller();
    return c.Fields == base.Fields && c.ContractLabel == base.ContractLabel && c.ContractCol == base.ContractCol &&
           c.WaitMode == base.WaitMode && c.ContractWait == base.ContractWait && c.ResultWait == base.ResultWait &&
           c.RowGap == base.RowGap;
  };
  return {erasingSettings(keys), holds, "every setting back to its built-in value"};
}

std::expected<Edit, std::string> resetEdit(const IssueTool& issue, const Args& args) {
  // "all" wins over any field or key sent with it.
  if (isTrue(args, "all")) return resetAll();
  if (args.is_object() && args.contains("field")) {
    auto i = fieldIndex(issue, args);
    if (!i) return std::unexpected(i.error());
    size_t builtIn = defaultFiller().Fields.size();
    if (static_cast<size_t>(*i) >= builtIn) return std::unexpected("This field has no built-in value to go back to");
    size_t length = issue.cfg.Fields.size();
    MemberChange change = [length, i = *i, builtIn](json& member) -> std::expected<void, std::string> {
      json* entry = listEntry(member, kFieldList, length, static_cast<size_t>(i));
      if (!entry) return std::unexpected("config.json holds a field map Formiqa cannot change — correct it first");
      // The entry itself stays in the list, so the fields after it keep their positions.
      for (const char* key : {"col", "label", "type"}) eraseSetting(*entry, key);
      // Once no entry overrides anything, the list is removed too; while another field still has
      // an override, it stays.
      dropUnchangedList(member, kFieldList, builtIn);
      return {};
    };
    auto holds = [i = *i](const FillerCfg& c) { return c.Fields[i] == defaultFiller().Fields[i]; };
    return Edit{change, holds, "field " + std::to_string(*i + 1) + " back to its built-in value"};
  }
  std::string key = str(args, "key");
  FillerCfg base = defaultFiller();
  // Choosing the test also validates the key: one that matches no branch is refused before
  // anything is erased.
  std::function<bool(const FillerCfg&)> holds;
  if (key == "contract_label") holds = [base](const FillerCfg& c) { return c.ContractLabel == base.ContractLabel; };
  else if (key == "contract_col") holds = [base](const FillerCfg& c) { return c.ContractCol == base.ContractCol; };
  else if (key == "wait_mode") holds = [base](const FillerCfg& c) { return c.WaitMode == base.WaitMode; };
  else if (findWait(kWaits, key))
    holds = [base, key](const FillerCfg& c) {
      return waitOf(c, key) == waitOf(base, key);
    };
  else return std::unexpected("Unknown setting");
  return Edit{erasingSettings({key}), holds, key + " back to its built-in value"};
}

bool issueRuns(IssueTool& issue) {
  // Only this tool's own job blocks a change; a job of another kind does not.
  return issue.app.runningJob() == "issue";
}

// Makes the change under the tool's lock, under which a run starts too: a run takes either the
// configuration before the change or the one after it, and no change is made while a run goes.
Result<json> applyEdit(IssueTool& issue, const std::function<std::expected<Edit, std::string>(const IssueTool&)>& make) {
  // Both are filled under the lock and used after its release, so logging does not hold issue.mu.
  std::string what;
  json view;
  {
    std::lock_guard lock(issue.mu);
    if (issueRuns(issue)) return std::unexpected(kWhileRunning);
    // Runs under the lock, so the field index and sheet width are checked against the very
    // configuration being changed.
    auto edit = make(issue);
    if (!edit) return std::unexpected(edit.error());
    // Reads the document through the same merge that puts it in force below. With "row_gap":"x" in
    // the member, the merge drops every override there, the new label does not show, and the
    // change is refused.
    auto takesEffect = [&edit](const json& document) {
      FillerCfg read = mergeFiller(document, defaultFiller());
      return edit->holds(read);
    };
    auto document = changeOverride(kMember, edit->change, takesEffect);
    if (!document) return std::unexpected(document.error());
    issue.cfg = mergeFiller(*document, defaultFiller());
    what = edit->what;
    // Built before the lock is released, so the reply shows this change and not a later one.
    view = viewLocked(issue);
  }
  issue.app.log("info", "EXP Issue settings: %s", what);
  return view;
}

Result<json> issueSettings(IssueTool& issue, const Args&) {
  std::lock_guard lock(issue.mu);
  return viewLocked(issue);
}

Result<json> issueSettingSet(IssueTool& issue, const Args& args) {
  return applyEdit(issue, [&args](const IssueTool& tool) { return setEdit(tool, args); });
}

Result<json> issueSettingReset(IssueTool& issue, const Args& args) {
  return applyEdit(issue, [&args](const IssueTool& tool) { return resetEdit(tool, args); });
}

}  // namespace

void addIssueSettingsCommands(IssueTool& issue) {
  // All three commands answer with the same view, so a set or reset reply can be shown without a
  // further request.
  issue.addCommand("issueSettings", issueSettings);
  issue.addCommand("issueSettingSet", issueSettingSet);
  issue.addCommand("issueSettingReset", issueSettingReset);
}

}  // namespace formiqa
