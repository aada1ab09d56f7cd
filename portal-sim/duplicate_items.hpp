// The items of page 3 (Duplicate Reporting), shared by the page's markup and its
// Apply Changes processing.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "apex_items.hpp"

enum class DupKind { Text, Number, Select, Date };

struct DupItem {
  std::string id;
  std::string label;  // as printed, a trailing colon included where the page has one
  DupKind kind = DupKind::Text;
  bool required = false;
  std::string note;                                 // printed after the label
  const std::vector<ListEntry>* entries = nullptr;  // select lists
  bool slowDate = false;                            // the picker that builds late (--slow-date-ms)
};

// The reported items in page order, two to a row on the page.
const std::vector<DupItem>& duplicateItems();
bool isDuplicateItem(const std::string& id);
// The ids of the number items (Quantity and the amounts), in page order.
std::vector<std::string> dupAmountItems();

// The acknowledge box: a checkbox group whose one box (P3_DUP_FLAG_0) submits "Y".
inline constexpr const char* dupFlagItem = "P3_DUP_FLAG";
inline constexpr const char* dupFlagLabel = "Duplicate Received";

// APEX's validation messages for an Apply Changes, in page order; empty when the values are good.
// Disabled items are not submitted and not checked.
std::vector<std::string> validateDuplicate(const std::map<std::string, std::string>& values,
                                           const std::set<std::string>& disabled);
