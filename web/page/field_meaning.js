// Whether a field still means what the sheet gave it. Portal pages format what they hold: a number
// item shows "45,250.50" for 45250.5, a date item its own date format, a list the option's code
// for the name the sheet has. The read back compares by meaning, by the field's kind from the
// field map: "date" and "select"; any other kind ("num", "text") as numbers when both sides read as
// numbers (a text field's not with a leading zero), else as text. Only another number, day, option or text counts as changed.

import { asText } from './form_helpers.js';

var CURRENCY = '(?:BDT|USD|EUR|GBP|INR|TK\\.?|\u09F3|\\$|\u20AC|\u00A3|\u20B9)';
var CURRENCY_AROUND = new RegExp('^' + CURRENCY + '|' + CURRENCY + '$', 'gi');
// "." decimals; "," only between groups of digits (of three, or of two as lakh and crore are
// written), so "1,5" is no number at all rather than a misread 1.5 or 15.
var DECIMAL = /^([+-]?)(\d+|\d{1,3}(?:,\d{2,3})*,\d{3})?(?:\.(\d*))?$/;

// The number a text writes, as its shortest decimal text ("45,250.50 Tk" → "45250.5"), else null.
function plainNumber(text) {
  var bare = String(text).replace(/\s+/g, '').replace(CURRENCY_AROUND, '');
  var parts = DECIMAL.exec(bare);
  if (!parts || (parts[2] === undefined && !parts[3])) return null;
  var whole = (parts[2] || '').replace(/,/g, '').replace(/^0+/, '') || '0';
  var fraction = (parts[3] || '').replace(/0+$/, '');
  var digits = whole + (fraction ? '.' + fraction : '');
  return parts[1] === '-' && digits !== '0' ? '-' + digits : digits;
}

// A text field reads a number only without a leading zero: "00123" is an invoice or LC number's
// text, and the portal dropping its zeros changes it.
function textNumber(text) {
  return /^\s*[+-]?0\d/.test(String(text)) ? null : plainNumber(text);
}

var MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
var MONTH_NAMES = ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september',
  'october', 'november', 'december'];
var ISO_DATE = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[T ]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/i;
var DAY_FIRST = /^(\d{1,2})([/.-])(\d{1,2})\2(\d{4})$/;
// DD-MON-YYYY, and Oracle's DD-MON-YY, whose years are this century's.
var NAMED_MONTH = /^(\d{1,2})[ /-]([a-z]{3,9})[ /-](\d{4}|\d{2})$/i;

function monthNumber(word) {
  var lower = word.toLowerCase();
  var index = MONTHS.indexOf(lower);
  return (index >= 0 ? index : MONTH_NAMES.indexOf(lower)) + 1;
}

function dayText(year, month, day) {
  var date = new Date(Date.UTC(year, month - 1, day));
  if (month < 1 || date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) {
    return null;
  }
  return year + '-' + (month < 10 ? '0' : '') + month + '-' + (day < 10 ? '0' : '') + day;
}

// The calendar day a text names, as "YYYY-MM-DD", else null (no such format, or no such day).
function calendarDay(text) {
  var trimmed = String(text).trim();
  var parts = ISO_DATE.exec(trimmed);
  if (parts) return dayText(Number(parts[1]), Number(parts[2]), Number(parts[3]));
  parts = DAY_FIRST.exec(trimmed);
  if (parts) return dayText(Number(parts[4]), Number(parts[3]), Number(parts[1]));
  parts = NAMED_MONTH.exec(trimmed);
  if (!parts) return null;
  var year = Number(parts[3]) + (parts[3].length === 2 ? 2000 : 0);
  return dayText(year, monthNumber(parts[2]), Number(parts[1]));
}

// Spaces trimmed and runs of them made one, case aside.
function plainText(text) {
  return String(text).replace(/\s+/g, ' ').trim().toLowerCase();
}

// Both sides read by `read`: equal when both read and the readings agree, else as plain text.
function sameAs(read, shown, wanted) {
  var a = read(shown);
  var b = read(wanted);
  return a !== null && b !== null ? a === b : plainText(shown) === plainText(wanted);
}

// Whether what a field shows (`shown`: its value, and the chosen option's text for a list)
// means the sheet's value `wanted`. `held` is what the field held right after it was set: for a
// list the option chosen for the sheet's value (maybe by a part of its text), for a date whose
// sheet value is in no known format what the portal made of it.
export function keepsMeaning(kind, shown, wanted, held) {
  if (!shown) return false;
  var value = asText(shown.value);
  if (kind === 'select') {
    var want = plainText(asText(wanted));
    return value === held || plainText(value) === want || plainText(asText(shown.text)) === want;
  }
  if (kind === 'date') {
    if (calendarDay(asText(wanted)) === null) return value === held || plainText(value) === plainText(asText(wanted));
    return sameAs(calendarDay, value, asText(wanted));
  }
  return sameAs(kind === 'num' ? plainNumber : textNumber, value, asText(wanted));
}

// What a control shows: its value (or `value`, the APEX item's), with the chosen option's text
// for a list; undefined when there is no control.
export function shownBy(el, value) {
  if (!el) return undefined;
  var option = el.tagName === 'SELECT' && el.selectedIndex >= 0 ? el.options[el.selectedIndex] : null;
  return { value: value === undefined ? el.value : value, text: option ? option.text : undefined };
}
