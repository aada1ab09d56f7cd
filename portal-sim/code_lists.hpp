// The code lists behind the portal's select lists.
#pragma once

#include <vector>

#include "apex_items.hpp"

extern const std::vector<ListEntry> incoterms;
extern const std::vector<ListEntry> countryCodes;
extern const std::vector<ListEntry> unitCodes;
extern const std::vector<ListEntry> transportDocTypes;
// Customs stations: the ports of shipment and the customs offices.
extern const std::vector<ListEntry> customsStations;
extern const std::vector<ListEntry> sectors;
extern const std::vector<ListEntry> signatories;
