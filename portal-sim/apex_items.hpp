// The markup of APEX page items (the controls themselves, without label or layout).
#pragma once

#include <string>
#include <vector>

// One entry of a select list: returns the code, shows "code - name".
struct ListEntry {
  std::string code;
  std::string name;
};

// `disabled`: the item is shown but cannot be changed and is not submitted, as APEX renders
// an item disabled by a condition.
std::string textItem(const std::string& itemId, const std::string& value, bool disabled = false);

// A read-only text item, as APEX renders an item that may not be changed.
std::string readOnlyItem(const std::string& itemId, const std::string& value);

// A textarea with APEX's character counter under it ("0 of 500").
std::string textareaItem(const std::string& itemId, int maxLength, const std::string& value = "");

// A select list with APEX's null entry "- Select -" first; `selected` is a code.
std::string selectItem(const std::string& itemId, const std::vector<ListEntry>& entries,
                       const std::string& selected, bool disabled = false);

// A checkbox group with one box returning `value`; its box is itemId_0.
std::string checkboxItem(const std::string& itemId, const std::string& value, const std::string& text,
                         bool checked = false);

// An Oracle JET date picker: an empty oj-input-date that builds its inner input
// `buildMs` milliseconds after the page has loaded (see jet_date_script), holding `value`.
std::string dateItem(const std::string& itemId, int buildMs, const std::string& value = "", bool disabled = false);
