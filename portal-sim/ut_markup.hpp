// Pieces of Oracle APEX universal theme markup shared by the pages.
#pragma once

#include <string>

// A region with a title bar; `buttons` goes into the header's button area.
std::string utRegion(const std::string& id, const std::string& title, const std::string& body,
                     const std::string& buttons = "");

// A text item in the field container layout: label above/beside its input.
std::string utTextField(const std::string& itemId, const std::string& label, const std::string& value);

// A button that submits the page with `request` through apex.submit.
std::string utSubmitButton(const std::string& id, const std::string& label, const std::string& request,
                           bool hot);

// The page's message areas. Empty texts leave them hidden, as APEX renders them.
std::string utSuccessMessage(const std::string& text);
std::string utErrorMessage(const std::string& text);
