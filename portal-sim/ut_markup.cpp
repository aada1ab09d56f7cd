/*
 * Builds page markup by joining strings and returns it, keeping no state. Titles, labels, help and
 * message texts pass through escapeHtml here; ids, request names, bodies, buttons and controls go
 * in as they come, so the caller hands those over as finished markup. A row wraps its fields with
 * utField, and the success, error and notice areas share one alert box. Its output nests: a button
 * or a row becomes part of a region's header or body.
 */
#include "ut_markup.hpp"

#include "html_text.hpp"

// The heading's id is derived from the region's, so "R1" gives "R1_heading", which aria-labelledby
// also names. Change both together, or the region loses its accessible name.
std::string utRegion(const std::string& id, const std::string& title, const std::string& body,
                     const std::string& buttons) {
  return "<div class=\"t-Region t-Region--scrollBody\" id=\"" + id + "\" role=\"group\" aria-labelledby=\"" +
         id + "_heading\">\n"
         "<div class=\"t-Region-header\">\n"
         "<div class=\"t-Region-headerItems t-Region-headerItems--title\"><h2 class=\"t-Region-title\" id=\"" +
         id + "_heading\">" + escapeHtml(title) + "</h2></div>\n"
         "<div class=\"t-Region-headerItems t-Region-headerItems--buttons\">" + buttons + "</div>\n"
         "</div>\n"
         "<div class=\"t-Region-bodyWrap\"><div class=\"t-Region-body\">\n" + body +
         "</div></div>\n"
         "</div>\n";
}

std::string utField(const UtField& field) {
  // The asterisk is hidden from screen readers, so the control's own markup has to tell them that
  // the item is required.
  std::string required = field.required ? "<span class=\"t-Form-required\" aria-hidden=\"true\">*</span>" : "";
  std::string help = field.help.empty() ? "" : "<span class=\"t-Form-inlineHelp\">" + escapeHtml(field.help) + "</span>";
  // Every id here grows from itemId: "P1_X" gives "P1_X_CONTAINER", "P1_X_LABEL" and
  // "P1_X_error_placeholder". The label points at itemId itself, so the control must carry exactly
  // that id.
  return "<div class=\"t-Form-fieldContainer rel-col apex-item-wrapper\" id=\"" + field.itemId + "_CONTAINER\">\n"
         "<div class=\"t-Form-labelContainer\"><label for=\"" + field.itemId + "\" id=\"" + field.itemId +
         "_LABEL\" class=\"t-Form-label\">" + escapeHtml(field.label) + "</label>" + required + "</div>\n"
         "<div class=\"t-Form-inputContainer\"><div class=\"t-Form-itemWrapper\">" + field.control + "</div>" + help +
         "<span id=\"" + field.itemId + "_error_placeholder\" class=\"a-Form-error\"></span></div>\n"
         "</div>\n";
}

std::string utRow(const std::vector<UtField>& fields) {
  // The grid has 12 columns and the division drops the remainder: 3 fields get 4 columns each, 5
  // fields get 2 each and leave 2 free. The row needs from 1 to 12 fields.
  std::string span = std::to_string(12 / fields.size());
  std::string html = "<div class=\"row\">\n";
  for (const UtField& field : fields) {
    html += "<div class=\"col col-" + span + " apex-col-auto\">\n" + utField(field) + "</div>\n";
  }
  return html + "</div>\n";
}

std::string utSubmitButton(const std::string& id, const std::string& label, const std::string& request,
                           bool hot) {
  std::string classes = hot ? "t-Button t-Button--hot" : "t-Button";
  // As type "button" it does not submit a form by itself; only apex.submit does. The request
  // stands inside a quoted script string, so it must be a plain name without quotes.
  return "<button onclick=\"apex.submit({request:'" + request + "'});\" class=\"" + classes +
         "\" type=\"button\" id=\"" + id + "\"><span class=\"t-Button-label\">" + escapeHtml(label) +
         "</span></button>";
}

namespace {

// `kind` completes a theme class, as "success" gives "t-Alert--success". `inner` is markup, so
// callers escape their text first.
std::string alert(const std::string& kind, const std::string& inner) {
  return "<div class=\"t-Body-alert\"><div class=\"t-Alert t-Alert--defaultIcons t-Alert--" + kind +
         " t-Alert--horizontal t-Alert--page t-Alert--colorBG\" role=\"alert\">"
         "<div class=\"t-Alert-wrap\"><div class=\"t-Alert-icon\"><span class=\"t-Icon\"></span></div>"
         "<div class=\"t-Alert-content\">" + inner + "</div></div></div></div>";
}

}  // namespace

std::string utSuccessMessage(const std::string& text) {
  // The element keeps its id with or without a text, so it can be found on the page either way.
  if (text.empty()) {
    return "<div id=\"APEX_SUCCESS_MESSAGE\" class=\"apex-page-success u-hidden\"></div>\n";
  }
  return "<div id=\"APEX_SUCCESS_MESSAGE\" class=\"apex-page-success\">" +
         alert("success", "<div class=\"t-Alert-header\"><h2 class=\"t-Alert-title\" id=\"t_Alert_Success\">" +
                              escapeHtml(text) + "</h2></div>") +
         "</div>\n";
}

std::string utErrorMessage(const std::string& text) {
  if (text.empty()) {
    return "<div id=\"APEX_ERROR_MESSAGE\" class=\"apex-page-error u-hidden\"></div>\n";
  }
  // A single message uses the same list markup as utErrorList, under a heading that is only
  // visually hidden.
  return "<div id=\"APEX_ERROR_MESSAGE\" class=\"apex-page-error\">" +
         alert("warning",
               "<div class=\"t-Alert-body\" id=\"t_Alert_Notification\"><h2 class=\"u-VisuallyHidden\">Errors</h2>"
               "<ul class=\"htmldbUlErr\"><li class=\"htmldbStdErr\">" + escapeHtml(text) + "</li></ul></div>") +
         "</div>\n";
}

std::string utErrorList(const std::vector<std::string>& texts) {
  // Only a count of 1 takes the singular. The area has the same id as utErrorMessage's, so a page
  // holds one or the other.
  std::string heading = texts.size() == 1 ? "1 error has occurred" : std::to_string(texts.size()) + " errors have occurred";
  std::string list;
  for (const std::string& text : texts) {
    list += "<li class=\"htmldbStdErr\">" + escapeHtml(text) + "</li>";
  }
  return "<div id=\"APEX_ERROR_MESSAGE\" class=\"apex-page-error\">" +
         alert("warning", "<div class=\"t-Alert-header\"><h2 class=\"t-Alert-title\">" + heading + "</h2></div>"
                          "<div class=\"t-Alert-body\" id=\"t_Alert_Notification\"><ul class=\"htmldbUlErr\">" +
                              list + "</ul></div>") +
         "</div>\n";
}

// Unlike the message areas this has no hidden form: call it only when there is a text to show.
std::string utNotice(const std::string& text) {
  return "<div id=\"t_Body_notice\" class=\"apex-page-notice\">" +
         alert("danger", "<div class=\"t-Alert-header\"><h2 class=\"t-Alert-title\" id=\"t_Alert_Notice\">" +
                             escapeHtml(text) + "</h2></div>") +
         "</div>\n";
}
