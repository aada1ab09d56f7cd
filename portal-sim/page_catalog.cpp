/*
 * Maps a page number to the function that renders it, from a table built once on the first call;
 * unknown numbers give nullptr.
 */
#include "page_catalog.hpp"

#include <map>

#include "apex_address.hpp"

PageRenderer findPage(int pageId) {
  static const std::map<int, PageRenderer> pages = {
      {homePageId, homePage},
      {3, duplicateReportingPage},
      {9, frameTestPage},
      {419, expIssuePage},
  };
  auto found = pages.find(pageId);
  return found == pages.end() ? nullptr : found->second;
}
