/*
 * Holds the portal's whole stylesheet as one text built into the program, so no file is read when
 * the theme address is requested. The rules cover the header, regions, forms, buttons, alerts and
 * login box of the pages. The class names are the link to the markup: renaming one here without
 * the markup that uses it silently drops its styling. u-hidden takes an element out of the layout,
 * while u-VisuallyHidden shrinks it to a clipped pixel that screen readers can still reach.
 */
#include "theme_style.hpp"

// Everything up to the closing )CSS" goes to the browser, so a C++ comment inside would become
// broken CSS. Order matters where selectors weigh the same: t-Form-labelNote is first set to block
// with its group and then to inline, and t-Button--hot must follow t-Button to keep its blue. The
// login rules win by naming two classes instead: a label container is 220px wide and right-aligned
// in ordinary forms, but automatic and left-aligned inside t-Login-region. The view points at a
// literal, which lives as long as the program.
const std::string_view themeStyle = R"CSS(
body { margin: 0; font: 14px/1.45 "Helvetica Neue", Arial, sans-serif; color: #262626; background: #f5f5f5; }
.u-hidden { display: none; }
.u-VisuallyHidden { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
.t-Header { display: flex; justify-content: space-between; align-items: center; height: 48px; padding: 0 16px;
  background: #0a4d8c; color: #fff; }
.t-Header-logo { font-weight: bold; font-size: 16px; color: #fff; text-decoration: none; }
.t-Header a { color: #fff; }
.t-Body-title { padding: 12px 24px; background: #fff; border-bottom: 1px solid #e0e0e0; }
.t-Body-title h1 { margin: 0; font-size: 20px; font-weight: normal; }
.t-Body-contentInner { padding: 16px 24px; }
.t-Region { background: #fff; border: 1px solid #e0e0e0; border-radius: 2px; margin-bottom: 16px; }
.t-Region-header { display: flex; justify-content: space-between; align-items: center; padding: 8px 12px;
  border-bottom: 1px solid #e0e0e0; }
.t-Region-title { margin: 0; font-size: 16px; font-weight: normal; }
.t-Region-body { padding: 12px; }
.t-Form-fieldContainer { display: flex; align-items: center; margin: 6px 0; }
.t-Form-labelContainer { width: 220px; padding-right: 12px; text-align: right; }
.t-Form-label { font-size: 13px; color: #404040; }
.row { display: flex; gap: 16px; }
.col { flex: 1; min-width: 0; }
.t-Form-inputContainer { flex: 1; }
.t-Form-required { color: #d0021b; margin: 0 2px; }
.t-Form-inlineHelp, .t-Form-labelNote, .apex-item-textarea-counter { display: block; font-size: 11px; color: #707070; }
.t-Form-labelNote { display: inline; }
.apex-item-select, .apex-item-textarea, .oj-inputdatetime-input { padding: 4px 8px; border: 1px solid #c7c7c7;
  border-radius: 2px; font: inherit; }
oj-input-date { display: inline-block; min-width: 140px; min-height: 28px; }
.oj-inputdatetime-calendar-icon { display: inline-block; width: 12px; height: 11px; margin-left: 6px;
  border: 2px solid #707070; border-top-width: 4px; border-radius: 2px; vertical-align: middle; }
.apex-item-select { max-width: 260px; }
.t-ButtonRegion { padding: 8px 0; text-align: right; }
.apex-item-text, input[type=password] { padding: 4px 8px; border: 1px solid #c7c7c7; border-radius: 2px; font: inherit; }
.t-Button { padding: 6px 14px; border: 1px solid #c7c7c7; border-radius: 2px; background: #f8f8f8; font: inherit;
  cursor: pointer; }
.t-Button--hot { background: #0572ce; border-color: #0572ce; color: #fff; }
.t-Alert { margin: 12px 24px; padding: 10px 14px; border-radius: 2px; }
.t-Alert--success { background: #e6f4e9; border: 1px solid #3bab4f; }
.t-Alert--warning { background: #fdecea; border: 1px solid #e04f3d; }
.t-Alert-title { margin: 0; font-size: 14px; }
.htmldbUlErr { margin: 0; padding-left: 18px; }
.t-LinksList { list-style: none; margin: 0; padding: 0; }
.t-LinksList-link { display: block; padding: 8px 4px; border-bottom: 1px solid #eee; color: #0572ce; text-decoration: none; }
table.formlayout td { padding: 4px 6px; }
.t-PageBody--login { background: #e8edf2; }
.t-Login-container { display: flex; justify-content: center; padding-top: 80px; }
.t-Login-region { width: 340px; background: #fff; border: 1px solid #d6dbe0; border-radius: 4px; padding: 24px; }
.t-Login-title { margin: 0 0 16px; font-size: 20px; font-weight: normal; text-align: center; }
.t-Login-region .t-Form-fieldContainer { display: block; }
.t-Login-region .t-Form-labelContainer { width: auto; text-align: left; }
.t-Login-region input { width: 100%; box-sizing: border-box; }
.t-Login-buttons .t-Button { width: 100%; margin-top: 12px; }
)CSS";
