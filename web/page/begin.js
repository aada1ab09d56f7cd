// Formiqa page script. The host registers it to run in every new document,
// before the document's own scripts. The files of web/page/ are joined into
// this one function scope, so they share its locals; start.js runs the load.
(function () {
'use strict';

