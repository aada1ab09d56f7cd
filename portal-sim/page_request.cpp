/*
 * Reads the items without changing them; an absent name and an empty value both give an empty
 * string.
 */
#include "pages.hpp"

std::string PageRequest::item(const std::string& name) const {
  auto found = items.find(name);
  return found == items.end() ? std::string() : found->second;
}
