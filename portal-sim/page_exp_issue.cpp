// Page 419: EXP Issue, the form an EXP is created from. Universal theme grid,
// mostly two items to a row; the date items are JET pickers, Transport Doc Date
// a slow one (--slow-date-ms). Enter in the contract box loads the contract
// (exp_issue_script, paced by the --lookup-* options).
// The contract region's header has a "Create" button of its own (request
// CREATE_CONTRACT) before the form's Create link (request CREATE).
#include "amount_format.hpp"
#include "apex_items.hpp"
#include "apex_page.hpp"
#include "exp_issue_form.hpp"
#include "exp_issue_script.hpp"
#include "html_text.hpp"
#include "pages.hpp"
#include "portal.hpp"
#include "ut_markup.hpp"

namespace {

// Builds the input markup for one item according to its kind. A Select must have its entries set,
// as they are dereferenced here.
std::string control(const IssueItem& item, const std::string& value, int slowDateMs) {
  switch (item.kind) {
    case ItemKind::Textarea: return textareaItem(item.id, 500, value);
    case ItemKind::Select: return selectItem(item.id, *item.entries, value);
    // Only items marked slowDate follow the portal's setting; the other date items keep the build
    // time from their own definition.
    case ItemKind::Date: return dateItem(item.id, item.slowDate ? slowDateMs : item.buildMs, value);
    case ItemKind::Display: return readOnlyItem(item.id, value);
    // Text leaves the switch and is built by the return below it, which also gives the function a
    // result after the switch.
    case ItemKind::Text: break;
  }
  return textItem(item.id, value);
}

// Joins an item's definition with the request: the definition gives kind, help and required mark,
// the request gives the value. A renamed label changes only the printed text; the id stays the
// same, so posted names do not depend on --rename-label.
UtField field(const PageRequest& request, const std::string& id) {
  const IssueItem& item = issueItem(id);
  // A request may come without a portal. The fallback of 2000 equals the default of slowDateMs in
  // PortalOptions, and the label is then printed as built in.
  int slowDateMs = request.portal != nullptr ? request.portal->slowDateMs : 2000;
  std::string label = request.portal != nullptr ? request.portal->printedLabel(item.label) : item.label;
  return {item.id, label, control(item, request.item(item.id), slowDateMs), item.help, item.required};
}

std::string contractRegion(const PageRequest& request) {
  UtField contract = field(request, "P419_TOS_NO");
  // The hidden input is added to the contract box's own control, so both sit in one field. It has
  // a name and is therefore posted with the form, which carries the contract's id from one request
  // to the next.
  contract.control += "<input type=\"hidden\" id=\"P419_CONTRACT_ID\" name=\"P419_CONTRACT_ID\" value=\"" +
                      escapeHtml(request.item("P419_CONTRACT_ID")) + "\">";
  // A place for status text, empty when the page is sent. As a span it is not posted, and
  // aria-live lets screen readers announce text put in later.
  contract.control += "<span id=\"P419_TOS_NO_STATUS\" class=\"t-Form-inlineHelp\" aria-live=\"polite\"></span>";
  // Shows the same text as the form's own Create, so the two can be told apart only by id,
  // B_CREATE_CONTRACT against B_CREATE, or by the request they send.
  std::string newContract = utSubmitButton("B_CREATE_CONTRACT", "Create", "CREATE_CONTRACT", false);
  return utRegion("R_CONTRACT", "Master LC/Contract",
                  utRow({contract}) + utRow({field(request, "P419_EXPORTER"), field(request, "P419_CURRENCY"),
                                             field(request, "P419_CONTRACT_VALUE")}),
                  newContract);
}

// The account's newest EXP, as the real page shows it beside the form.
std::string lastExpRegion(const PageRequest& request) {
  // Stays empty without a portal or when the session belongs to no user; the region is still shown
  // and then says "none".
  std::optional<IssuedExp> last;
  if (request.portal != nullptr) {
    std::optional<std::string> user = request.portal->sessions.userOf(request.session);
    if (user) last = request.portal->exps.lastOf(*user);
  }
  std::string text = last ? "Last EXP issued: " + last->number.display() : "Last EXP issued: none";
  return utRegion("R_LAST_EXP", "Your EXPs", "<p id=\"last_exp\">" + escapeHtml(text) + "</p>\n");
}

std::string goodsRegion(const PageRequest& request) {
  // Shortens the calls below by binding the request. It holds a reference, which is fine because
  // it is used only inside this function.
  auto f = [&request](const char* id) { return field(request, id); };
  return utRegion("R_GOODS", "Importer and Goods",
                  utRow({f("P419_IMPORTER_DESC"), f("P419_COMMODITY_CODE")}) +
                      utRow({f("P419_INCOTERM"), f("P419_COUNTRY_CODE")}) +
                      utRow({f("P419_UNIT_CODE"), f("P419_QUANTITY")}));
}

std::string invoiceRegion(const PageRequest& request) {
  auto f = [&request](const char* id) { return field(request, id); };
  return utRegion("R_INVOICE", "Invoice",
                  utRow({f("P419_INVOICE_NO"), f("P419_INVOICE_DATE")}) +
                      utRow({f("P419_INVOICE_AMOUNT"), f("P419_CMT_AMOUNT")}) +
                      utRow({f("P419_FRIEGHT"), f("P419_INSURANCE")}) + utRow({f("P419_OTHER_CHARGES")}));
}

std::string shipmentRegion(const PageRequest& request) {
  auto f = [&request](const char* id) { return field(request, id); };
  return utRegion("R_SHIPMENT", "Shipment",
                  utRow({f("P419_CARRIER"), f("P419_DEST_PORT")}) +
                      utRow({f("P419_TYPE_CODE"), f("P419_BILL_LADING")}) +
                      utRow({f("P419_LADING_DATE"), f("P419_SHIP_PORT")}) +
                      utRow({f("P419_SECTOR"), f("P419_SIGNATORY")}) + utRow({f("P419_REMARKS")}));
}

// The form's own Create, a link as the theme renders link buttons.
std::string createLink() {
  // The address runs apex.submit rather than leading to a page, so the form is posted with request
  // CREATE only where scripts run.
  return "<a href=\"javascript:apex.submit({request:'CREATE'});\" class=\"t-Button t-Button--hot\" id=\"B_CREATE\">"
         "<span class=\"t-Button-label\">Create</span></a>";
}

// How the page's contract lookup goes, for exp_issue_script.
std::string lookupPace(const PageRequest& request) {
  // Without a portal the lookup starts at once and makes a single request, the same values as the
  // defaults in PortalOptions.
  int delayMs = request.portal != nullptr ? request.portal->lookupDelayMs : 0;
  int requests = request.portal != nullptr ? request.portal->lookupRequests : 1;
  // Gives script text such as window.simLookup={delayMs:0,requests:1}; with the closing semicolon
  // needed because more script is appended directly after it.
  return "window.simLookup={delayMs:" + std::to_string(delayMs) + ",requests:" + std::to_string(requests) + "};";
}

}  // namespace

// Assembles the page from its regions in the order they are shown. Each field takes its value from
// the request, so values that come in with it appear in the form again.
std::string expIssuePage(const PageRequest& request) {
  ApexPage page;
  page.pageId = 419;
  page.title = "EXP Issue";
  page.session = request.session;
  page.successMessage = request.successMessage;
  page.errors = request.errors;
  page.content = contractRegion(request) + lastExpRegion(request) + goodsRegion(request) + invoiceRegion(request) +
                 shipmentRegion(request) + "<div class=\"t-ButtonRegion\">" + createLink() + "</div>\n";
  // The order matters: simLookup must exist before the script that follows it runs, and the alert
  // goes last because it blocks the browser's script until it is dismissed. scriptString turns the
  // alert's text into a script literal.
  page.script = lookupPace(request) + std::string(expIssueScript) +
                (request.portal != nullptr && request.portal->formatAmounts ? amountFormatScript(issueAmountItems()) : "") +
                (request.alert.empty() ? "" : "alert(" + scriptString(request.alert) + ");");
  return renderApexPage(page);
}
