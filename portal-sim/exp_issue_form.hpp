// The items of page 419, shared by the page's markup and its Create processing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "apex_items.hpp"

enum class ItemKind { Text, Textarea, Select, Date, Display };

struct IssueItem {
  std::string id;
  std::string label;  // as printed, a trailing colon included where the page has one
  ItemKind kind = ItemKind::Text;
  bool required = false;
  bool numeric = false;
  std::string help;
  const std::vector<ListEntry>* entries = nullptr;  // select lists
  int buildMs = 0;                                  // date pickers: when the inner input appears
  bool slowDate = false;                            // built when the portal's slow date picker is
};

// Every labelled item of the form, in page order. The contract lookup's hidden
// P419_CONTRACT_ID is not among them.
const std::vector<IssueItem>& issueItems();
const IssueItem& issueItem(const std::string& id);

// The ids of the number items (Quantity and the amounts), in page order.
std::vector<std::string> issueAmountItems();

// The label as messages and the ledger name it: "Frieght:" is "Frieght".
std::string plainLabel(const IssueItem& item);

// APEX's validation messages for the submitted values, in page order; empty when the form is good.
std::vector<std::string> validateIssue(const std::map<std::string, std::string>& values);
