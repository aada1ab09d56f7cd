#pragma once
// The lower case of one character by the platform's Unicode tables.

namespace formiqa {

char32_t lowerCase(char32_t c);

}  // namespace formiqa
