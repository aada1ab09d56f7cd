// The page report: every top-level document tells the host once what it is.

import { post } from './bridge.js';
import { findField } from './form_helpers.js';

export function tellNotPortal() {
  post({ t: 'ready', url: location.href, portal: false });
}

export function tellReady() {
  post({
    t: 'ready',
    url: location.href,
    portal: true,
    hasForm: hasIssueForm(),
    hasDup: !!document.getElementById('P3_ADSCODE2'),
    isLogin: !!document.querySelector('input[type=password]'),
    session: sessionNumber(),
    title: document.title
  });
}

// The EXP Issue form (page 419).
function hasIssueForm() {
  return !!document.getElementById('P419_TOS_NO') || hasContractLabel();
}

// The form found by its printed "Master LC/Contract No" label.
function hasContractLabel() {
  return !!findField('Master LC/Contract No');
}

// The APEX session: the hidden pInstance field, else the third number of f?p=A:P:S.
function sessionNumber() {
  var field = document.getElementById('pInstance');
  if (field && field.value) return String(field.value);
  var match = /f\?p=(\d+):(\d+):(\d+)/.exec(location.href);
  return match ? match[3] : '';
}

