// Formiqa page script. The host registers it to run in every new document, before the
// document's own scripts, in a world of its own (as a browser extension's content script): the
// page shares its DOM, never its globals. The files of web/page/ are joined into this one
// function scope, so they share its locals; start.js runs the load. The few files of the
// page-world helper (page_world.js) are joined the same way into a second, small script.
(function () {
'use strict';
