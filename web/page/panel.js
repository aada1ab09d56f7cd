// The side panel (#formiqa-panel). For now build() draws nothing and the
// state handler only keeps the last snapshot for the panel.

var panelState = null;

function build() {
}

function onPanelState(s) {
  panelState = s;
}

