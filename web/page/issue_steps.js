// The EXP Issue steps: is the form there, type one spreadsheet row into it, press Create.

// The portal answers its own alerts and confirms without the clerk while this is set;
// it lives in session storage, so it covers every page that follows in the window.
function setAutoMode() {
  try {
    window.sessionStorage.setItem('formiqa_auto', '1');
  } catch (e) {
    // Without session storage the portal's dialogs simply wait for the clerk.
  }
}

function hasForm(arg) {
  return findField(arg.label) !== null;
}

// A row's cell as text; a cell past either end of the row is empty.
function cellAt(row, col) {
  var cell = row && col >= 0 ? row[col] : undefined;
  return cell === null || cell === undefined ? '' : String(cell);
}

// Enters the contract number, waits while the portal fills the form from it, then
// sets every mapped field. Answers the problems found and the page text afterwards,
// which tells the EXP numbers already on the page from the one Create will add.
async function fill(arg) {
  var cfg = arg.cfg;
  var row = arg.row || [];
  setAutoMode();
  var contractBox = findField(cfg.contract_label);
  var contract = cellAt(row, cfg.contract_col).trim();
  if (!contractBox) return { issues: ['Contract No (no-field)'] };
  if (!contract) return { issues: ['Contract No (empty)'] };

  enterContract(contractBox, contract);
  await sleep(cfg.contract_wait);
  if (arg.mark) markEl(contractBox, 'ok');

  var issues = [];
  (cfg.field_map || []).forEach(function (field) {
    var control = findField(field.label);
    var code = setValue(control, field.type, cellAt(row, field.col));
    if (code !== 'ok' && code !== 'empty') issues.push(field.label + ' (' + code + ')');
    if (arg.mark && control) markEl(control, code === 'ok' ? 'ok' : code === 'empty' ? 'skip' : 'bad');
  });
  return { issues: issues, oldText: bodyText() };
}

// The portal looks the contract up on Enter in its box; change is fired again after
// the blur for the pages that look it up on leaving the box instead.
function enterContract(box, contract) {
  box.focus();
  box.value = contract;
  fire(box, 'input');
  fire(box, 'change');
  pressEnter(box);
  box.blur();
  fire(box, 'change');
}

// Answers before the click so the answer reaches the host before the page unloads.
function create(arg) {
  var btn = findCreate(arg.label);
  if (!btn) return 'Create button not found.';
  window.__kelbMark = 1;
  setTimeout(function () { clickCreate(btn); }, 30);
  return true;
}
