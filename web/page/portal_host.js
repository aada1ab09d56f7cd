// Which page is Formiqa's own home page (the host serves it at its own address), and which pages
// are the portal's: the configured portal origin (the host fills it
// in: scheme, host and port) and, over https only, the default portal's domain
// with all its sub-domains. Plain http at the default portal's name proves
// nothing: any network on the way can answer there.

var PORTAL_ORIGIN = '__PORTAL_ORIGIN__';
var DEFAULT_PORTAL_HOST = '@DEFAULT_PORTAL_HOST@';

var HOME_ORIGIN = 'https://formiqa.invalid';

export function isHomePage() {
  return location.origin === HOME_ORIGIN;
}

export function isPortalPage() {
  var portalOrigin = PORTAL_ORIGIN.toLowerCase();
  if (portalOrigin === '') return false;  // a portal address that names no site
  if (location.origin.toLowerCase() === portalOrigin) return true;
  var hostName = location.hostname.toLowerCase();
  var defaultHost = DEFAULT_PORTAL_HOST.toLowerCase();
  return location.protocol === 'https:' && (hostName === defaultHost || hostName.endsWith('.' + defaultHost));
}
