// The events that cross between the page script's world and the portal page's own world: what
// each carries is listed in page_world.js.

export var REQUEST_EVENT = 'formiqa-request';
export var PAGE_ASK = 'formiqa-page-ask';
export var PAGE_ANSWER = 'formiqa-page-answer';
