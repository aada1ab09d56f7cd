// Document helpers the page steps use to work the portal's forms.

var PANEL_ID = 'formiqa-panel';

// Every element where the portal prints its messages, APEX's success box included.
var MESSAGE_SELECTOR = '#APEX_ERROR_MESSAGE,#APEX_SUCCESS_MESSAGE,.t-Alert,.htmldbStdErr,' +
  '.htmldbUlErr,.error,.alert,.validation-summary-errors,.field-validation-error,' +
  '.text-danger,.msg,.message,[id*=lblMsg],[id*=Message]';

// True when the element is the side panel or lies inside it.
function inPanel(el) {
  return !!(el && el.closest && el.closest('#' + PANEL_ID));
}

function bodyText() {
  try {
    var body = document.body;
    if (!body) return '';
    return body.innerText || body.textContent || '';
  } catch (e) {
    return '';
  }
}

// What the portal is saying now, each message followed by " | ", at most 300 characters.
function errorText() {
  var text = '';
  try {
    var found = document.querySelectorAll(MESSAGE_SELECTOR);
    for (var i = 0; i < found.length; i++) {
      if (inPanel(found[i])) continue;
      var message = messageOf(found[i]);
      if (message) text += message + ' | ';
    }
  } catch (e) {
    // Keep what was collected.
  }
  return text.slice(0, 300);
}

function messageOf(el) {
  return (el.innerText || '').trim() || (el.textContent || '').trim();
}

