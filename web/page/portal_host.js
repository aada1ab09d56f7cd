// Which pages are the portal's: the configured portal host (the host fills it
// in, port included) and the default portal's domain with all its sub-domains.

var PORTAL_HOST = '__PORTAL_HOST__';
var DEFAULT_PORTAL_HOST = '@DEFAULT_PORTAL_HOST@';

var isPortal = false;

function isPortalPage() {
  var host = location.host.toLowerCase();
  var hostName = location.hostname.toLowerCase();
  var portalHost = PORTAL_HOST.toLowerCase();
  var defaultHost = DEFAULT_PORTAL_HOST.toLowerCase();
  if (portalHost !== '' && host === portalHost) return true;
  return hostName === defaultHost || hostName.endsWith('.' + defaultHost);
}

