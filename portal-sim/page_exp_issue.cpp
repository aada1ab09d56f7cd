// Page 419: EXP Issue, the form an EXP is created from. Universal theme grid,
// mostly two items to a row; the date items are JET pickers, Transport Doc Date
// a slow one.
#include "apex_items.hpp"
#include "apex_page.hpp"
#include "code_lists.hpp"
#include "pages.hpp"
#include "ut_markup.hpp"

namespace {

constexpr int dateBuildMs = 400;
constexpr int slowDateBuildMs = 2000;

UtField text(const std::string& itemId, const std::string& label, const std::string& help, bool required = false) {
  return {itemId, label, textItem(itemId, ""), help, required};
}

UtField list(const std::string& itemId, const std::string& label, const std::vector<ListEntry>& entries,
             bool required = false) {
  return {itemId, label, selectItem(itemId, entries, ""), "", required};
}

UtField date(const std::string& itemId, const std::string& label, int buildMs, bool required = false) {
  return {itemId, label, dateItem(itemId, buildMs), "DD/MM/YYYY", required};
}

std::string contractRegion(const PageRequest& request) {
  UtField contract{"P419_TOS_NO", "Master LC/Contract No", textItem("P419_TOS_NO", request.item("P419_TOS_NO")),
                   "Press Enter to load the contract", true};
  return utRegion("R_CONTRACT", "Master LC/Contract", utRow({contract}));
}

std::string goodsRegion() {
  UtField importer{"P419_IMPORTER_DESC", "EXP Importer Desc", textareaItem("P419_IMPORTER_DESC", 500), "", true};
  return utRegion("R_GOODS", "Importer and Goods",
                  utRow({importer, text("P419_COMMODITY_CODE", "Commodity Code", "HS code, 8 digits", true)}) +
                      utRow({list("P419_INCOTERM", "Incoterm Used", incoterms, true),
                             list("P419_COUNTRY_CODE", "Country Code", countryCodes, true)}) +
                      utRow({list("P419_UNIT_CODE", "Unit", unitCodes, true),
                             text("P419_QUANTITY", "Quantity", "Numbers only", true)}));
}

std::string invoiceRegion() {
  return utRegion("R_INVOICE", "Invoice",
                  utRow({text("P419_INVOICE_NO", "Invoice No", "As printed on the invoice", true),
                         date("P419_INVOICE_DATE", "Invoice Date", dateBuildMs, true)}) +
                      utRow({text("P419_INVOICE_AMOUNT", "Invoice Amount", "In the invoice currency", true),
                             text("P419_CMT_AMOUNT", "CMT Amount", "Cutting, making and trimming")}) +
                      utRow({text("P419_FRIEGHT", "Frieght:", "0 when none"),
                             text("P419_INSURANCE", "Insurance:", "0 when none")}) +
                      utRow({text("P419_OTHER_CHARGES", "Other Charges", "0 when none")}));
}

std::string shipmentRegion() {
  UtField remarks{"P419_REMARKS", "Remarks", textareaItem("P419_REMARKS", 500), "", false};
  return utRegion("R_SHIPMENT", "Shipment",
                  utRow({text("P419_CARRIER", "Name of Carrier/Vessel :", "Vessel or airline"),
                         text("P419_DEST_PORT", "Destination Port", "Port of discharge")}) +
                      utRow({list("P419_TYPE_CODE", "Transport Doc Type", transportDocTypes, true),
                             text("P419_BILL_LADING", "Transport Doc No", "B/L, AWB or receipt number", true)}) +
                      utRow({date("P419_LADING_DATE", "Transport Doc Date", slowDateBuildMs, true),
                             list("P419_SHIP_PORT", "Port of Shipment", customsStations, true)}) +
                      utRow({list("P419_SECTOR", "Sector", sectors, true),
                             list("P419_SIGNATORY", "Signatory", signatories, true)}) +
                      utRow({remarks}));
}

}  // namespace

std::string expIssuePage(const PageRequest& request) {
  ApexPage page;
  page.pageId = 419;
  page.title = "EXP Issue";
  page.session = request.session;
  page.content = contractRegion(request) + goodsRegion() + invoiceRegion() + shipmentRegion() +
                 "<div class=\"t-ButtonRegion\">" + utSubmitButton("B_CREATE", "Create", "CREATE", true) + "</div>\n";
  return renderApexPage(page);
}
