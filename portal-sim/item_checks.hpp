// The checks APEX applies to submitted item values, shared by the pages' processing.
#pragma once

#include <string>

std::string trimmed(const std::string& text);

// Digits with an optional fraction; thousands commas allowed, as the number items accept them.
bool isNumber(const std::string& text);

// D/M/YYYY or DD/MM/YYYY naming a day that exists.
bool isDate(const std::string& text);
