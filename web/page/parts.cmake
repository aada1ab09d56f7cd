# The page script's files, joined in this order into the one script the program embeds.
set(PAGE_SCRIPT_PARTS
  web/page/begin.js
  web/page/portal_host.js
  web/page/bridge.js
  web/page/form_helpers.js
  web/page/sheet_reader.js
  web/page/steps.js
  web/page/issue_steps.js
  web/page/pdf_fetch.js
  web/page/dispatcher.js
  web/page/dialogs.js
  web/page/login_capture.js
  web/page/report.js
  web/page/panel.js
  web/page/start.js
  web/page/end.js
)
