// Formiqa's own questions to the clerk, in the browser's confirm box. The host answers the
// portal's alert and confirm boxes while a run waits for the portal's answer to a press: the
// question's text goes to the host first, so that it is left to the clerk.

import { post } from './bridge.js';

export function askUser(text) {
  var question = String(text);
  post({ t: 'ask', msg: question });
  return window.confirm(question);
}
