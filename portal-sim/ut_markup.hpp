// Pieces of Oracle APEX universal theme markup shared by the pages.
#pragma once

#include <string>
#include <vector>

// A region with a title bar; `buttons` goes into the header's button area.
std::string utRegion(const std::string& id, const std::string& title, const std::string& body,
                     const std::string& buttons = "");

// One page item in the field container layout: its label beside its control.
struct UtField {
  std::string itemId;
  std::string label;
  std::string control;    // the item's own markup (apex_items.hpp)
  std::string help;       // inline help under the control, empty for none
  bool required = false;  // an asterisk after the label
};

std::string utField(const UtField& field);

// A grid row: the fields side by side in equal columns.
std::string utRow(const std::vector<UtField>& fields);

// A button that submits the page with `request` through apex.submit.
std::string utSubmitButton(const std::string& id, const std::string& label, const std::string& request,
                           bool hot);

// The page's message areas. Empty texts leave them hidden, as APEX renders them.
std::string utSuccessMessage(const std::string& text);
std::string utErrorMessage(const std::string& text);
// Several validation messages: a heading with their count, then the list.
std::string utErrorList(const std::vector<std::string>& texts);

// An information notice of the portal's, as the theme shows one at the top of every page: a red
// alert box, as portals announce maintenance.
std::string utNotice(const std::string& text);
