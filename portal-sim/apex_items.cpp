/*
 * Builds the HTML of single form controls as strings. The functions share the same small helpers,
 * so that item values, option texts and labels pass through escapeHtml before they enter the
 * markup. Each function returns a finished fragment and keeps no state.
 */
#include "apex_items.hpp"

#include "html_text.hpp"

namespace {

// The browser posts a control under its name, while scripts find it by id, so both carry the item
// id.
std::string idAndName(const std::string& itemId) {
  return "id=\"" + itemId + "\" name=\"" + itemId + "\"";
}

std::string option(const std::string& value, const std::string& text, bool selected) {
  return "<option value=\"" + escapeHtml(value) + "\"" + (selected ? " selected=\"selected\"" : "") + ">" +
         escapeHtml(text) + "</option>";
}

std::string disabledAttribute(bool disabled) { return disabled ? " disabled=\"disabled\"" : ""; }

}  // namespace

std::string textItem(const std::string& itemId, const std::string& value, bool disabled) {
  return "<input type=\"text\" " + idAndName(itemId) + " class=\"text_field apex-item-text\" value=\"" +
         escapeHtml(value) + "\" size=\"30\"" + disabledAttribute(disabled) + ">";
}

std::string readOnlyItem(const std::string& itemId, const std::string& value) {
  // Unlike a disabled control, a readonly one is still posted with the form.
  return "<input type=\"text\" " + idAndName(itemId) + " class=\"text_field apex-item-text\" value=\"" +
         escapeHtml(value) + "\" size=\"12\" readonly=\"readonly\">";
}

std::string textareaItem(const std::string& itemId, int maxLength, const std::string& value) {
  std::string size = std::to_string(maxLength);
  return "<textarea " + idAndName(itemId) + " class=\"textarea apex-item-textarea\" rows=\"3\" cols=\"40\" maxlength=\"" +
         size + "\">" + escapeHtml(value) + "</textarea>"
         "<div class=\"apex-item-textarea-counter\"><span id=\"" + itemId +
         "_CHAR_COUNT\" class=\"apex-item-textarea-counter--length\">" + std::to_string(value.size()) + "</span> of "
         "<span class=\"apex-item-textarea-counter--size\">" + size + "</span></div>";
}

std::string selectItem(const std::string& itemId, const std::vector<ListEntry>& entries,
                       const std::string& selected, bool disabled) {
  std::string html = "<select " + idAndName(itemId) + " class=\"selectlist apex-item-select\" size=\"1\"" +
                     disabledAttribute(disabled) + ">" +
                     option("", "- Select -", selected.empty());
  for (const ListEntry& entry : entries) {
    // FOB is shown as "FOB - Free On Board" but posts just "FOB".
    html += option(entry.code, entry.code + " - " + entry.name, entry.code == selected);
  }
  return html + "</select>";
}

std::string checkboxItem(const std::string& itemId, const std::string& value, const std::string& text,
                         bool checked) {
  // Ids must be unique on the page, so the group takes the item id and the box adds "_0", which
  // the label points to. The box keeps the plain item id as its name; left unchecked, it posts
  // nothing.
  return "<div id=\"" + itemId + "\" class=\"checkbox_group apex-item-checkbox\" role=\"group\">"
         "<div class=\"apex-item-option\"><input type=\"checkbox\" id=\"" + itemId + "_0\" name=\"" + itemId +
         "\" value=\"" + escapeHtml(value) + "\"" + (checked ? " checked=\"checked\"" : "") + "><label for=\"" + itemId + "_0\">" + escapeHtml(text) +
         "</label></div></div>";
}

std::string dateItem(const std::string& itemId, int buildMs, const std::string& value, bool disabled) {
  // No input is written here: the value, the build delay and the disabled state travel as
  // attributes for the page script that builds the picker.
  return "<oj-input-date id=\"" + itemId + "\" class=\"apex-jet-component apex-item-datepicker-jet\" "
         "data-format=\"DD/MM/YYYY\" value=\"" + escapeHtml(value) + "\" data-sim-build-ms=\"" + std::to_string(buildMs) +
         "\"" + disabledAttribute(disabled) + "></oj-input-date>";
}
