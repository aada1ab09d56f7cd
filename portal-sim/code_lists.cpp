/*
 * Fixed code and name pairs that selectItem turns into options, in the order given here. The code
 * is what a form posts and what selectItem compares as text, so "01" and "1" would be different
 * entries.
 */
#include "code_lists.hpp"

const std::vector<ListEntry> incoterms = {
    {"FOB", "Free On Board"}, {"CFR", "Cost and Freight"},   {"CIF", "Cost, Insurance and Freight"},
    {"EXW", "Ex Works"},      {"FCA", "Free Carrier"},       {"DAP", "Delivered at Place"},
};

const std::vector<ListEntry> countryCodes = {
    {"US", "United States"}, {"DE", "Germany"}, {"GB", "United Kingdom"}, {"FR", "France"},
    {"ES", "Spain"},         {"IT", "Italy"},   {"NL", "Netherlands"},    {"JP", "Japan"},
    {"CA", "Canada"},        {"IN", "India"},
};

const std::vector<ListEntry> unitCodes = {
    {"PCS", "Pieces"}, {"DZN", "Dozen"}, {"KGM", "Kilogram"}, {"MTR", "Metre"}, {"SET", "Set"},
};

const std::vector<ListEntry> transportDocTypes = {
    {"BL", "Bill of Lading"}, {"AWB", "Air Waybill"}, {"TR", "Truck Receipt"}, {"RR", "Railway Receipt"},
};

// Page 3 uses this list twice, for the custom office and for the port of shipment, so a change
// here shows in both.
const std::vector<ListEntry> customsStations = {
    {"101", "Dhaka Customs House"},     {"102", "Kamalapur ICD"},
    {"201", "Benapole Customs House"},  {"301", "Chittagong Customs House"},
    {"302", "Chittagong Customs House, Private ICD"},
    {"401", "Mongla Customs House"},
};

const std::vector<ListEntry> sectors = {
    {"01", "Private"}, {"02", "Public"}, {"03", "EPZ"},
};

const std::vector<ListEntry> signatories = {
    {"S01", "Authorised Officer, Trade Services"}, {"S02", "Manager, Foreign Exchange"},
};
