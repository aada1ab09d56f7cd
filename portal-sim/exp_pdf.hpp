// The EXP form as page 482 prints it: a one-page PDF whose text is drawn by a
// Flate-compressed content stream, with XMP metadata and an info dictionary.
#pragma once

#include <string>

#include "exp_register.hpp"

// The PDF's bytes. The invoice number is drawn as "Invoice No:" and the number in two
// text strings; an EXP without one has no such line.
std::string expPdf(const IssuedExp& exp);
